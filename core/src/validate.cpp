// The declaration rules: NAS digits and key, date reading, the declared
// employees of a year, and the employer and employee checks with their exact
// French messages.
//
// Sections: text helpers · NAS · dates · declared employees · checks.
#include "validate.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

#include "dbf.hpp"

namespace salvane {

// ---- text helpers ----------------------------------------------------------
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool all_ascii_digits(std::string_view text) {
    for (const char c : text) {
        if (!is_ascii_digit(c)) return false;
    }
    return true;
}

std::uint32_t parse_digits(std::string_view text) {
    std::uint32_t value = 0;
    // Expects ASCII digits only; every caller checks or cuts them first. The texts parsed here
    // have at most four digits, far inside 32 bits.
    for (const char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    return value;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

constexpr char32_t kInvalid = 0xFFFD;

// Decodes the code point at `pos` and advances past it; a malformed sequence
// reads as U+FFFD and advances by one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The caller must keep pos < text.size(). Bytes below 0x80 are ASCII and take one byte.
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0 and C1 are refused as lead bytes because they could only start overlong two-byte forms.
    // F5 and above would go past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kInvalid;
    }
    // A sequence cut short by the end of the text consumes only its lead byte, so the bytes after
    // it are then read one by one.
    if (pos + length > text.size()) {
        ++pos;
        return kInvalid;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        // Only the lead is consumed when a non-continuation byte appears, so that byte is decoded
        // again as the start of the next character: C3 41 gives U+FFFD then 'A'.
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kInvalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // This refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
    // surrogates (ED A0 80 decodes to 0xD800).
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalid;
    }
    pos += length;
    return cp;
}

// True when the text holds a character that is neither an ASCII digit nor white space.
bool has_foreign_char(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Invalid bytes decode to U+FFFD, which is neither a digit nor white space, so they count
        // as foreign. Only ASCII digits pass.
        const char32_t c = next_code_point(text, pos);
        if (!(c >= U'0' && c <= U'9') && !is_white_space(c)) return true;
    }
    return false;
}

std::string two_digits(unsigned value) {
    std::string text = std::to_string(value);
    // Only single digits are padded; 100 or more keeps all its digits.
    if (text.size() < 2) text.insert(0, 1, '0');
    return text;
}

// Quarter q (0..3) as "T1".."T4".
std::string quarter_name(std::size_t q) {
    std::string name(2, 'T');
    // q must be 0 to 3 for '1' + q to stay a digit.
    name[1] = static_cast<char>('1' + q);
    return name;
}

}  // namespace

// ---- NAS -------------------------------------------------------------------

std::string digits(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Everything but ASCII digits is dropped, so "12 34-56" becomes "123456". The NAS checks
        // work on this stripped form.
        if (is_ascii_digit(c)) out.push_back(c);
    }
    return out;
}

std::optional<std::uint8_t> compute_cnas_key(std::string_view base) {
    // Only the first ten characters count, so a twelve-digit NAS is keyed on its base. Digits at
    // even positions count double: for 1234567890 the sum is 2+2+6+4+10+6+14+8+18+0 = 70, giving
    // key 29. A sum of 99 or more (at most 135) has no key, so keys run from 1 to 99.
    if (base.size() < 10) return std::nullopt;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        if (!is_ascii_digit(base[i])) return std::nullopt;
        const unsigned d = static_cast<unsigned>(base[i] - '0');
        sum += (i % 2 == 0) ? 2 * d : d;
    }
    if (sum >= 99) return std::nullopt;
    return static_cast<std::uint8_t>(99 - sum);
}

std::string nas_of(const Fixes& fixes, std::string_view matricule, std::string_view scanned_nas) {
    // A fix that sets the NAS wins over the scanned value; a fix that leaves the NAS unset keeps
    // the scanned one.
    const auto it = fixes.find(matricule);
    if (it != fixes.end() && it->second.nas) return *it->second.nas;
    return std::string(scanned_nas);
}

std::int64_t add_cents(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // Overflow saturates instead of wrapping. Overflow needs a and b of the same sign, so b's sign
    // picks the limit: max + 1 stays max.
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// ---- dates -----------------------------------------------------------------

DateStatus date_status(std::string_view text) {
    const std::string_view t = trim_ws(text);
    if (t.empty()) return {DateKind::Empty, std::nullopt};

    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The date is split on '-', '.' or '/', which may be mixed, so 12/03.1990 gives three parts.
    // Two separators in a row give an empty part, which then fails the digit test.
    for (std::size_t i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == '-' || t[i] == '.' || t[i] == '/') {
            parts.push_back(t.substr(start, i - start));
            start = i + 1;
        }
    }

    std::string_view day, month, year;
    bool three_numbers = parts.size() == 3;
    for (const auto part : parts) {
        three_numbers = three_numbers && !part.empty() && all_ascii_digits(part);
    }
    // Only DD?MM?YYYY or YYYY?MM?DD are accepted, with exact widths, so 1/3/1990 is Unreadable.
    if (three_numbers) {
        if (parts[0].size() == 2 && parts[1].size() == 2 && parts[2].size() == 4) {
            day = parts[0], month = parts[1], year = parts[2];
        } else if (parts[0].size() == 4 && parts[1].size() == 2 && parts[2].size() == 2) {
            year = parts[0], month = parts[1], day = parts[2];
        } else {
            return {DateKind::Unreadable, std::nullopt};
        }
    } else if (t.size() == 8 && all_ascii_digits(t)) {
        // Eight bare digits read only as DDMMYYYY. For example, 19900312 gives day 19, month 90
        // and year 0312, which is Impossible.
        day = t.substr(0, 2), month = t.substr(2, 2), year = t.substr(4, 4);
    } else {
        return {DateKind::Unreadable, std::nullopt};
    }

    const std::uint32_t y = parse_digits(year);
    const std::uint32_t m = parse_digits(month);
    const std::uint32_t d = parse_digits(day);
    // Day and month both zero mark a year alone, with the value y·10000 (00/00/1990 gives
    // 19900000). Only one of them at zero falls through to Impossible.
    if (d == 0 && m == 0) return {DateKind::YearOnly, y * 10000};

    // This is the Gregorian rule: 1900 is not a leap year and 2000 is.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    static constexpr std::array<std::uint32_t, 12> kLengths{31, 28, 31, 30, 31, 30,
                                                           31, 31, 30, 31, 30, 31};
    // The value packs the date as YYYYMMDD, so comparing values compares dates. It is returned
    // even for an Impossible date.
    const std::uint32_t value = y * 10000 + m * 100 + d;
    if (m < 1 || m > 12) return {DateKind::Impossible, value};
    const std::uint32_t length = (m == 2 && leap) ? 29 : kLengths[m - 1];
    if (d < 1 || d > length) return {DateKind::Impossible, value};
    return {DateKind::Valid, value};
}

// ---- declared employees ----------------------------------------------------

std::vector<Effective> declared_effs(const DeclarationState& state) {
    std::vector<Effective> out;
    // Without a scan nothing is declared. e.row is the index in the scan, not in the result, so
    // messages name scan rows even after rows are skipped.
    if (state.scan == nullptr) return out;
    const auto& employees = state.scan->employees;
    for (std::size_t row = 0; row < employees.size(); ++row) {
        const EmployeeScan& emp = employees[row];
        const auto year = emp.years.find(state.year);
        // An employee is kept only with a record for the year and a quarter of at least one cent,
        // when not excluded, and, if flagged no_cnas, only when such employees are included.
        if (year == emp.years.end()) continue;
        if (!has_positive_salary(year->second)) continue;
        if (state.excluded != nullptr && state.excluded->contains(emp.matricule)) continue;
        if (emp.no_cnas && !state.include_no_cnas) continue;

        const EmpFix* fix = nullptr;
        if (state.fixes != nullptr) {
            const auto it = state.fixes->find(emp.matricule);
            if (it != state.fixes->end()) fix = &it->second;
        }
        // A field takes the fix's value whenever the fix sets it, even to an empty text; otherwise
        // it takes the scanned one. The pointer to member lets one lambda serve all six fields.
        const auto pick = [fix](const std::optional<std::string> EmpFix::*field,
                                const std::string& scanned) {
            if (fix != nullptr && (fix->*field).has_value()) return *(fix->*field);
            return scanned;
        };

        Effective e;
        // Salaries and months always come from the scan; fixes reach only identity and date
        // fields.
        for (std::size_t q = 0; q < 4; ++q) {
            e.salary_cents[q] = year->second[q].salary_cents;
            e.months[q] = year->second[q].months;
        }
        e.matricule = emp.matricule;
        e.row = row;
        e.nas = pick(&EmpFix::nas, emp.nas);
        e.last_name = pick(&EmpFix::last_name, emp.last_name);
        e.first_name = pick(&EmpFix::first_name, emp.first_name);
        e.birth_date = pick(&EmpFix::birth_date, emp.birth_date);
        e.hire_date = pick(&EmpFix::hire_date, emp.hire_date);
        e.exit_date = pick(&EmpFix::exit_date, emp.exit_date);
        out.push_back(std::move(e));
    }
    return out;
}

bool has_positive_salary(const YearQuarters& quarters) {
    return std::any_of(quarters.begin(), quarters.end(),
                       [](const QuarterAgg& q) { return q.salary_cents >= 1; });
}

std::int64_t payroll_mass(const std::vector<Effective>& declared) {
    std::int64_t mass = 0;
    for (const Effective& e : declared) {
        // Each quarter is added with saturation, and negative quarters lower the total.
        for (const std::int64_t s : e.salary_cents) mass = add_cents(mass, s);
    }
    return mass;
}

// ---- checks ----------------------------------------------------------------

namespace validate {

Issue err(std::optional<std::size_t> row, std::string message) {
    return Issue{row, std::move(message), Severity::Error};
}

Issue warn(std::optional<std::size_t> row, std::string message) {
    return Issue{row, std::move(message), Severity::Warning};
}

}  // namespace validate

namespace {

using validate::err;
using validate::warn;

void check_employer(const EmployerFields& employer, std::vector<Issue>& out) {
    // Only digits count toward the ten, so "12 345 678-90" passes. All three employer findings are
    // warnings.
    if (digits(employer.employer_number).size() != 10) {
        out.push_back(warn(std::nullopt,
                           "Le N° employeur (cotisant) doit contenir exactement 10 chiffres."));
    }
    if (trim_ws(employer.company_name).empty()) {
        out.push_back(warn(std::nullopt, "La raison sociale est recommandée."));
    }
    const std::string_view centre = trim_ws(employer.paying_centre);
    // An empty centre passes; a filled one must be at most five ASCII digits after trimming, with
    // no inner spaces.
    if (!centre.empty() && !(centre.size() <= 5 && all_ascii_digits(centre))) {
        out.push_back(warn(std::nullopt,
                           "Le code du centre payeur CNAS est recommandé (≤ 5 chiffres)."));
    }
}

// Rules A to D: duplicates, foreign characters, placeholders and the key.
void check_nas(const Effective& e, std::unordered_map<std::string, std::size_t>& seen,
               std::vector<Issue>& out) {
    const std::size_t row = e.row;
    const std::string d = digits(e.nas);
    // Duplicates are keyed on the first ten digits, so one base with two different keys counts as
    // one NAS. The first row seen is kept, each later row is reported against it, and rows are
    // shown counted from one.
    if (d.size() >= 10) {
        const auto [it, inserted] = seen.try_emplace(d.substr(0, 10), row);
        if (!inserted) {
            out.push_back(warn(row, "NAS " + it->first + " déclaré deux fois (lignes " +
                                        std::to_string(it->second + 1) + " et " +
                                        std::to_string(row + 1) + ")."));
        }
    }
    // This runs on the raw text: spaces pass, but dashes, letters or invalid bytes warn.
    if (has_foreign_char(e.nas)) {
        out.push_back(warn(row, "NAS \"" + e.nas +
                                    "\" contient des caractères non numériques — ignorés à "
                                    "l'export."));
    }
    const bool standard = d.size() == 10 || d.size() == 12;
    if (standard) {
        // For a standard length, positions 2–5 and 6–9 both exist. For 850000123456, positions 2–5
        // are "0000", so the warning names the birth act number.
        const bool act = d.compare(2, 4, "0000") == 0;
        const bool series = d.compare(6, 4, "0000") == 0;
        if (act || series) {
            std::string parts;
            if (act) parts = "n° d'acte de naissance « 0000 »";
            if (series) {
                if (!parts.empty()) parts += " + ";
                parts += "série d'enregistrement « 0000 »";
            }
            out.push_back(warn(row, "NAS " + d + " : " + parts + " improbable."));
        }
    }
    // The key is nullopt when fewer than ten digits are left. A ten-digit NAS always warns, with
    // the computed key as a hint when there is one. Any length other than 10 or 12, including 11
    // or 13, is reported as incomplete.
    const std::optional<std::uint8_t> key = compute_cnas_key(d);
    if (d.size() == 10) {
        const std::string hint =
            key ? " (clé calculée probable : " + two_digits(*key) + ")" : std::string();
        out.push_back(warn(row, "NAS " + d +
                                    " sans clé — saisir les 12 chiffres de l'attestation CNAS" +
                                    hint + "."));
    } else if (d.size() == 12) {
        // The last two digits are the given key. With base 1234567890, "123456789029" passes,
        // while "123456789030" reports key 30 against the computed 29.
        const unsigned given = parse_digits(std::string_view(d).substr(10, 2));
        if (!key) {
            out.push_back(warn(row, "NAS " + d +
                                        " : la base ne peut porter de clé CNAS valide — numéro "
                                        "improbable, vérifier l'attestation."));
        } else if (*key != given) {
            out.push_back(warn(row, "NAS " + d + " : clé " + two_digits(given) +
                                        " incohérente (clé calculée " + two_digits(*key) +
                                        ") — vérifier l'attestation CNAS."));
        }
    } else {
        out.push_back(warn(row, "N° de sécurité sociale incomplet ou absent (\"" + e.nas +
                                    "\") — à compléter sur l'attestation CNAS."));
    }
}

// Rules G to K: birth date, plausible birth year, NAS prefix, entry and exit dates.
void check_dates(const Effective& e, std::int64_t year, std::vector<Issue>& out) {
    const std::size_t row = e.row;
    // Only birth-date problems are errors, except a year-only birth date, which is a warning.
    const DateStatus birth = date_status(e.birth_date);
    switch (birth.kind) {
        case DateKind::Empty:
            out.push_back(err(row, "Date de naissance obligatoire."));
            break;
        case DateKind::Unreadable:
            out.push_back(err(row, "Date de naissance illisible (\"" + e.birth_date +
                                       "\") — format JJ/MM/AAAA."));
            break;
        case DateKind::Impossible:
            out.push_back(err(row, "Date de naissance impossible (\"" + e.birth_date + "\")."));
            break;
        case DateKind::YearOnly:
            out.push_back(warn(row, "Date de naissance à jour/mois inconnus (\"" + e.birth_date +
                                        "\") — tolérée par le portail, vérifier l'attestation "
                                        "CNAS."));
            break;
        case DateKind::Valid:
            break;
    }
    if (birth.kind == DateKind::Valid || birth.kind == DateKind::YearOnly) {
        // A year-only value is y·10000, so dividing by 10000 gives the year for both kinds.
        const std::int64_t born = *birth.value / 10000;
        // A year of 0 turns the age check off. For 2024, birth years from 1919 to 2010 pass; any
        // other year warns.
        if (year != 0 && (born > year - 14 || born < year - 105)) {
            out.push_back(warn(row, "Année de naissance " + std::to_string(born) +
                                        " improbable — année de saisie au lieu de naissance ?"));
        }
        const std::string d = digits(e.nas);
        if (d.size() == 10 || d.size() == 12) {
            // The first two NAS digits must match the birth year's last two: born 1987 expects 87.
            const unsigned prefix = parse_digits(std::string_view(d).substr(0, 2));
            const auto born_mod = static_cast<unsigned>(born % 100);
            if (prefix != born_mod) {
                out.push_back(warn(row, "NAS " + d + " : préfixe " + two_digits(prefix) +
                                            " ≠ année de naissance " + two_digits(born_mod) +
                                            " — vérifier le NAS ou la date."));
            }
        }
    }

    const DateStatus entry = date_status(e.hire_date);
    const DateStatus exit = date_status(e.exit_date);
    const std::pair<const DateStatus*, const std::string*> dated[] = {{&entry, &e.hire_date},
                                                                     {&exit, &e.exit_date}};
    // Entry and exit dates share one loop, and an empty one passes silently.
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string label = i == 0 ? "d'entrée" : "de sortie";
        const std::string& text = *dated[i].second;
        switch (dated[i].first->kind) {
            case DateKind::Unreadable:
                out.push_back(warn(row, "Date " + label + " illisible (\"" + text +
                                            "\") — exportée telle quelle, à corriger."));
                break;
            case DateKind::Impossible:
                out.push_back(warn(row, "Date " + label + " impossible (\"" + text + "\")."));
                break;
            case DateKind::YearOnly:
                out.push_back(warn(row, "Date " + label + " à jour/mois inconnus (\"" + text +
                                            "\") — vérifier."));
                break;
            case DateKind::Empty:
            case DateKind::Valid:
                break;
        }
    }
    // The order is checked only when both dates are fully valid; equal dates pass.
    if (entry.kind == DateKind::Valid && exit.kind == DateKind::Valid &&
        *exit.value < *entry.value) {
        out.push_back(warn(row, "Date de sortie antérieure à la date d'entrée."));
    }
}

// Rules L, M and N on the four quarters.
void check_quarters(const Effective& e, std::int64_t snmg, std::vector<Issue>& out) {
    const std::size_t row = e.row;
    // snmg is in cents, and the message shows whole dinars: 2 000 000 cents show as 20000.
    const std::string snmg_text = std::to_string(snmg / 100);
    for (std::size_t q = 0; q < 4; ++q) {
        const unsigned m = e.months[q];
        const std::int64_t s = e.salary_cents[q];
        const std::string name = quarter_name(q);
        if (m > 3) {
            out.push_back(warn(row, name + " : " + std::to_string(m) + " mois (plafond 3)."));
        }
        // At most one salary finding per quarter, with a negative amount taking precedence.
        if (s < 0) {
            out.push_back(warn(row, name + " : montant négatif."));
        } else if (s == 0 && m > 0) {
            out.push_back(warn(row, name + " : " + std::to_string(m) +
                                        " mois déclaré(s) mais salaire nul."));
        } else if (s > 0 && m == 0) {
            out.push_back(warn(row, name + " : salaire déclaré mais durée nulle."));
        } else if (s > 0 && m > 0 && s / m < snmg) {
            out.push_back(warn(row, name + " : salaire mensuel moyen sous le SNMG (" + snmg_text +
                                        " DA) — montant net saisi ?"));
        }
    }
    for (std::size_t q = 1; q < 4; ++q) {
        // A quarter counts as empty only with zero months and a salary of exactly zero, so a
        // negative amount keeps the next quarter from being flagged.
        const bool filled = e.months[q] != 0 || e.salary_cents[q] >= 1;
        const bool before_empty = e.months[q - 1] == 0 && e.salary_cents[q - 1] == 0;
        if (filled && before_empty) {
            out.push_back(warn(row, quarter_name(q) +
                                        " renseigné alors que le trimestre précédent est vide."));
        }
    }
    std::int64_t salaries = 0;
    unsigned months = 0;
    for (std::size_t q = 0; q < 4; ++q) {
        salaries = add_cents(salaries, e.salary_cents[q]);
        months += e.months[q];
    }
    // The salaries are summed with saturation, so quarters of +100 and −100 cents with no months
    // cancel and this warning fires.
    if (salaries == 0 && months == 0) {
        out.push_back(warn(row, "Salarié sans aucune durée ni salaire sur l'année."));
    }
}

// The findings in the order the rules gave them, split by severity.
Findings by_severity(std::vector<Issue> all) {
    Findings findings;
    for (Issue& issue : all) {
        // Each list keeps the order in which the rules produced its findings.
        auto& list = issue.severity == Severity::Error ? findings.errors : findings.warnings;
        list.push_back(std::move(issue));
    }
    return findings;
}

void append(std::vector<Issue>& to, std::vector<Issue>&& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

Findings check_employer_fields(const EmployerFields& employer) {
    std::vector<Issue> all;
    check_employer(employer, all);
    return by_severity(std::move(all));
}

Findings check_employees(std::uint32_t year, const std::vector<Effective>& declared) {
    std::vector<Issue> all;
    // The threshold is in cents per month: 2 000 000 up to 2025 and 2 400 000 from 2026.
    const std::int64_t snmg = year <= 2025 ? 2'000'000 : 2'400'000;
    // One map spans all employees so that duplicates are found across rows.
    std::unordered_map<std::string, std::size_t> seen;
    seen.reserve(declared.size());
    // Each employee's findings come together, in the order NAS, names, dates, quarters.
    for (const Effective& e : declared) {
        check_nas(e, seen, all);
        if (trim_ws(e.last_name).empty()) all.push_back(err(e.row, "Nom obligatoire."));
        if (trim_ws(e.first_name).empty()) all.push_back(err(e.row, "Prénom obligatoire."));
        check_dates(e, year, all);
        check_quarters(e, snmg, all);
    }
    return by_severity(std::move(all));
}

Findings check_declaration(const EmployerFields& employer, std::uint32_t year,
                           const std::vector<Effective>& declared) {
    // Employer findings come first in each list, followed by the employee findings.
    Findings findings = check_employer_fields(employer);
    Findings employees = check_employees(year, declared);
    append(findings.errors, std::move(employees.errors));
    append(findings.warnings, std::move(employees.warnings));
    return findings;
}

}  // namespace salvane
