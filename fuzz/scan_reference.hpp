// A second scan of a PCPAIE folder for the scan's fuzz target: plain maps and
// whole records, every table but PAIES read with DbfReader::read_record and
// every field through get_str / get_bool, the rules written out again from the
// folder's description (periods, amount lines, completion from the slips,
// ordering, summary lines, progress reports, alerts). PAIES is read with the
// plain table of dbf_reference.hpp, each field when the scan needs it, so that
// its memo pointers are counted where the scan meets them. Only the reader
// (for the other tables, and for whether a table opens) and its lookups are
// shared with scan_pcpaie_folder; numbers go through dbf_reference.hpp.
#pragma once

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dbf.hpp"
#include "dbf_reference.hpp"
#include "pcpaie.hpp"

namespace salvane::fuzz::scan_reference {

inline bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Keeps the ASCII digits 0–9 only, in order, so "12 34-5" gives "12345".
inline std::string only_digits(std::string_view t) {
    std::string out;
    for (const char c : t)
        if (ascii_digit(c)) out += c;
    return out;
}

inline std::string trim(std::string_view t) { return reference::trimmed(t); }

// Only ASCII a–z are raised; any other byte, including each byte of a multibyte UTF-8 letter, is
// left as it is.
inline std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Equal when the two match after ASCII upper-casing, so "paies.dta" matches "PAIES.DTA".
inline bool same_name(std::string_view a, std::string_view b) {
    return upper(std::string(a)) == upper(std::string(b));
}

// What stands in the folder under a name, letter case aside (the target names
// its files in ASCII only): a regular file once links are followed, else the
// first entry of another kind. Entries whose kind cannot be had are passed by.
struct Entry {
    std::optional<std::string> file;
    std::optional<std::string> other;
};

// The folder is listed in full for each lookup; a listing error leaves the range empty and the
// result with neither member set.
inline Entry find_entry(const std::string& folder, std::string_view name) {
    Entry found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code kind_ec;
        const auto status = entry.status(kind_ec);
        // status follows links, so a link to a regular file counts as one, and a dangling link
        // (not_found) is passed by like an entry whose status fails.
        if (kind_ec || status.type() == std::filesystem::file_type::not_found) continue;
        if (!same_name(entry.path().filename().string(), name)) continue;
        // The first regular file returns at once, even when an entry of another kind was met
        // earlier under the same name.
        if (status.type() == std::filesystem::file_type::regular) {
            found.file = entry.path().string();
            return found;
        }
        if (!found.other) found.other = entry.path().string();
    }
    return found;
}

inline std::optional<std::string> find(const std::string& folder, std::string_view name) {
    return find_entry(folder, name).file;
}

// The table under that name; an entry of another kind stops the scan.
inline std::expected<std::optional<std::string>, std::string> table_in(const std::string& folder,
                                                                       std::string_view name) {
    const Entry entry = find_entry(folder, name);
    // A regular file, or nothing at all under the name, gives the path or nullopt; only a name
    // held by something other than a regular file, with no regular file beside it, becomes an
    // error.
    if (entry.file || !entry.other) return entry.file;
    return std::unexpected("Cannot open " + *entry.other + ": " +
                           platform::describe(
                               platform::FileError{platform::FileError::Kind::NotRegular, 0}));
}

inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, since the stream then yields no bytes.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string name_of(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The memo file of a table: its stem with .DBT, else .dbt, else any file of
// the folder named as the first, letter case aside.
struct Memo {
    std::optional<std::string> bytes;  // when there is a regular file
    std::string name;                  // the file's, or the name it was looked for under
    bool not_regular = false;          // something else stands under that name
};

inline Memo memo_of(const std::string& table_path) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(table_path).parent_path();
    const std::string table = name_of(table_path);
    const std::size_t dot = table.rfind('.');
    // A name without a dot, or whose last dot is its first character, keeps the whole name as the
    // stem: "PAIES.DTA" gives "PAIES", "a.b.c" gives "a.b" and ".x" stays ".x".
    const std::string stem = dot == std::string::npos || dot == 0 ? table : table.substr(0, dot);
    Memo memo;
    for (const char* extension : {".DBT", ".dbt"}) {
        const fs::path candidate = folder / (stem + extension);
        std::error_code ec;
        const auto status = fs::status(candidate, ec);
        // fs::status follows links; a missing entry, or none when the status call fails, moves on
        // to the next spelling, while anything else found decides the memo: read if regular,
        // marked not_regular otherwise.
        if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::none)
            continue;
        memo.name = candidate.filename().string();
        if (status.type() == fs::file_type::regular)
            memo.bytes = file_bytes(candidate.string());
        else
            memo.not_regular = true;
        return memo;
    }
    // The last try takes only a regular file, whatever its letter case, so a non-regular entry met
    // here is treated as absent.
    if (const auto any = find(folder.string(), stem + ".DBT")) {
        memo.name = name_of(*any);
        memo.bytes = file_bytes(*any);
        return memo;
    }
    // With nothing found, bytes stay empty and the name is the one a later fatal message reports.
    memo.name = stem + ".DBT";
    return memo;
}

// A count with its thousands apart (U+00A0 between them).
inline std::string grouped(std::uint64_t value) {
    // A mark goes after each digit that still has a multiple of three digits to its right: 1234567
    // gives "1 234 567" with no-break spaces, and 999 gets none.
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t left = digits.size(), k = 0; k < digits.size(); ++k, --left) {
        out += digits[k];
        if (left > 1 && (left - 1) % 3 == 0) out += "\u00A0";
    }
    return out;
}

inline std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
    // The singular is used for 0 and 1, so a count of 0 gives "0 octet".
    return grouped(n) + " " + std::string(n >= 2 ? many : one);
}

inline constexpr std::string_view kCheckFolder = " : vérifiez le dossier avant de déclarer.";

// The alert for a table holding fewer whole records than its header says.
inline void length_alert(std::vector<std::string>& alerts, const std::string& path,
                         std::string_view one, std::string_view many) {
    const std::string bytes = file_bytes(path);
    // The table is read without its memo, only for its header values and the number of whole
    // records held.
    const reference::Table t(bytes, std::nullopt);
    // No alert when the file holds at least as many whole records as its header announces.
    if (t.records_in_file() >= t.record_count()) return;
    const std::string table = name_of(path);
    // A record length that disagrees with the fields' total is reported as a damaged header, in
    // place of the count alert.
    if (t.record_length() != t.fields_length()) {
        alerts.push_back(table + " est endommagé — son en-tête annonce des enregistrements de " +
                         counted(t.record_length(), "octet", "octets") +
                         " pour des champs qui en font " + grouped(t.fields_length()) +
                         std::string(kCheckFolder));
    } else {
        const std::uint64_t held = t.records_in_file();
        alerts.push_back(table + " annonce " + counted(t.record_count(), one, many) +
                         " mais n'en contient " + (held == 0 ? "aucun" : "que " + grouped(held)) +
                         " — fichier incomplet ou endommagé" + std::string(kCheckFolder));
    }
}

inline std::pair<std::string, bool> nas_of(std::string_view raw) {
    std::string d = only_digits(raw);
    // Thirteen digits or more are cut to the first 12 only when the first ten, weighted 2, 1, 2, 1
    // … and summed to at most 98, leave 99 minus that sum in the 11th and 12th digits; a sum of 30
    // needs "69" there. Otherwise all digits are kept and the flag is false.
    if (d.size() >= 13) {
        unsigned s = 0;
        for (int k = 0; k < 10; ++k) s += (d[k] - '0') * (k % 2 == 0 ? 2u : 1u);
        if (s <= 98 && static_cast<unsigned>((d[10] - '0') * 10 + (d[11] - '0')) == 99 - s)
            return {d.substr(0, 12), true};
    }
    return {d, false};
}

inline std::string iso(std::string_view raw) {
    const std::string t = trim(raw);
    // Only exactly eight ASCII digits are rewritten: "19800115" becomes "1980-01-15"; anything
    // else comes back trimmed and otherwise unchanged.
    if (t.size() == 8 && std::all_of(t.begin(), t.end(), ascii_digit))
        return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
    return t;
}

// '+'? digits, at most `max`.
inline std::optional<std::uint64_t> unsigned_number(std::string_view t, std::uint64_t max) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : t) {
        if (!ascii_digit(c)) return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Stopping as soon as v passes max keeps v * 10 within 64 bits for every max up to
        // UINT32_MAX, the largest one passed here.
        if (v > max) return std::nullopt;
    }
    return v;
}

struct Period {
    std::uint32_t year;
    unsigned month;
};

inline std::optional<Period> period_of(const std::string& m) {
    if (m.empty()) return std::nullopt;
    std::string core = m;
    while (!core.empty() && ascii_letter(core.back())) core.pop_back();
    std::optional<std::uint64_t> year, month;
    // With a dash, the side of exactly four characters is the year: "2024-03" and "03-2024" both
    // give March 2024; if neither side has four characters, nothing is read.
    if (const auto dash = core.find('-'); dash != std::string::npos) {
        const std::string left = trim(core.substr(0, dash)), right = trim(core.substr(dash + 1));
        if (left.size() == 4) {
            year = unsigned_number(left, UINT32_MAX);
            month = unsigned_number(right, 255);
        } else if (right.size() == 4) {
            year = unsigned_number(right, UINT32_MAX);
            month = unsigned_number(left, 255);
        }
    } else if (core.size() == 6 && std::all_of(core.begin(), core.end(), ascii_digit)) {
        month = unsigned_number(core.substr(0, 2), 255);
        year = unsigned_number(core.substr(2), UINT32_MAX);
    }
    // Only months 1–12 of years 1900–2100 pass, so "2024-13" or "121850" give nullopt.
    if (!year || !month || *month < 1 || *month > 12 || *year < 1900 || *year > 2100)
        return std::nullopt;
    return Period{static_cast<std::uint32_t>(*year), static_cast<unsigned>(*month)};
}

inline double salary_of(const std::string& montants, const std::set<std::string>& codes) {
    std::optional<double> r500;
    double items = 0;
    std::size_t start = 0;
    for (;;) {
        // Lines are split on '\n'; a trailing '\r' is dropped only from a line followed by a
        // newline, and surrounding blanks are then trimmed.
        const std::size_t nl = montants.find('\n', start);
        std::string_view line = std::string_view(montants).substr(
            start, nl == std::string::npos ? nl : nl - start);
        if (!line.empty() && line.back() == '\r' && nl != std::string::npos) line.remove_suffix(1);
        const auto [begin, end] = reference::trim_bounds(line);
        line = line.substr(begin, end - begin);
        // A line counts when it starts with 'R', three digits and at least one more character; the
        // code is the three digits and the amount the trimmed rest, so "R500 1200.50" gives code
        // 500. A line whose amount does not read as a number is passed by.
        if (line.size() >= 5 && line[0] == 'R' && ascii_digit(line[1]) && ascii_digit(line[2]) &&
            ascii_digit(line[3])) {
            const std::string code(line.substr(1, 3));
            if (const auto amount = reference::number(trim(line.substr(4)))) {
                // An R500 line, the last one if there are several, replaces the sum of the lines
                // whose codes are in codes; without R500 that sum is the salary, 0 when none
                // match.
                if (code == "500")
                    r500 = *amount;
                else if (codes.contains(code))
                    items += *amount;
            }
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return r500 ? *r500 : items;
}

inline std::int64_t cents_of(double salary) {
    // A salary of 0.125 gives 12.5 and rounds to 13 cents; NaN gives 0, and anything at or beyond
    // ±2^63 is held at the int64 limits before the cast.
    const double x = std::round(salary * 100.0);
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

inline std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    // On overflow the sum saturates toward b's sign: adding a positive b can only overflow upward,
    // a negative one only downward.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// The stage's percent: base + share × i / n, held at base + share.
inline std::uint8_t percent(unsigned base, unsigned share, std::uint64_t i, std::uint64_t n) {
    // An n of 0 counts as 1, and i past n is held at the share: percent(12, 16, 50, 100) gives 20,
    // percent(12, 16, 150, 100) gives 28.
    const std::uint64_t d = std::max<std::uint64_t>(n, 1);
    return static_cast<std::uint8_t>(base + std::min<std::uint64_t>(share, share * i / d));
}

struct Scan {
    std::expected<ScanResult, std::string> result;
    std::vector<ScanProgress> reports;
};

// Stages run in a fixed order, DOSSIER, RUBRIQUEX, VALEURS, PERS0, PAIES, then consolidation, each
// report recorded as it happens. Only a missing PERS0 is fatal by absence; missing DOSSIER,
// RUBRIQUEX or PAIES add warnings and a missing VALEURS is passed by silently.
inline Scan scan(const std::string& folder) {
    Scan out;
    const auto report = [&](std::string stage, std::size_t done, std::size_t total, std::uint8_t p,
                            std::string detail) {
        out.reports.push_back({std::move(stage), std::move(detail), done, total, p});
    };
    const auto fatal = [&](std::string text) {
        // A fatal error returns a copy of out holding the error and every report made so far; no
        // partial ScanResult is kept.
        out.result = std::unexpected(std::move(text));
        return out;
    };
    std::vector<std::string> warnings, alerts;
    ScanResult result;

    // A folder that cannot be listed fails at once.
    {
        std::error_code ec;
        std::filesystem::directory_iterator listing(folder, ec);
        // The listing is opened only to test that the folder can be read; a later listing failure
        // inside find_entry reads as no entry.
        if (ec)
            return fatal("le dossier ne peut pas être lu — " +
                         platform::describe_fr(platform::FileError{
                             platform::FileError::Kind::System, ec.value()}) +
                         ".");
    }
    const auto table = [&](std::string_view name) { return table_in(folder, name); };

    report("dossier", 0, 1, 2, "Recherche de DOSSIER.DTA");
    const auto dossier = table("DOSSIER.DTA");
    if (!dossier) return fatal(dossier.error());
    // Only the first record of DOSSIER.DTA is read; an empty table gives a warning, not an error.
    if (const auto& path = *dossier) {
        auto reader = DbfReader::open(*path);
        if (!reader) return fatal(reader.error());
        length_alert(alerts, *path, "enregistrement", "enregistrements");
        auto record = reader->read_record();
        if (!record) return fatal(record.error());
        if (!*record) {
            warnings.push_back("DOSSIER.DTA vide.");
        } else {
            const DbfRecord& r = **record;
            ScanCompany c;
            c.employer_number = only_digits(get_str(r, "DOSS_NSECU"));
            // A 12-digit employer number is cut to its first 10 digits; any other length is kept
            // as read.
            if (c.employer_number.size() == 12) c.employer_number.resize(10);
            c.company_name = trim(get_str(r, "DOSS_NOM"));
            const std::string street = trim(get_str(r, "DOSS_RUE"));
            const std::string town = trim(get_str(r, "DOSS_VIL"));
            // The address joins street and town with one space, or takes whichever of the two is
            // non-empty.
            c.address = street.empty() ? town : town.empty() ? street : street + " " + town;
            c.paying_centre = only_digits(get_str(r, "DOSS_SEC1"));
            result.company = c;
        }
    } else {
        warnings.push_back("DOSSIER.DTA introuvable — employeur à saisir.");
    }

    report("rubriques", 1, 1, 8, "Analyse des cotisations sécurité sociale");
    std::set<std::string> codes;
    const auto rubriques = table("RUBRIQUEX.DTA");
    if (!rubriques) return fatal(rubriques.error());
    if (const auto& path = *rubriques) {
        auto reader = DbfReader::open(*path);
        if (!reader) return fatal(reader.error());
        length_alert(alerts, *path, "rubrique", "rubriques");
        // k counts the records read from 1, and a record flagged IS_SECU_S turns k into a code
        // padded to three digits, so the seventh record gives "007".
        for (unsigned k = 1;; ++k) {
            auto record = reader->read_record();
            if (!record) return fatal(record.error());
            if (!*record) break;
            if (get_bool(**record, "IS_SECU_S")) {
                std::string code = std::to_string(k);
                if (code.size() < 3) code.insert(0, 3 - code.size(), '0');
                codes.insert(code);
            }
        }
    } else {
        warnings.push_back("RUBRIQUEX.DTA introuvable — cotisable lu via R500 uniquement.");
    }

    std::map<std::string, std::string> labels;
    // VALEURS.DTA is optional: if it is missing, does not open or a read fails, the labels read so
    // far are kept and the scan goes on.
    if (const auto path = find(folder, "VALEURS.DTA")) {
        if (auto reader = DbfReader::open(*path)) {
            for (;;) {
                auto record = reader->read_record();
                if (!record || !*record) break;
                const DbfRecord& r = **record;
                // Only rows of TABLE FNC with both a code and a label are kept; a later row with
                // the same code replaces an earlier one.
                if (trim(get_str(r, "TABLE")) != "FNC") continue;
                const std::string code = trim(get_str(r, "CODE")),
                                  label = trim(get_str(r, "LIBELLE"));
                if (!code.empty() && !label.empty()) labels[code] = label;
            }
        }
    }
    const auto label_of = [&](const std::string& code) -> const std::string* {
        const auto it = labels.find(code);
        return it == labels.end() ? nullptr : &it->second;
    };

    report("salaries", 0, 1, 12, "Lecture des fiches salariés");
    const auto found_pers0 = table("PERS0.DTA");
    if (!found_pers0) return fatal(found_pers0.error());
    const auto& pers0 = *found_pers0;
    // A missing PERS0.DTA is fatal here, while a non-regular entry under that name has already
    // failed through table().
    if (!pers0)
        return fatal("PERS0.DTA introuvable — ce dossier ne ressemble pas à un dossier PCPAIE.");
    std::map<std::string, EmployeeScan> employees;
    std::vector<std::string> order;
    {
        auto reader = DbfReader::open(*pers0);
        if (!reader) return fatal(reader.error());
        length_alert(alerts, *pers0, "fiche salarié", "fiches salariés");
        const std::uint64_t n = reader->record_count();
        for (std::uint64_t i = 1;; ++i) {
            auto record = reader->read_record();
            if (!record) return fatal(record.error());
            if (!*record) break;
            const DbfRecord& r = **record;
            EmployeeScan e;
            e.matricule = trim(get_str(r, "MATRICULE"));
            // A record without matricule is skipped before it enters order, but it still counts in
            // i for progress.
            if (e.matricule.empty()) continue;
            std::tie(e.nas, e.nas_shortened) = nas_of(get_str(r, "N_SECU_SLE"));
            // The function is SECT1's label when it has one; otherwise the first non-empty of the
            // four fields that is a known code (its label is taken) or at least three characters
            // long (taken as is).
            if (const auto* label = label_of(trim(get_str(r, "SECT1")))) {
                e.function = *label;
            } else {
                for (const char* field : {"FONCTION", "FONC", "EMPLOI", "POSTE"}) {
                    const std::string t = trim(get_str(r, field));
                    if (t.empty()) continue;
                    if (const auto* label = label_of(t)) {
                        e.function = *label;
                        break;
                    }
                    if (t.size() >= 3) {
                        e.function = t;
                        break;
                    }
                }
            }
            // A matricule met twice appears twice in order, and the later record replaces the
            // earlier one in employees; consolidation takes it once.
            order.push_back(e.matricule);
            e.last_name = trim(get_str(r, "NOM"));
            e.first_name = trim(get_str(r, "PRENOM"));
            e.birth_date = iso(get_str(r, "NAISS_DATE"));
            e.hire_date = iso(get_str(r, "DTE_ENTREE"));
            e.exit_date = iso(get_str(r, "DTE_SORTIE"));
            e.no_cnas = get_bool(r, "NO_CNAS");
            employees[e.matricule] = e;
            // Progress is reported on every hundredth record and on the record whose number equals
            // the header's count.
            if (i % 100 == 0 || i == n)
                report("salaries", i, n, percent(12, 16, i, n),
                       std::to_string(i) + " / " + std::to_string(n) + " salariés chargés");
        }
    }

    report("paies", 0, 1, 30, "Traitement des salaires et cotisations");
    const auto found_paies = table("PAIES.DTA");
    if (!found_paies) return fatal(found_paies.error());
    if (const auto& path = *found_paies) {
        // The shared reader is opened only so that a table it cannot open fails the scan; the
        // records themselves come from reference::Table with the memo bytes.
        if (auto reader = DbfReader::open(*path); !reader) return fatal(reader.error());
        const std::string name = name_of(*path);
        const std::string bytes = file_bytes(*path);
        const Memo memo = memo_of(*path);
        reference::Table slips(bytes, memo.bytes);
        length_alert(alerts, *path, "bulletin", "bulletins");
        // Progress counts every record looked at, live or deleted.
        const std::uint64_t n =
            std::max<std::uint64_t>(slips.record_count(), slips.records_in_file());
        const auto progress = [&] {
            const std::uint64_t seen = slips.looked_at();
            report("paies", seen, n, percent(30, 65, seen, n),
                   std::to_string(seen) + " / " + std::to_string(n) + " bulletins traités");
        };
        // A field read as get_str gives it, its memo pointer counted.
        const auto field = [&](std::string_view wanted) -> std::pair<std::string, std::size_t> {
            // The first field whose name matches, letter case aside, is wrapped in a one-field
            // record so get_str gives what the scan would get; the index is fields().size() when
            // no field matches.
            const auto& fields = slips.fields();
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (same_name(fields[i].name, wanted)) {
                    DbfRecord one;
                    one.emplace_back(fields[i].name, slips.field(i));
                    return {get_str(one, fields[i].name), i};
                }
            return {std::string(), fields.size()};
        };
        const auto get = [&](std::string_view wanted) { return field(wanted).first; };
        struct Side {
            std::string nas, last_name, first_name, function;
            bool shortened = false;
        };
        std::map<std::string, Side> sides;
        std::uint64_t cut = 0;
        while (slips.step()) {
            // Progress is reported on each 500th record stepped over, deleted ones included.
            if (slips.looked_at() % 500 == 0) progress();
            if (slips.deleted()) continue;
            ++result.pay_records_read;
            // Deleted records are skipped before they count as read; a record with an unreadable
            // period counts as read and as unreadable, then is skipped.
            const std::string mois = trim(get("MOIS"));
            const auto period = period_of(mois);
            if (!period) {
                ++result.unreadable_periods;
                continue;
            }
            const std::string matricule = trim(get("MATRICULE"));
            // An empty matricule is dropped after the period check, so it is counted as read but
            // not as unreadable.
            if (matricule.empty()) continue;
            const auto known = employees.find(matricule);
            // Slip identity fields are gathered only for matricules missing from PERS0 or whose
            // card lacks a NAS or function; each field keeps the first non-empty value met.
            if (known == employees.end() || known->second.nas.empty() ||
                known->second.function.empty()) {
                Side& side = sides[matricule];
                if (side.nas.empty()) {
                    auto [nas, shortened] = nas_of(get("N_SECU_SLE"));
                    if (!nas.empty()) side.nas = nas, side.shortened = shortened;
                }
                if (side.last_name.empty()) side.last_name = trim(get("NOM"));
                if (side.first_name.empty()) side.first_name = trim(get("PRENOM"));
                // From the slips, the function is filled only by a SECT1 code that has a VALEURS
                // label.
                if (side.function.empty())
                    if (const auto* label = label_of(trim(get("SECT1")))) side.function = *label;
            }
            const auto [montants, at] = field("MONTANTS");
            const double salary = salary_of(montants, codes);
            // A MONTANTS pointer of kind Cut raises an alert for the first 20 such slips only, and
            // progress is reported for each one.
            if (at < slips.fields().size() && slips.kind(at) == reference::Pointer::Cut) {
                if (++cut <= 20)
                    alerts.push_back(name + ", bulletin n° " + grouped(slips.looked_at()) +
                                     " (matricule " + matricule + ", période " + mois +
                                     ") : montants de plus de 1 Mio, lus jusqu'à 1 Mio — " +
                                     memo.name + " semble endommagé" + std::string(kCheckFolder));
                progress();
            }
            // Amounts in a memo file that is not there: no result at all.
            if (slips.unmet() != 0)
                return fatal(memo.name +
                             (memo.not_regular ? " n'est pas un fichier ordinaire" : " introuvable") +
                             " — les montants des bulletins de " + name + " y sont écrits : copiez " +
                             memo.name + " avec " + name + " dans le dossier, puis réessayez.");
            // A matricule first met in PAIES becomes a paies_only employee, appended to order
            // after every PERS0 matricule.
            if (known == employees.end()) {
                EmployeeScan e;
                e.matricule = matricule;
                e.paies_only = true;
                employees[matricule] = e;
                order.push_back(matricule);
            }
            // The quarter index is (month − 1) / 3, so May falls in index 1; each slip's amount is
            // added to its year and quarter with saturation.
            QuarterAgg& q = employees[matricule].years[period->year][(period->month - 1) / 3];
            q.salary_cents = add(q.salary_cents, cents_of(salary));
            // A period written with letters adds its amount but no month; the month count stops at
            // 255.
            if (std::none_of(mois.begin(), mois.end(), ascii_letter) && q.months < 255) ++q.months;
        }
        // A last report is made unless the final record already triggered one at a multiple of
        // 500.
        if (slips.looked_at() % 500 != 0) progress();
        // Cut slips past the first 20 are summed up in a single alert.
        if (cut > 20)
            alerts.push_back("… et " + counted(cut - 20, "autre bulletin", "autres bulletins") +
                             " de " + name + " aux montants coupés à 1 Mio.");
        if (slips.past_end() != 0)
            alerts.push_back(name + " : " +
                             counted(slips.past_end(), "bulletin renvoie", "bulletins renvoient") +
                             " au-delà de la fin de " + memo.name + " — montant(s) manquant(s)" +
                             std::string(kCheckFolder));
        // Slip values fill only fields the employee left empty; every key of sides is in
        // employees, since the same pass added any unknown matricule.
        for (auto& [matricule, side] : sides) {
            EmployeeScan& e = employees.at(matricule);
            if (e.nas.empty()) e.nas = side.nas, e.nas_shortened = side.shortened;
            if (e.last_name.empty()) e.last_name = side.last_name;
            if (e.first_name.empty()) e.first_name = side.first_name;
            if (e.function.empty() && !side.function.empty()) e.function = side.function;
        }
    } else {
        warnings.push_back("PAIES.DTA introuvable — aucun salaire importé.");
    }

    report("consolidation", 0, 1, 96, "Regroupement par année et trimestre");
    // Walking order moves each employee out once and erases it, so a matricule listed twice is
    // taken only the first time.
    for (const std::string& matricule : order) {
        const auto it = employees.find(matricule);
        if (it == employees.end()) continue;
        result.employees.push_back(std::move(it->second));
        employees.erase(it);
    }
    // Matricules are distinct by now, so this sort alone fixes the final order, byte-wise by
    // matricule.
    std::stable_sort(
        result.employees.begin(), result.employees.end(),
        [](const EmployeeScan& a, const EmployeeScan& b) { return a.matricule < b.matricule; });
    // Years are collected from every employee and listed newest first.
    std::set<std::uint32_t, std::greater<>> years;
    std::uint64_t odd_nas = 0, paies_only = 0, shortened = 0, no_cnas = 0;
    for (const EmployeeScan& e : result.employees) {
        for (const auto& entry : e.years) years.insert(entry.first);
        // A NAS counts as odd unless it has exactly 10 or 12 digits, an empty one included.
        odd_nas += e.nas.size() != 10 && e.nas.size() != 12;
        paies_only += e.paies_only;
        shortened += e.nas_shortened;
        no_cnas += e.no_cnas;
    }
    result.years.assign(years.begin(), years.end());
    // A summary warning is added only for a non-zero count, after the warnings gathered during the
    // scan.
    const auto summary = [&](std::uint64_t count, const char* text) {
        if (count != 0) warnings.push_back(std::to_string(count) + text);
    };
    summary(result.unreadable_periods,
            " enregistrement(s) PAIES à période illisible ignoré(s) (TOT-PAIE inclus).");
    summary(odd_nas,
            " salarié(s) avec N° SS absent ou non standard (à compléter dans le tableau).");
    summary(paies_only,
            " matricule(s) présent(s) dans PAIES mais absent(s) de PERS0 — fiche(s) à compléter.");
    summary(shortened,
            " N° SS à plus de 12 chiffres raccourci(s) automatiquement (clé CNAS vérifiée).");
    summary(no_cnas, " salarié(s) marqué(s) non affilié(s) (NO_CNAS) — exclus par défaut.");
    result.warnings = std::move(warnings);
    result.alerts = std::move(alerts);
    report("termine", 1, 1, 100, "Prêt pour la vérification");
    out.result = std::move(result);
    return out;
}

}  // namespace salvane::fuzz::scan_reference
