// The PCPAIE folder scan: DOSSIER, RUBRIQUEX, VALEURS and PERS0, then the pay
// slips of PAIES (with its memo file) summed per employee, year and quarter,
// and the final ordering and summary lines. Tables are opened read-only, one
// at a time; nothing is ever written into the folder.
//
// Sections:
//   1. Text helpers (digits, UTF-8 walking, upper-casing, field access)
//   2. Run state and progress reports
//   3. DOSSIER, RUBRIQUEX, VALEURS and PERS0 stages
//   4. PAIES stage: periods, amount lines, slips, completing employees
//   5. Consolidation and summary lines
//   6. find_file, normalize_nas, iso_date
//   7. scan_pcpaie_folder, and its failures in French
#include "pcpaie.hpp"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "dbf.hpp"
#include "text.hpp"

namespace salvane {

namespace {

// ---- 1. Text helpers ---------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string ascii_digits(std::string_view text) {
    std::string out;
    for (char c : text)
        if (is_digit(c)) out.push_back(c);
    return out;
}

std::string trimmed(std::string_view text) { return std::string(trim_ws(text)); }

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// A field of the hot table, located once by name as get_str would find it, and
// read as a view without copying the record's text.
class Column {
public:
    Column(const std::vector<DbfField>& fields, std::string_view name) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (ascii_iequal(fields[i].name, name)) {
                index_ = i;
                return;
            }
    }

    // The field's text as get_str gives it; numbers and logicals are written
    // into `scratch`, which the view may then point into.
    [[gnu::always_inline]] std::string_view text(const DbfRecord& record,
                                                 std::string& scratch) const {
        if (index_ >= record.size()) return {};
        const DbfValue& v = record[index_].second;
        if (const auto* t = std::get_if<DbfText>(&v)) return t->text;
        if (const auto* d = std::get_if<DbfDate>(&v)) return d->text;
        if (const auto* b = std::get_if<bool>(&v)) return *b ? "T" : "F";
        if (const auto* x = std::get_if<double>(&v)) {
            scratch = format_number(*x);
            return scratch;
        }
        return {};
    }

    // The same text of the record `reader` read last, without decoding it into
    // a record (see DbfReader::field_text).
    [[gnu::always_inline]] std::string_view text(const DbfReader& reader,
                                                 std::string& scratch) const {
        return reader.field_text(index_, scratch);
    }

    // The field as get_bool reads it.
    bool flag(const DbfRecord& record) const {
        return index_ < record.size() && bool_of(record[index_].second);
    }

private:
    std::size_t index_ = std::numeric_limits<std::size_t>::max();
};

// The fields of a table that are not among `used`: the reader need not decode them.
std::vector<std::string_view> fields_besides(const std::vector<DbfField>& fields,
                                             std::span<const std::string_view> used) {
    std::vector<std::string_view> others;
    for (const DbfField& f : fields)
        if (std::none_of(used.begin(), used.end(),
                         [&](std::string_view name) { return ascii_iequal(f.name, name); }))
            others.push_back(f.name);
    return others;
}

// Equality of short texts without a call.
bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

// ---- 2. Run state and progress reports -----------------------------------------

// Identity data found in a matricule's slips: the first non-empty value of each.
struct SlipIdentity {
    std::string nas;
    std::string last_name;
    std::string first_name;
    std::string function;
    bool nas_shortened = false;
};

// An employee being built, and what its slips found about it.
struct Building {
    EmployeeScan employee;
    SlipIdentity side;  // filled while the employee needs identity data
};

// Growing the list of employees moves them; their years' map nodes must stay
// where they are.
static_assert(std::is_nothrow_move_constructible_v<Building>);

// The part of an employee that every slip touches, kept small and apart from
// the rest so that the slip loop stays within the caches: the matricule (the
// key of the index), whether the slips still have identity data to offer (no
// NAS or no function; both change only once PAIES is read), and the quarters
// of the year its last slip went to, written back into employee.years when
// another year comes and at the end of the table.
struct SlipTarget {
    std::string matricule;
    YearQuarters quarters{};
    YearQuarters* year_entry = nullptr;  // employee.years[year]: map nodes stay put
    std::uint32_t year = 0;              // 0: no slip yet
    bool needs_identity = true;
};

// Matricule → position among the employees: open addressing over a power-of-
// two table, the keys being the matricules of the slip targets.
class MatriculeIndex {
public:
    static constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

    std::size_t find(std::string_view key, const std::vector<SlipTarget>& targets) const {
        if (slots_.empty()) return npos;
        const std::size_t hash = hash_of(key);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.position == npos) return npos;
            if (slot.hash == hash && same_text(targets[slot.position].matricule, key))
                return slot.position;
        }
    }

    // `key` is not in the index yet.
    void insert(std::string_view key, std::size_t position) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place({hash_of(key), position});
        ++count_;
    }

private:
    // FNV-1a: matricules are short.
    static std::size_t hash_of(std::string_view key) {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }

    struct Slot {
        std::size_t hash = 0;
        std::size_t position = npos;  // npos: free
    };

    void place(const Slot& slot) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot.hash & mask;
        while (slots_[i].position != npos) i = (i + 1) & mask;
        slots_[i] = slot;
    }

    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(slots_.size() * 2, 1024));
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.position != npos) place(slot);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// Everything one run builds before it becomes the ScanResult.
struct Run {
    explicit Run(const ProgressSink& progress) : sink(progress) {}

    const ProgressSink& sink;
    ScanFailure* failure = nullptr;  // the caller's, when it wants to know
    std::vector<std::string> warnings;
    std::optional<ScanCompany> company;
    // Contributory item codes: item k (1-based among live RUBRIQUEX records)
    // is code "k" padded to three digits. Amount lines carry three-digit codes,
    // so items from 1000 on can never match and need no room here.
    std::bitset<1000> contributory;
    StringMap<std::string> labels;  // VALEURS FNC code → function label
    // Employees in the order their matricules were first met (PERS0, then
    // PAIES-only ones); a PERS0 matricule met again overwrites its employee in
    // place, keeping the first position.
    std::vector<Building> employees;
    std::vector<SlipTarget> targets;  // one per employee, same positions
    MatriculeIndex index;
    std::uint64_t pay_records_read = 0;
    std::uint64_t unreadable_periods = 0;
    std::vector<std::string> alerts;
    // Every file read, with its state when it was opened: the reading holds
    // only if none of them has changed by its end.
    std::vector<std::pair<std::string, platform::FileStamp>> files;
    std::string changing;     // a file seen changing during the reading
    std::string reading_note;  // after each detail, on a reading done again

    // The position of a new employee, added at the end.
    std::size_t add_employee(std::string_view matricule) {
        const std::size_t at = employees.size();
        employees.emplace_back();
        targets.emplace_back().matricule = matricule;
        index.insert(matricule, at);
        return at;
    }

    void report(std::string stage, std::size_t done, std::size_t total, std::uint8_t percent,
                std::string detail) const {
        if (!sink) return;
        sink(ScanProgress{std::move(stage), std::move(detail) + reading_note, done, total, percent});
    }

    const std::string* label(std::string_view code) const {
        if (labels.empty()) return nullptr;
        const auto it = labels.find(code);
        return it == labels.end() ? nullptr : &it->second;
    }
};

// Percent of a loop stage: base + ⌊share × i / max(n, 1)⌋, never above base + share,
// even when the header announces fewer records than the table holds.
std::uint8_t loop_percent(unsigned base, unsigned share, std::uint64_t i, std::uint64_t n) {
    const std::uint64_t d = std::max<std::uint64_t>(n, 1);
    const std::uint64_t part = i >= d ? share : share * i / d;
    return static_cast<std::uint8_t>(base + part);
}

// ---- 3. DOSSIER, RUBRIQUEX, VALEURS and PERS0 stages -------------------------------

// Stops the scan on the table at `path`: notes which and why for the caller,
// and gives the reader's text.
std::unexpected<std::string> table_failed(Run& run, const std::string& path,
                                          const DbfFailure& why, std::string text) {
    if (run.failure != nullptr) *run.failure = ScanFailure{platform::file_name_of(path), why};
    return std::unexpected(std::move(text));
}

// Stops the scan on the memo file of a table whose texts it needs, when that
// file is there but could not be opened or read: its texts would read as
// empty (the slips' amounts as none), which is no result to give.
std::expected<void, std::string> memo_read(Run& run, const DbfReader& reader) {
    const auto failed = reader.memo_failure();
    if (!failed) return {};
    const DbfFailure why{failed->opening ? DbfFailure::Kind::Open : DbfFailure::Kind::Read,
                         failed->error};
    return table_failed(run, failed->path, why,
                        (failed->opening ? "Cannot open " : "Cannot read ") + failed->path + ": " +
                            platform::describe(failed->error));
}

// "1 bulletin", "2 bulletins".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
    return grouped_digits(n) + " " + std::string(n > 1 ? many : one);
}

constexpr std::string_view kCheckTheFolder = " : vérifiez le dossier avant de déclarer.";

// The table `name` of the folder as find_file finds it, or nothing. An entry
// by that name that is not a regular file (a folder, a device, a pipe, or a
// link to one) is there and cannot be read: that stops the scan, as a table
// that cannot be opened does.
std::expected<std::optional<std::string>, std::string> locate(Run& run, const std::string& folder,
                                                              std::string_view name) {
    const std::string wanted = upper_utf8(name);
    const auto entries = platform::entries_in(folder);
    if (!entries) return std::nullopt;
    const platform::FolderEntry* other = nullptr;
    for (const platform::FolderEntry& entry : *entries) {
        if (upper_utf8(entry.name) != wanted) continue;
        if (entry.regular) return platform::join_path(folder, entry.name);
        if (other == nullptr) other = &entry;
    }
    if (other == nullptr) return std::nullopt;
    const std::string path = platform::join_path(folder, other->name);
    const platform::FileError error{platform::FileError::Kind::NotRegular, 0};
    return table_failed(run, path, DbfFailure{DbfFailure::Kind::Open, error},
                        "Cannot open " + path + ": " + platform::describe(error));
}

// Opens the table at `path` and notes its state, and its memo file's, for the
// end of the reading. A table that another program is rewriting may read as
// cut or damaged: when it changed meanwhile, the reading is done again.
std::expected<DbfReader, std::string> open_table(Run& run, const std::string& path,
                                                 DbfFailure& why) {
    const auto before = platform::stamp_of(path);
    auto reader = DbfReader::open(path, &why);
    if (!reader) {
        if (platform::stamp_of(path) != before) run.changing = platform::file_name_of(path);
        return reader;
    }
    run.files.emplace_back(path, reader->stamp());
    if (const auto memo = reader->memo_stamp()) run.files.emplace_back(reader->memo_path(), *memo);
    return reader;
}

// A table holding fewer records than its header announces was cut short, or
// its header is damaged: what it holds is read, and the user told first.
// `one` and `many` name its records. An end-of-file byte or a few bytes of
// padding after the last record are what dBASE programs write: they say nothing.
void check_length(Run& run, const std::string& path, const DbfReader& reader,
                  std::string_view one, std::string_view many) {
    if (reader.records_in_file() >= reader.record_count()) return;
    const std::string table = platform::file_name_of(path);
    if (reader.record_length() != reader.fields_length()) {
        run.alerts.push_back(table + " est endommagé — son en-tête annonce des enregistrements de " +
                             counted(reader.record_length(), "octet", "octets") +
                             " pour des champs qui en font " + grouped_digits(reader.fields_length()) +
                             std::string(kCheckTheFolder));
        return;
    }
    const std::uint64_t held = reader.records_in_file();
    run.alerts.push_back(table + " annonce " + counted(reader.record_count(), one, many) +
                         " mais n'en contient " +
                         (held == 0 ? std::string("aucun") : "que " + grouped_digits(held)) +
                         " — fichier incomplet ou endommagé" + std::string(kCheckTheFolder));
}

std::expected<void, std::string> read_dossier(Run& run, const std::string& folder) {
    const auto path = locate(run, folder, "DOSSIER.DTA");
    if (!path) return std::unexpected(path.error());
    if (!*path) {
        run.warnings.emplace_back("DOSSIER.DTA introuvable — employeur à saisir.");
        return {};
    }
    DbfFailure why;
    auto reader = open_table(run, **path, why);
    if (!reader) return table_failed(run, **path, why, std::move(reader.error()));
    check_length(run, **path, *reader, "enregistrement", "enregistrements");
    auto record = reader->read_record();
    if (!record) return table_failed(run, **path, reader->failure(), std::move(record.error()));
    if (!*record) {
        run.warnings.emplace_back("DOSSIER.DTA vide.");
        return {};
    }
    const DbfRecord& r = **record;
    ScanCompany company;
    std::string number = ascii_digits(get_str(r, "DOSS_NSECU"));
    if (number.size() == 12) number.resize(10);
    company.employer_number = std::move(number);
    company.company_name = trimmed(get_str(r, "DOSS_NOM"));
    const std::string street = trimmed(get_str(r, "DOSS_RUE"));
    const std::string town = trimmed(get_str(r, "DOSS_VIL"));
    company.address = street;
    if (!town.empty()) company.address += (street.empty() ? "" : " ") + town;
    company.paying_centre = ascii_digits(get_str(r, "DOSS_SEC1"));
    run.company = std::move(company);
    return {};
}

std::expected<void, std::string> read_rubriques(Run& run, const std::string& folder) {
    const auto path = locate(run, folder, "RUBRIQUEX.DTA");
    if (!path) return std::unexpected(path.error());
    if (!*path) {
        run.warnings.emplace_back("RUBRIQUEX.DTA introuvable — cotisable lu via R500 uniquement.");
        return {};
    }
    DbfFailure why;
    auto reader = open_table(run, **path, why);
    if (!reader) return table_failed(run, **path, why, std::move(reader.error()));
    check_length(run, **path, *reader, "rubrique", "rubriques");
    DbfRecord r;
    for (std::size_t k = 1;; ++k) {
        auto read = reader->read_record_into(r);
        if (!read) return table_failed(run, **path, reader->failure(), std::move(read.error()));
        if (!*read) break;
        if (k < run.contributory.size() && get_bool(r, "IS_SECU_S")) run.contributory.set(k);
    }
    return {};
}

void read_valeurs(Run& run, const std::string& folder) {
    const auto path = find_file(folder, "VALEURS.DTA");
    if (!path) return;
    DbfFailure why;
    auto reader = open_table(run, *path, why);
    if (!reader) return;
    DbfRecord r;
    for (;;) {
        auto read = reader->read_record_into(r);
        if (!read || !*read) return;
        if (trim_ws(get_str(r, "TABLE")) != "FNC") continue;
        std::string code = trimmed(get_str(r, "CODE"));
        std::string label = trimmed(get_str(r, "LIBELLE"));
        if (!code.empty() && !label.empty())
            run.labels.insert_or_assign(std::move(code), std::move(label));
    }
}

constexpr std::string_view kPers0Fields[] = {
    "MATRICULE", "N_SECU_SLE", "SECT1",      "FONCTION",   "FONC",       "EMPLOI",  "POSTE",
    "NOM",       "PRENOM",     "NAISS_DATE", "DTE_ENTREE", "DTE_SORTIE", "NO_CNAS",
};

struct Pers0Columns {
    Column matricule, nas, sect1, fonction, fonc, emploi, poste, last_name, first_name, birth, hire,
        exit, no_cnas;
    explicit Pers0Columns(const std::vector<DbfField>& f)
        : matricule(f, kPers0Fields[0]),
          nas(f, kPers0Fields[1]),
          sect1(f, kPers0Fields[2]),
          fonction(f, kPers0Fields[3]),
          fonc(f, kPers0Fields[4]),
          emploi(f, kPers0Fields[5]),
          poste(f, kPers0Fields[6]),
          last_name(f, kPers0Fields[7]),
          first_name(f, kPers0Fields[8]),
          birth(f, kPers0Fields[9]),
          hire(f, kPers0Fields[10]),
          exit(f, kPers0Fields[11]),
          no_cnas(f, kPers0Fields[12]) {}
};

std::string resolve_function(const Run& run, const Pers0Columns& col, const DbfRecord& r) {
    std::string scratch;
    if (const auto* label = run.label(trim_ws(col.sect1.text(r, scratch)))) return *label;
    for (const Column* field : {&col.fonction, &col.fonc, &col.emploi, &col.poste}) {
        const std::string_view text = trim_ws(field->text(r, scratch));
        if (text.empty()) continue;
        if (const auto* label = run.label(text)) return *label;
        if (text.size() >= 3) return std::string(text);
    }
    return {};
}

std::expected<void, std::string> read_pers0(Run& run, const std::string& folder) {
    const auto found = locate(run, folder, "PERS0.DTA");
    if (!found) return std::unexpected(found.error());
    if (!*found)
        return std::unexpected(std::string(
            "PERS0.DTA introuvable — ce dossier ne ressemble pas à un dossier PCPAIE."));
    const std::string& path = **found;
    DbfFailure why;
    auto reader = open_table(run, path, why);
    if (!reader) return table_failed(run, path, why, std::move(reader.error()));
    check_length(run, path, *reader, "fiche salarié", "fiches salariés");
    const Pers0Columns col(reader->fields());
    reader->skip_fields(fields_besides(reader->fields(), kPers0Fields));
    const std::uint64_t n = reader->record_count();
    // Room for the employees the header announces, within reason: the count
    // is only a hint.
    const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(n, 1 << 16));
    run.employees.reserve(expected);
    run.targets.reserve(expected);
    DbfRecord r;
    std::string scratch;
    for (std::uint64_t i = 1;; ++i) {
        auto read = reader->read_record_into(r);
        if (!read) return table_failed(run, path, reader->failure(), std::move(read.error()));
        if (!*read) break;
        // Each view is used before the next one may overwrite `scratch`.
        EmployeeScan e;
        e.matricule = trim_ws(col.matricule.text(r, scratch));
        if (e.matricule.empty()) continue;
        auto [nas, shortened] = normalize_nas(col.nas.text(r, scratch));
        e.last_name = trim_ws(col.last_name.text(r, scratch));
        e.first_name = trim_ws(col.first_name.text(r, scratch));
        e.nas = std::move(nas);
        e.birth_date = iso_date(col.birth.text(r, scratch));
        e.hire_date = iso_date(col.hire.text(r, scratch));
        e.exit_date = iso_date(col.exit.text(r, scratch));
        e.function = resolve_function(run, col, r);
        e.no_cnas = col.no_cnas.flag(r);
        e.nas_shortened = shortened;
        std::size_t at = run.index.find(e.matricule, run.targets);
        if (at == MatriculeIndex::npos) at = run.add_employee(e.matricule);
        run.targets[at].needs_identity = e.nas.empty() || e.function.empty();
        run.employees[at] = Building{std::move(e), {}};
        if (i % 100 == 0 || i == n)
            run.report("salaries", i, n, loop_percent(12, 16, i, n),
                       std::to_string(i) + " / " + std::to_string(n) + " salariés chargés");
    }
    return {};
}

// ---- 4. PAIES stage -----------------------------------------------------------

struct Period {
    std::uint32_t year = 0;
    unsigned month = 0;
    bool has_letter = false;  // MOIS holds an ASCII letter: the slip counts no month
};

// "+"? digits, value at most `max`.
std::optional<std::uint32_t> read_unsigned(std::string_view text, std::uint32_t max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > max) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<Period> in_range(std::uint32_t year, unsigned month, bool has_letter) {
    if (month < 1 || month > 12 || year < 1900 || year > 2100) return std::nullopt;
    return Period{year, month, has_letter};
}

// MOIS as MMAAAA, AAAA-MM or MM-AAAA, trailing letters ignored.
[[gnu::noinline]] std::optional<Period> read_other_period(std::string_view mois) {
    if (mois.empty()) return std::nullopt;
    std::string_view core = mois;
    while (!core.empty() && is_ascii_letter(core.back())) core.remove_suffix(1);
    std::optional<std::uint32_t> year, month;
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        const std::string_view left = trim_ws(core.substr(0, dash));
        const std::string_view right = trim_ws(core.substr(dash + 1));
        if (left.size() == 4) {
            year = read_unsigned(left, std::numeric_limits<std::uint32_t>::max());
            month = read_unsigned(right, 255);
        } else if (right.size() == 4) {
            year = read_unsigned(right, std::numeric_limits<std::uint32_t>::max());
            month = read_unsigned(left, 255);
        }
    } else if (core.size() == 6 && std::all_of(core.begin(), core.end(), is_digit)) {
        month = read_unsigned(core.substr(0, 2), 255);
        year = read_unsigned(core.substr(2), std::numeric_limits<std::uint32_t>::max());
    }
    if (!year || !month) return std::nullopt;
    return in_range(*year, *month, std::any_of(mois.begin(), mois.end(), is_ascii_letter));
}

// The period of a slip into `period`; false when MOIS is unreadable.
[[gnu::always_inline]] inline bool read_period(std::string_view mois, Period& period) {
    const auto digit = [&](std::size_t k) {
        return static_cast<unsigned char>(mois[k]) - unsigned{'0'};
    };
    if (mois.size() == 6) {  // the usual MMAAAA
        const unsigned m1 = digit(0), m2 = digit(1), y1 = digit(2), y2 = digit(3), y3 = digit(4),
                       y4 = digit(5);
        if (((m1 > 9) | (m2 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (y4 > 9)) == 0) {
            period = {y1 * 1000 + y2 * 100 + y3 * 10 + y4, m1 * 10 + m2, false};
            return period.month >= 1 && period.month <= 12 && period.year >= 1900 &&
                   period.year <= 2100;
        }
    }
    const auto other = read_other_period(mois);
    if (other) period = *other;
    return other.has_value();
}

// An amount line: "R", a three-digit item code, then the amount. Returns the
// code, or -1 for any other line. `line` is trimmed already.
[[gnu::always_inline]] inline int item_code(std::string_view line) {
    if (line.size() < 5 || line[0] != 'R' || !is_digit(line[1]) || !is_digit(line[2]) ||
        !is_digit(line[3]))
        return -1;
    return (line[1] - '0') * 100 + (line[2] - '0') * 10 + (line[3] - '0');
}

// The amount of an amount line; false when it does not parse.
[[gnu::always_inline]] inline bool line_amount(std::string_view line, double& amount) {
    std::string_view text = line.substr(4);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);  // the usual gap
    if (parse_plain_decimal(text, amount)) return true;
    const auto parsed = parse_number(trim_ws(text));
    if (parsed) amount = *parsed;
    return parsed.has_value();
}

// A line of MONTANTS trimmed; most end with the CR of a CR LF.
std::string_view trim_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return trim_ws(line);
}

// Where the last line feed of `text` is, npos when there is none: eight bytes
// at a time from the end, since a slip without R500 is searched whole.
[[gnu::always_inline]] inline std::size_t last_line_feed(std::string_view text) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kFeeds = 0x0A0A0A0A0A0A0A0AULL;
    std::size_t end = text.size();
    for (; end >= 8; end -= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + end - 8, 8);
        const std::uint64_t x = word ^ kFeeds;  // line feeds become zero bytes
        // The top bit of each zero byte, and of no other (no carry crosses bytes).
        const std::uint64_t zeros = ~(((x & kLow7) + kLow7) | x | kLow7);
        if (zeros != 0)  // the last one in the text is the word's highest (little-endian)
            return end - 8 + (63 - static_cast<std::size_t>(std::countl_zero(zeros))) / 8;
    }
    while (end > 0)
        if (text[--end] == '\n') return end;
    return std::string_view::npos;
}

// The slip's contributory salary in DA: its last readable R500 amount, else
// the sum of its contributory items in line order, else 0. The last R500 line
// is looked for from the end, so that the usual slip parses a single amount;
// the items met on the way are kept, to be added up in line order when no
// R500 comes (the lines are read again only for a slip of very many items).
// Lines are cut at line feeds and trimmed (which also drops a CR before a LF).
double slip_salary(std::string_view montants, const std::bitset<1000>& contributory) {
    double kept[32];
    std::size_t kept_count = 0;
    bool all_kept = true;
    for (std::string_view rest = montants; !rest.empty();) {
        const std::size_t nl = last_line_feed(rest);
        const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
        const std::string_view line = trim_line(rest.substr(start));
        rest = rest.substr(0, nl == std::string_view::npos ? 0 : nl);
        const int code = item_code(line);
        if (code < 0) continue;
        if (double amount; code == 500 && line_amount(line, amount)) return amount;
        if (code == 500 || !contributory.test(static_cast<std::size_t>(code))) continue;
        if (double amount; line_amount(line, amount)) {
            if (kept_count < std::size(kept))
                kept[kept_count++] = amount;
            else
                all_kept = false;
        }
    }
    if (all_kept) {
        double items = 0;
        while (kept_count > 0) items += kept[--kept_count];  // from the first line on
        return items;
    }
    double items = 0;
    for (std::string_view rest = montants; !rest.empty();) {
        const auto nl = rest.find('\n');
        const std::string_view line = trim_line(rest.substr(0, nl));
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        const int code = item_code(line);
        if (code < 0 || code == 500 || !contributory.test(static_cast<std::size_t>(code))) continue;
        if (double amount; line_amount(line, amount)) items += amount;
    }
    return items;
}

// round(amount × 100), half away from zero, saturated to 64 bits; NaN gives 0.
std::int64_t to_cents(double amount) {
    const double x = amount * 100.0;
    if (std::isnan(x)) return 0;
    if (std::fabs(x) < 4503599627370496.0) {
        // Below 2^52: the conversion truncates exactly, and so does the difference.
        const auto whole = static_cast<std::int64_t>(x);
        const double rest = x - static_cast<double>(whole);
        return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
    }
    // From 2^52 on every double is a whole number.
    constexpr double two63 = 9223372036854775808.0;
    if (x >= two63) return std::numeric_limits<std::int64_t>::max();
    if (x <= -two63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// The fields of a slip are never decoded into its record: the period, the
// matricule and the amounts are read from every slip as they stand, the
// identity fields only from the slips that complete an employee, and the rest
// (gross and net pay, days …) never.

struct PaiesColumns {
    Column mois, matricule, montants, nas, last_name, first_name, sect1;
    explicit PaiesColumns(const std::vector<DbfField>& f)
        : mois(f, "MOIS"),
          matricule(f, "MATRICULE"),
          montants(f, "MONTANTS"),
          nas(f, "N_SECU_SLE"),
          last_name(f, "NOM"),
          first_name(f, "PRENOM"),
          sect1(f, "SECT1") {}
};

void note_identity(const Run& run, SlipIdentity& side, const PaiesColumns& col,
                   const DbfReader& r) {
    std::string scratch;
    if (side.nas.empty()) {
        auto [nas, shortened] = normalize_nas(col.nas.text(r, scratch));
        if (!nas.empty()) {
            side.nas = std::move(nas);
            side.nas_shortened = shortened;
        }
    }
    if (side.last_name.empty()) side.last_name = trim_ws(col.last_name.text(r, scratch));
    if (side.first_name.empty()) side.first_name = trim_ws(col.first_name.text(r, scratch));
    if (side.function.empty())
        if (const auto* label = run.label(trim_ws(col.sect1.text(r, scratch))))
            side.function = *label;
}

// Employees whose slips were never consulted have an empty side record, which
// changes nothing here.
void complete_employees(Run& run) {
    for (std::size_t at = 0; at < run.employees.size(); ++at) {
        if (!run.targets[at].needs_identity) continue;
        EmployeeScan& e = run.employees[at].employee;
        SlipIdentity& side = run.employees[at].side;
        if (e.nas.empty()) {
            e.nas = std::move(side.nas);
            e.nas_shortened = side.nas_shortened;
        }
        if (e.last_name.empty()) e.last_name = std::move(side.last_name);
        if (e.first_name.empty()) e.first_name = std::move(side.first_name);
        if (e.function.empty() && !side.function.empty()) e.function = std::move(side.function);
    }
}

// The stop of a scan whose slips point into a memo file that is not there:
// their amounts would all read as none, a year of zero salaries.
std::unexpected<std::string> memo_missing(const std::string& table, const MemoAbsence& absence) {
    const std::string memo = platform::file_name_of(absence.path);
    const std::string what = absence.not_regular ? memo + " n'est pas un fichier ordinaire"
                                                 : memo + " introuvable";
    return std::unexpected(what + " — les montants des bulletins de " + table +
                           " y sont écrits : copiez " + memo + " avec " + table +
                           " dans le dossier, puis réessayez.");
}

// Slips whose amounts were cut at the memo text bound are named one by one up
// to this many, then counted.
constexpr std::uint64_t kCutSlipsNamed = 20;

std::expected<void, std::string> read_paies(Run& run, const std::string& folder) {
    run.report("paies", 0, 1, 30, "Traitement des salaires et cotisations");
    const auto found = locate(run, folder, "PAIES.DTA");
    if (!found) return std::unexpected(found.error());
    if (!*found) {
        run.warnings.emplace_back("PAIES.DTA introuvable — aucun salaire importé.");
        return {};
    }
    const std::string& path = **found;
    const std::string table = platform::file_name_of(path);
    DbfFailure why;
    auto reader = open_table(run, path, why);
    if (!reader) return table_failed(run, path, why, std::move(reader.error()));
    if (auto memo = memo_read(run, *reader); !memo) return memo;
    check_length(run, path, *reader, "bulletin", "bulletins");
    // Progress counts the records looked at, live or deleted, read or not.
    const std::uint64_t n = std::max<std::uint64_t>(reader->record_count(), reader->records_in_file());
    const auto report_seen = [&run, n](std::uint64_t seen) {
        run.report("paies", seen, n, loop_percent(30, 65, seen, n),
                   std::to_string(seen) + " / " + std::to_string(n) + " bulletins traités");
    };
    reader->report_every(500, report_seen);
    const PaiesColumns col(reader->fields());
    reader->skip_fields(fields_besides(reader->fields(), {}));  // all of them
    std::string s_mois, s_matricule, s_montants;
    DbfRecord r;
    std::size_t next_guess = 0;
    std::uint64_t slips_cut = 0;
    for (;;) {
        auto read = reader->read_record_into(r);
        if (!read) return table_failed(run, path, reader->failure(), std::move(read.error()));
        if (!*read) break;
        ++run.pay_records_read;

        const std::string_view mois = trim_ws(col.mois.text(*reader, s_mois));
        Period period;
        if (!read_period(mois, period)) {
            ++run.unreadable_periods;
            continue;
        }
        const std::string_view matricule = trim_ws(col.matricule.text(*reader, s_matricule));
        if (matricule.empty()) continue;

        // PCPAIE writes a month's slips in the order of its employees: the
        // employee after the previous slip's is the likely one.
        std::size_t at = next_guess < run.targets.size() &&
                                 same_text(run.targets[next_guess].matricule, matricule)
                             ? next_guess
                             : run.index.find(matricule, run.targets);
        if (at == MatriculeIndex::npos) {  // a matricule that PERS0 lacks
            at = run.add_employee(matricule);
            Building& added = run.employees[at];
            added.employee.matricule = matricule;
            added.employee.paies_only = true;
        }
        if (run.targets[at].needs_identity)
            note_identity(run, run.employees[at].side, col, *reader);
        const std::uint64_t cut_before = reader->memo_texts_cut();
        const double salary = slip_salary(col.montants.text(*reader, s_montants), run.contributory);
        if (reader->memo_texts_cut() != cut_before) {
            if (++slips_cut <= kCutSlipsNamed)
                run.alerts.push_back(table + ", bulletin n° " + grouped_digits(reader->records_seen()) +
                                     " (matricule " + std::string(matricule) + ", période " +
                                     std::string(mois) + ") : montants de plus de 1 Mio, lus "
                                     "jusqu'à 1 Mio — " + platform::file_name_of(reader->memo_path()) +
                                     " semble endommagé" + std::string(kCheckTheFolder));
            report_seen(reader->records_seen());  // such a text takes a while to read
        }
        if (reader->memo_pointers_unmet() != 0) return memo_missing(table, *reader->memo_absence());
        next_guess = at + 1;
        SlipTarget& t = run.targets[at];
        if (t.year != period.year) {
            if (t.year_entry != nullptr) *t.year_entry = t.quarters;
            t.year_entry = &run.employees[at].employee.years[period.year];
            t.year = period.year;
            t.quarters = *t.year_entry;
        }
        QuarterAgg& q = t.quarters[(period.month - 1) / 3];
        q.salary_cents = saturating_add(q.salary_cents, to_cents(salary));
        if (!period.has_letter && q.months < 255) ++q.months;
    }
    if (reader->records_seen() % 500 != 0) report_seen(reader->records_seen());
    if (auto memo = memo_read(run, *reader); !memo) return memo;
    if (slips_cut > kCutSlipsNamed)
        run.alerts.push_back("… et " + counted(slips_cut - kCutSlipsNamed, "autre bulletin", "autres bulletins") +
                             " de " + table + " aux montants coupés à 1 Mio.");
    // A slip that points past the end of the memo file as it was opened has
    // its text written after that: the reading is done again when the folder
    // changed meanwhile (see scan_pcpaie_folder); in a folder that stays as it
    // is, the pointer is damaged and the slip's amount is missing.
    if (const std::uint64_t past = reader->memo_pointers_past_end(); past != 0) {
        const std::string memo = reader->has_memo() ? platform::file_name_of(reader->memo_path())
                                                    : std::string("son fichier mémo");
        run.alerts.push_back(table + " : " + counted(past, "bulletin renvoie", "bulletins renvoient") +
                             " au-delà de la fin de " + memo + " — montant(s) manquant(s)" +
                             std::string(kCheckTheFolder));
    }
    for (const SlipTarget& t : run.targets)
        if (t.year_entry != nullptr) *t.year_entry = t.quarters;
    complete_employees(run);
    return {};
}

// ---- 5. Consolidation and summary lines ------------------------------------------

ScanResult consolidate(Run& run) {
    run.report("consolidation", 0, 1, 96, "Regroupement par année et trimestre");
    ScanResult result;
    result.pay_records_read = run.pay_records_read;
    result.unreadable_periods = run.unreadable_periods;
    result.company = std::move(run.company);

    result.employees.reserve(run.employees.size());
    for (auto& b : run.employees) result.employees.push_back(std::move(b.employee));
    // PCPAIE numbers its employees in order: most folders need no moving at all.
    const auto by_matricule = [](const EmployeeScan& a, const EmployeeScan& b) {
        return a.matricule < b.matricule;
    };
    if (!std::is_sorted(result.employees.begin(), result.employees.end(), by_matricule))
        std::stable_sort(result.employees.begin(), result.employees.end(), by_matricule);

    for (const auto& e : result.employees)
        for (const auto& entry : e.years) result.years.push_back(entry.first);
    std::sort(result.years.begin(), result.years.end(), std::greater<>());
    result.years.erase(std::unique(result.years.begin(), result.years.end()), result.years.end());

    std::uint64_t odd_nas = 0, paies_only = 0, shortened = 0, no_cnas = 0;
    for (const auto& e : result.employees) {
        odd_nas += e.nas.size() != 10 && e.nas.size() != 12;
        paies_only += e.paies_only;
        shortened += e.nas_shortened;
        no_cnas += e.no_cnas;
    }
    const std::pair<std::uint64_t, const char*> summary[] = {
        {run.unreadable_periods,
         " enregistrement(s) PAIES à période illisible ignoré(s) (TOT-PAIE inclus)."},
        {odd_nas, " salarié(s) avec N° SS absent ou non standard (à compléter dans le tableau)."},
        {paies_only,
         " matricule(s) présent(s) dans PAIES mais absent(s) de PERS0 — fiche(s) à compléter."},
        {shortened,
         " N° SS à plus de 12 chiffres raccourci(s) automatiquement (clé CNAS vérifiée)."},
        {no_cnas, " salarié(s) marqué(s) non affilié(s) (NO_CNAS) — exclus par défaut."},
    };
    run.warnings.reserve(run.warnings.size() + std::size(summary));
    for (const auto& [count, text] : summary)
        if (count != 0) run.warnings.push_back(std::to_string(count) + text);
    result.warnings = std::move(run.warnings);
    result.alerts = std::move(run.alerts);
    return result;
}

}  // namespace

// ---- 6. find_file, normalize_nas, iso_date -------------------------------------

std::optional<std::string> find_file(const std::string& folder, std::string_view name) {
    const std::string wanted = upper_utf8(name);
    const auto names = platform::regular_files_in(folder);
    if (!names) return std::nullopt;
    for (const std::string& entry : *names)
        if (upper_utf8(entry) == wanted) return platform::join_path(folder, entry);
    return std::nullopt;
}

NormalizedNas normalize_nas(std::string_view raw) {
    std::string d = ascii_digits(raw);
    if (d.size() >= 13) {
        unsigned s = 0;
        for (std::size_t k = 0; k < 10; ++k)
            s += static_cast<unsigned>(d[k] - '0') * (k % 2 == 0 ? 2 : 1);
        const unsigned given = static_cast<unsigned>((d[10] - '0') * 10 + (d[11] - '0'));
        if (s <= 98 && given == 99 - s) {
            d.resize(12);
            return {std::move(d), true};
        }
    }
    return {std::move(d), false};
}

std::string iso_date(std::string_view raw) {
    const std::string_view t = trim_ws(raw);
    if (t.size() == 8 && std::all_of(t.begin(), t.end(), is_digit)) {
        std::string out;
        out.reserve(10);
        out.append(t.substr(0, 4))
            .append("-")
            .append(t.substr(4, 2))
            .append("-")
            .append(t.substr(6, 2));
        return out;
    }
    return std::string(t);
}

// ---- 7. scan_pcpaie_folder ---------------------------------------------------------

namespace {

// One reading of the folder, from the first report to the result.
std::expected<ScanResult, std::string> read_folder(Run& run, const std::string& folder) {
    run.report("dossier", 0, 1, 2, "Recherche de DOSSIER.DTA");
    if (auto ok = read_dossier(run, folder); !ok) return std::unexpected(ok.error());
    run.report("rubriques", 1, 1, 8, "Analyse des cotisations sécurité sociale");
    if (auto ok = read_rubriques(run, folder); !ok) return std::unexpected(ok.error());
    read_valeurs(run, folder);
    run.report("salaries", 0, 1, 12, "Lecture des fiches salariés");
    if (auto ok = read_pers0(run, folder); !ok) return std::unexpected(ok.error());
    if (auto ok = read_paies(run, folder); !ok) return std::unexpected(ok.error());
    return consolidate(run);
}

// The first file of the reading that is no longer as it was when opened.
std::optional<std::string> changed_file(const Run& run) {
    if (!run.changing.empty()) return run.changing;
    for (const auto& [path, stamp] : run.files)
        if (platform::stamp_of(path) != stamp) return platform::file_name_of(path);
    return std::nullopt;
}

}  // namespace

std::expected<ScanResult, std::string> scan_pcpaie_folder(std::string folder,
                                                          const ProgressSink& progress,
                                                          ScanFailure* failure) {
    // A folder that cannot be listed shows no table at all: say why.
    if (const auto why = platform::listing_failure(folder))
        return std::unexpected("le dossier ne peut pas être lu — " + platform::describe_fr(*why) + ".");
    std::string changing;
    for (int reading = 1; reading <= kScanReadings; ++reading) {
        Run run{progress};
        ScanFailure stop;
        run.failure = &stop;
        if (reading > 1) {
            const std::string note = " — nouvelle lecture (" + std::to_string(reading) + "/" +
                                     std::to_string(kScanReadings) + ")";
            run.report("relecture", static_cast<std::size_t>(reading), kScanReadings, 0,
                       "Le dossier a changé pendant la lecture" + note);
            run.reading_note = note;
        }
        auto result = read_folder(run, folder);
        if (const auto changed = changed_file(run)) {
            changing = *changed;
            continue;
        }
        if (!result && failure != nullptr && !stop.table.empty()) *failure = std::move(stop);
        if (result) {
            run.reading_note.clear();
            run.report("termine", 1, 1, 100, "Prêt pour la vérification");
        }
        return result;
    }
    return std::unexpected(changing + " change pendant la lecture — PCPAIE est en train de "
                           "l'écrire. Fermez PCPAIE puis réessayez.");
}

std::string scan_failure_fr(const ScanFailure& failure) {
    const std::string& table = failure.table;
    const std::string reason =
        failure.why.system ? platform::describe_fr(*failure.why.system) : std::string();
    // A table the payroll program holds is read once it lets go of it.
    const char* what_to_do = failure.why.system && platform::is_in_use(*failure.why.system)
                                 ? " Fermez PCPAIE puis r\u00E9essayez."
                                 : "";
    // A table caught while the payroll program rewrites it reads as cut short.
    constexpr const char* kMaybeBeingWritten =
        " Si PCPAIE est ouvert, il est peut-\u00EAtre en train de l'\u00E9crire : fermez PCPAIE "
        "puis r\u00E9essayez.";
    switch (failure.why.kind) {
        case DbfFailure::Kind::Open:
            return table + " ne peut pas \u00EAtre ouvert \u2014 " + reason + "." + what_to_do;
        case DbfFailure::Kind::Truncated:
            return table +
                   " est tronqu\u00E9 \u2014 le fichier s'arr\u00EAte avant la fin de son "
                   "en-t\u00EAte." +
                   kMaybeBeingWritten;
        case DbfFailure::Kind::Damaged:
            return table +
                   " est endommag\u00E9 \u2014 son en-t\u00EAte n'est pas celui d'une table dBASE "
                   "lisible.";
        case DbfFailure::Kind::Read:
            break;
    }
    if (reason.empty()) return table + " n'a pas pu \u00EAtre lu.";
    return table + " n'a pas pu \u00EAtre lu \u2014 " + reason + "." + what_to_do;
}

std::expected<ScanResult, std::string> scan_folder_fr(std::string folder,
                                                      const ProgressSink& sink) {
    ScanFailure failure;
    auto scanned = scan_pcpaie_folder(std::move(folder), sink, &failure);
    if (!scanned && !failure.table.empty()) return std::unexpected(scan_failure_fr(failure));
    return scanned;
}

}  // namespace salvane
