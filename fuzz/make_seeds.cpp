// Writes the seed corpora of the fuzz targets into OUT/dbf, OUT/scan,
// OUT/rules and OUT/window, from small sample folders, tables of the test writer, hand-made
// damaged headers and, when a folder of real-world tables is given, those
// tables cut to a few kilobytes. The same arguments always give the same files.
//
//   build/fuzz/make_seeds fuzz/corpus [/work/shared/realworld-dbf]
//
// Sections: helpers · dbf seeds · scan seeds · rules seeds · window seeds · main.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "dbf_writer.hpp"
#include "fuzz_support.hpp"
#include "pcpaie.hpp"
#include "rules_input.hpp"
#include "sample_folder.hpp"
#include "temp_dir.hpp"
#include "window_input.hpp"

namespace salvane::fuzz {
namespace {

namespace fs = std::filesystem;
using testing::FieldSpec;
using testing::TableRow;
using namespace std::string_literals;

// ---- helpers --------------------------------------------------------------------

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "make_seeds: %s\n", what.c_str());
    std::exit(1);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A table whose file is absent reads as no bytes.
std::string read_if_present(const fs::path& path) {
    return fs::exists(path) ? read_file(path) : std::string();
}

class Corpus {
public:
    explicit Corpus(fs::path root) : root_(std::move(root)) {}

    void put(std::string_view target, std::string_view name, std::string_view bytes) const {
        const fs::path dir = root_ / target;
        fs::create_directories(dir);
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) die("cannot write " + (dir / name).string());
    }

private:
    fs::path root_;
};

// A flags byte, then the parts joined by kNext.
std::string input(std::uint8_t flags, const std::vector<std::string_view>& parts) {
    std::string bytes(1, static_cast<char>(flags));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].find(kNext) != std::string_view::npos) die("a seed part holds the separator");
        if (i > 0) bytes += kNext;
        bytes += parts[i];
    }
    return bytes;
}

std::size_t u16_at(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// The header and the first `records` records of a table (its header count left as it was).
std::string first_records(std::string table, std::size_t records) {
    if (table.size() < 12) return table;
    const std::size_t end = u16_at(table, 8) + records * u16_at(table, 10);
    if (end < table.size()) table.resize(end);
    return table;
}

// The memo blocks the first records of a table written by the test writer use.
std::string first_blocks(std::string memo, std::size_t blocks) {
    if (memo.size() > (blocks + 1) * 512) memo.resize((blocks + 1) * 512);
    return memo;
}

std::string cut(std::string bytes, std::size_t size) {
    if (bytes.size() > size) bytes.resize(size);
    return bytes;
}

void check(const std::expected<void, std::string>& ok) {
    if (!ok) die(ok.error());
}

// ---- dbf seeds ------------------------------------------------------------------

// Flags of the dbf target: 1 memo, 2 memo named .dbt, 4 skipped fields
// decoded every other record, bits 3–6 the fields skipped, 128 records
// repeated past the reader's buffer.
constexpr std::uint8_t kMemo = 1, kLowerMemo = 2, kSometimes = 4, kPastBuffer = 128;
constexpr std::uint8_t skip(unsigned mask) { return static_cast<std::uint8_t>((mask & 0xF) << 3); }

// Every field type and the values the reader treats apart.
void write_every_type_table(const std::string& path) {
    const std::vector<FieldSpec> fields = {{"NAME", 'C', 14}, {"AMOUNT", 'N', 12, 2},
                                           {"DAY", 'D', 8},   {"FLAG", 'L', 1},
                                           {"NOTE", 'M', 10}, {"marked", 'C', 16}};
    const std::string long_memo(700, 'x');
    auto writer = testing::DbfWriter::create(path, fields);
    if (!writer) die(writer.error());
    const std::vector<TableRow> rows = {
        {{testing::to_cp1252("Béjaïa"), "1234.50", "20240131", "T", "R001 1000.00\r\nR500 1500.00",
          "\xEF\xBB\xBF caf\xC3\xA9 "}},
        {{"old", "1", "20240101", "F", "gone"}, true},
        {{"", "", "", "", "", ""}},
        {{"\x80\x9F\xA0", "-0", "2024-02-30", "Y", "\xC7\xE1\xD3\x1A after the end",
          "\xFF\xFEh\0i\0"s}},
        {{"1e5", " 1e5", "00000000", "n", long_memo, "\xFE\xFF\xD8\x00"}},
        {{"nan", "nan", "  ", "?", "  ", "\0\0\0"s}},
        {{"+12", "-inf", "19991231", " ", "\n", ".5"}},
    };
    for (const TableRow& row : rows) writer->add(row.values, row.deleted);
    check(writer->finish(3));
}

// A header of `header_length` with raw descriptors, then `body`.
std::string raw_table(std::uint16_t header_length, std::uint16_t record_length,
                      const std::vector<std::pair<std::string, std::uint8_t>>& fields,
                      std::string_view body) {
    std::string bytes(32, '\0');
    bytes[0] = 0x03;
    bytes[4] = 2;
    bytes[8] = static_cast<char>(header_length & 0xFF);
    bytes[9] = static_cast<char>(header_length >> 8);
    bytes[10] = static_cast<char>(record_length & 0xFF);
    bytes[11] = static_cast<char>(record_length >> 8);
    for (const auto& [name, length] : fields) {
        std::string d(32, '\0');
        d.replace(0, std::min<std::size_t>(name.size(), 11), name.substr(0, 11));
        d[11] = 'C';
        d[16] = static_cast<char>(length);
        bytes += d;
    }
    bytes += '\x0D';
    if (bytes.size() < header_length) bytes.resize(header_length, '\0');
    bytes += body;
    return bytes;
}

void dbf_seeds(const Corpus& corpus, const fs::path& sample, const fs::path& realworld) {
    testing::TempDir dir;
    const std::string table = dir.file("EVERY.DTA");
    write_every_type_table(table);
    const std::string every = read_file(table);
    const std::string every_memo = read_file(dir.file("EVERY.DBT"));
    corpus.put("dbf", "every-type", input(kMemo | skip(0b0101), {every, every_memo}));
    corpus.put("dbf", "every-type-dbt-sometimes",
               input(kMemo | kLowerMemo | kSometimes | skip(0b1010), {every, every_memo}));
    corpus.put("dbf", "every-type-without-memo", input(skip(0b1111), {every}));
    corpus.put("dbf", "every-type-past-the-buffer", input(kPastBuffer | skip(0b0010), {every}));
    // Texts past the memo reader's bound: 2 MiB of filler where block 1's text starts.
    corpus.put("dbf", "every-type-memo-texts-past-1-mib",
               input(kMemo | skip(0b0100),
                     {every, every_memo.substr(0, 514), every_memo.substr(514)}));
    corpus.put("dbf", "every-type-pointers-past-memo-end",
               input(kMemo | kSometimes | skip(0b1000), {every, every_memo.substr(0, 600)}));

    corpus.put("dbf", "header-below-33", input(0, {raw_table(32, 5, {}, "")}));
    corpus.put("dbf", "record-length-0", input(0, {raw_table(65, 0, {{"A", 4}}, " abcd")}));
    corpus.put("dbf", "fields-past-record",
               input(0, {raw_table(97, 6, {{"A", 4}, {"B", 4}}, " abcdefgh")}));
    corpus.put("dbf", "descriptors-cut",
               input(0, {raw_table(97, 5, {{"A", 4}}, "").substr(0, 50)}));
    corpus.put("dbf", "name-without-nul",
               input(0, {raw_table(66, 4, {{"ABCDEFGHIJK", 3}}, std::string(" xyz*abc xy", 11))}));

    // The sample folder's tables, the slips cut to their first records.
    const std::string paies = first_records(read_file(sample / "PAIES.DTA"), 12);
    const std::string paies_memo = first_blocks(read_file(sample / "PAIES.DBT"), 12);
    corpus.put("dbf", "sample-paies", input(kMemo | skip(0b1010), {paies, paies_memo}));
    corpus.put("dbf", "sample-paies-past-the-buffer", input(kPastBuffer | kSometimes, {paies}));
    for (const char* name : {"PERS0", "DOSSIER", "RUBRIQUEX", "VALEURS"})
        corpus.put("dbf", std::string("sample-") + name,
                   input(skip(0b0110),
                         {first_records(read_file(sample / (std::string(name) + ".DTA")), 12)}));

    if (realworld.empty()) return;
    // Each folder holds one table and at most one memo file (.dbt or .fpt, any case).
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(realworld))
        if (entry.is_directory()) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        std::string table_bytes, memo_bytes;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::string ext = file.extension().string();
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ext == ".dbf") table_bytes = cut(read_file(file), 8192);
            if (ext == ".dbt" || ext == ".fpt") memo_bytes = cut(read_file(file), 8192);
        }
        if (table_bytes.empty()) continue;
        const std::string name = "realworld-" + folder.filename().string();
        if (memo_bytes.empty()) {
            corpus.put("dbf", name, input(skip(0b0001), {table_bytes}));
        } else {
            corpus.put("dbf", name, input(kMemo | skip(0b0100), {table_bytes, memo_bytes}));
        }
    }
}

// ---- scan seeds -----------------------------------------------------------------

// Flags of the scan target: 1 tables in lower case, 2 memo named PAIES.dbt,
// 4 NO_CNAS employees declared, 8 memo a named pipe, 16 folders for absent
// tables, 32 memo texts past 1 MiB. The parts, in order: PERS0, PAIES, its
// memo, DOSSIER, RUBRIQUEX, VALEURS.
struct Folder {
    std::string pers0, paies, memo, dossier, rubriques, valeurs;
};

Folder read_folder(const fs::path& dir, std::size_t slips) {
    return {read_file(dir / "PERS0.DTA"),
            first_records(read_file(dir / "PAIES.DTA"), slips),
            first_blocks(read_if_present(dir / "PAIES.DBT"), slips),
            read_if_present(dir / "DOSSIER.DTA"),
            read_if_present(dir / "RUBRIQUEX.DTA"),
            read_if_present(dir / "VALEURS.DTA")};
}

std::string scan_input(std::uint8_t flags, const Folder& f) {
    return input(flags, {f.pers0, f.paies, f.memo, f.dossier, f.rubriques, f.valeurs});
}

// A folder of a few records that takes the scan down its less usual paths:
// every period form, R500 and contributory items, slips of a matricule PERS0
// does not know, identity completed from the slips, a matricule met twice.
void write_small_folder(const testing::TempDir& dir) {
    check(testing::write_table(
        dir.file("DOSSIER.DTA"),
        {{"DOSS_NOM", 'C', 30},
         {"DOSS_RUE", 'C', 30},
         {"DOSS_VIL", 'C', 20},
         {"DOSS_NSECU", 'C', 20},
         {"DOSS_SEC1", 'C', 8}},
        {{{"GONE"}, true},
         {{testing::to_cp1252(" SARL Béjaïa "), "", "AKBOU", "06 1234-5678 42", "CP 0610"}}}));
    check(testing::write_table(
        dir.file("RUBRIQUEX.DTA"), {{"LIBELLE", 'C', 20}, {"IS_SECU_S", 'L', 1}},
        {{{"base", "T"}}, {{"panier", "F"}}, {{"gone", "T"}, true}, {{"prime", "Y"}}}));
    check(testing::write_table(
        dir.file("VALEURS.DTA"), {{"TABLE", 'C', 5}, {"CODE", 'C', 6}, {"LIBELLE", 'C', 30}},
        {{{"FNC", "01", "Comptable"}}, {{"FNC", "02", ""}}, {{"XYZ", "03", "Autre"}}}));
    check(testing::write_table(
        dir.file("PERS0.DTA"),
        {{"MATRICULE", 'C', 10},
         {"NOM", 'C', 20},
         {"PRENOM", 'C', 20},
         {"N_SECU_SLE", 'C', 24},
         {"NAISS_DATE", 'C', 12},
         {"DTE_ENTREE", 'D', 8},
         {"DTE_SORTIE", 'D', 8},
         {"SECT1", 'C', 4},
         {"FONCTION", 'C', 20},
         {"POSTE", 'C', 20},
         {"NO_CNAS", 'L', 1}},
        {{{"A1", "AMROUCHE", "Idir", "85 1234 5678 12", "19850412", "20100101", "", "01", "", "",
           "F"}},
         {{"A2", "", "", "", "15/04/85", "2019", "20180101", "", "7", "Magasinier", "T"}},
         {{"A1", "OUALI", "Nadia", "851234567812345", "00001985", "", "", "", "Soudeur", "", "F"}},
         {{"A3", "KACI", "Lyès", "12345678901", "", "", "", "09", "", "", "N"}, true}}));
    const std::vector<FieldSpec> slip_fields = {
        {"MOIS", 'C', 12},   {"MATRICULE", 'C', 10}, {"N_SECU_SLE", 'C', 24}, {"NOM", 'C', 20},
        {"PRENOM", 'C', 20}, {"SECT1", 'C', 4},      {"MONTANTS", 'M', 10}};
    check(testing::write_table(
        dir.file("PAIES.DTA"), slip_fields,
        {{{"012025", "A1", "", "", "", "", "R001 1000.00\r\nR500 1500.00\r\n"}},
         {{"2025-02", "A1", "", "", "", "", "R001 1000\nR002 50\nR004 25.5"}},
         {{"03-2025", "A2", "851234567812", "MOKRANE", "Saïd", "01", "R500  -12.5"}},
         {{"042025R", "A2", "", "", "", "", "R500 1e3\r\n"}},
         {{"TOT-PAIE", "A1", "", "", "", "", "R500 99999"}},
         {{"122024", "B9", "1234567890", "TEMP", "Noël", "", "R001 12\nR500 abc"}},
         {{"132024", "B9", "", "", "", "", "R500 1"}},
         {{"052025", "A1", "", "", "", "", "R500 1.005"}, true}}));
}

void scan_seeds(const Corpus& corpus, const fs::path& sample, const fs::path& two_years) {
    const Folder f = read_folder(sample, 14);
    corpus.put("scan", "sample-3-employees", scan_input(0, f));
    corpus.put("scan", "sample-lower-case-names", scan_input(1 | 2 | 4, f));
    corpus.put("scan", "sample-pers0-and-paies-only",
               scan_input(0, Folder{f.pers0, f.paies, f.memo, "", "", ""}));
    corpus.put("scan", "sample-folders-for-absent-tables",
               scan_input(16, Folder{f.pers0, f.paies, f.memo, "", "", ""}));
    corpus.put("scan", "sample-slips-without-memo",
               scan_input(0, Folder{f.pers0, f.paies, "", f.dossier, f.rubriques, f.valeurs}));
    corpus.put("scan", "sample-no-pers0",
               scan_input(0, Folder{"", f.paies, f.memo, f.dossier, f.rubriques, f.valeurs}));
    corpus.put("scan", "sample-two-years", scan_input(0, read_folder(two_years, 20)));

    // Entries that are no tables: the memo, VALEURS, PAIES as folders.
    corpus.put("scan", "sample-memo-a-folder",
               scan_input(16, Folder{f.pers0, f.paies, "", f.dossier, f.rubriques, f.valeurs}));
    corpus.put("scan", "sample-valeurs-a-folder",
               scan_input(16, Folder{f.pers0, f.paies, f.memo, f.dossier, f.rubriques, ""}));
    corpus.put("scan", "sample-paies-a-folder",
               scan_input(16, Folder{f.pers0, "", "", f.dossier, f.rubriques, f.valeurs}));
    // Tables holding fewer records than their headers say: DOSSIER none,
    // PERS0 one, RUBRIQUEX a record length its fields do not add up to.
    std::string rubriques = f.rubriques;
    rubriques[10] = static_cast<char>(rubriques[10] + 1);
    corpus.put("scan", "sample-tables-cut-short",
               scan_input(0, Folder{first_records(f.pers0, 1), f.paies, f.memo,
                                    first_records(f.dossier, 0), rubriques, f.valeurs}));
    // Slips pointing past the end of the memo file.
    corpus.put("scan", "sample-pointers-past-memo-end",
               scan_input(0, Folder{f.pers0, f.paies, first_blocks(f.memo, 4), f.dossier,
                                    f.rubriques, f.valeurs}));
    // More than 20 slips whose amounts run past 1 MiB.
    corpus.put("scan", "sample-memo-texts-past-1-mib", scan_input(32, read_folder(sample, 28)));

    testing::TempDir small;
    write_small_folder(small);
    corpus.put("scan", "small-folder", scan_input(4, read_folder(small.path(), 100)));
}

// ---- rules seeds ----------------------------------------------------------------

ScanResult scanned(const fs::path& dir) {
    auto result = scan_pcpaie_folder(dir.string(), {});
    if (!result) die("cannot scan " + dir.string() + ": " + result.error());
    return std::move(*result);
}

void rules_seeds(const Corpus& corpus, const fs::path& showcase, const fs::path& two_years) {
    RulesCase c;
    c.scan = scanned(showcase);
    c.year = c.scan.years.front();
    corpus.put("rules", "showcase", write_rules_case(c));

    // The user's choices: corrections (one emptying the NAS, one an impossible
    // date), an exclusion, NO_CNAS declared, the employer texts typed anew.
    RulesCase chosen = c;
    const auto& employees = chosen.scan.employees;
    EmpFix& first = chosen.input.fixes[employees.at(0).matricule];
    first.nas = "";
    first.birth_date = "31/02/1990";
    EmpFix& second = chosen.input.fixes[employees.at(1).matricule];
    second.last_name = "ZERROUKI";
    second.hire_date = "2025-13-01";
    second.function = "Chef";
    chosen.input.fixes["absent"].nas = "123";
    chosen.input.excluded.insert(employees.at(2).matricule);
    chosen.input.include_no_cnas = true;
    chosen.input.employer_number = "061234567842";
    chosen.input.company_name = "";
    chosen.input.address = " Akbou ";
    chosen.input.paying_centre = "06100";
    corpus.put("rules", "showcase-with-choices", write_rules_case(chosen));

    RulesCase two = {scanned(two_years), 0, {}};
    two.year = two.scan.years.back();
    corpus.put("rules", "two-years-older", write_rules_case(two));

    // Quarters at the limits of the centime sums.
    RulesCase limits;
    limits.year = 2026;
    EmployeeScan e = c.scan.employees.at(0);
    e.years.clear();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    e.years[2026] = {QuarterAgg{kMax, 3}, QuarterAgg{kMax, 255}, QuarterAgg{kMin, 0},
                     QuarterAgg{0, 4}};
    limits.scan.employees = {e};
    corpus.put("rules", "saturated-quarters", write_rules_case(limits));
}

// ---- window seeds ---------------------------------------------------------------

// Short event sequences that reach each screen (window_input.hpp).
void window_seeds(const Corpus& corpus) {
    using namespace window;
    constexpr std::string_view kChoose = "Choisir le dossier de paie\u2026";
    constexpr std::string_view kContinue = "Continuer vers l'export \u2192";
    const auto put = [&](std::string_view name, const Script& script) {
        corpus.put("window", name, script.bytes());
    };
    // every label the seeds click is one the target knows
    const auto click = [](Script& s, std::string_view label, std::uint8_t nth = 0) -> Script& {
        if (Script::label_index(label) == 0xFF) die("no such label: " + std::string(label));
        return s.click(label, nth);
    };
    const auto scanned = [&](FolderAnswer folder) {
        Script s;
        click(s, kChoose).answer(folder);
        return s.wait_scan();
    };

    Script folder_page;
    folder_page.op(Op::MoveTo, {128, 100}).frames(3);
    click(folder_page, kChoose).answer(FolderAnswer::Cancel);
    folder_page.key(kTab).key(kEnter).answer(FolderAnswer::Cancel).frames(2, 2);
    put("folder-page-cancelled", folder_page);

    // the progress card over a few frames, a message at a time, then the preview
    Script preview;
    click(preview, kChoose).answer(FolderAnswer::Sample);
    preview.frames(4, 0, 2).frames(2, 0, 3).frames(1, 2, 1).wait_scan().frames(8, 2);
    preview.op(Op::Wheel, {0xC0, 0}).op(Op::Wheel, {0x40, 0});
    click(preview, "*2024").frames(2);
    click(preview, "* en erreur").frames(2);
    click(preview, "\u2715", 0).frames(1);
    click(preview, "* exclu(s) \u2014 r\u00E9tablir").frames(1);
    click(preview, "Rechercher (nom, matricule, N\u00B0 SS)\u2026").type("be").frames(2);
    preview.key(kA, kModCtrl).key(kBackspace).frames(1);
    put("preview-after-sample-scan", preview);

    // the edit dialog on the first employee: a name typed over, Arabic
    // added, saved; then opened again and dismissed with Escape
    Script edit = scanned(FolderAnswer::Sample);
    click(edit, "\u270E").frames(4);
    click(edit, "ex. BENALI").key(kA, kModCtrl).type("ZERROUKI ");
    edit.op(Op::TypeBlock, {0, 0x44}).op(Op::TypeBlock, {0, 0x27}).special(9);
    click(edit, "JJ/MM/AAAA ou AAAA-MM-JJ").key(kEnd).key(kBackspace, kHold).type("31/02/1990");
    click(edit, "Enregistrer les modifications").frames(2);
    click(edit, "\u270E", 1).frames(2).key(kEscape).frames(2);
    put("edit-dialog-typed-and-saved", edit);

    // the export page with the sample's errors; one opened from its list
    Script errors = scanned(FolderAnswer::Sample);
    click(errors, kContinue).frames(4, 2);
    click(errors, "\u270E Modifier").frames(2);
    click(errors, "Annuler").frames(2);
    click(errors, "\u2190 Retour").frames(2);
    put("export-page-with-errors", errors);

    // a folder with nothing to correct: the pack saved, then saved again
    // over the same file (the window asks first), then into a folder
    Script saved = scanned(FolderAnswer::BadName);
    click(saved, "10 chiffres").key(kA, kModCtrl).type("0612345678").key(kEnter);
    click(saved, kContinue).frames(2);
    click(saved, "Enregistrer le pack (.salvbox)").answer(SaveAnswer::Proposed).frames(2);
    click(saved, "\u2190 Retour").frames(1);
    click(saved, "", 1).type(" SARL").key(kTab).frames(1);
    click(saved, kContinue).frames(1);
    click(saved, "Enregistrer le pack (.salvbox)").answer(SaveAnswer::Proposed).answer(1);
    saved.frames(2);
    put("export-saved-in-temp-folder", saved);

    Script failing;
    click(failing, kChoose).answer(FolderAnswer::Missing);
    failing.wait_scan().frames(2);
    click(failing, kChoose).answer(FolderAnswer::File);
    failing.wait_scan();
    click(failing, kChoose).answer(FolderAnswer::Empty);
    failing.wait_scan().frames(2);
    click(failing, kChoose).answer(FolderAnswer::Damaged);
    failing.wait_scan().frames(2);
    put("failing-folders", failing);

    // the smallest window over the preview of names in every script, the
    // edit dialog open in it
    Script narrow;
    narrow.resize(0, 0);
    click(narrow, kChoose).answer(FolderAnswer::Names);
    narrow.wait_scan().frames(2);
    click(narrow, "10 ou 12 chiffres").type("8501234567").key(kEnter).frames(2);
    click(narrow, "* cliquer pour inclure").frames(1);
    click(narrow, "\u270E", 2).frames(2).resize(255, 255).resize(0, 0);
    narrow.op(Op::Clipboard, {3, 0x8A, 0x92, 'x'}).key(kV, kModCtrl).frames(1).key(kEscape);
    put("narrow-window-names", narrow);
}

}  // namespace
}  // namespace salvane::fuzz

int main(int argc, char** argv) {
    using namespace salvane::fuzz;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUT [REALWORLD_DIR]\n", argv[0]);
        return 2;
    }
    const Corpus corpus{fs::path(argv[1])};
    const fs::path realworld = argc == 3 ? fs::path(argv[2]) : fs::path();

    salvane::testing::TempDir samples;
    const fs::path small = samples.path() / "small", two_years = samples.path() / "two-years",
                   showcase = samples.path() / "showcase";
    check(salvane::testing::write_sample_folder(small.string(),
                                                {.employees = 3, .years = 1, .seed = 7}));
    check(salvane::testing::write_sample_folder(two_years.string(),
                                                {.employees = 5, .years = 2, .seed = 11}));
    check(salvane::testing::write_sample_folder(showcase.string(), {.employees = 40, .years = 1}));

    dbf_seeds(corpus, small, realworld);
    scan_seeds(corpus, small, two_years);
    rules_seeds(corpus, showcase, two_years);
    window_seeds(corpus);
    return 0;
}
