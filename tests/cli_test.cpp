// End-to-end tests of salvane-cli on tables and a small PCPAIE folder written at
// test time: `dbf` (header and record lines), `scan` (the result's keys in
// order, --progress lines), `check` (exact JSON of the findings) and `pack`
// (the pack's bytes, stdout versus --out), the bytes of `scan` and `pack`,
// written as they go, against the documents built whole as before, `summary`
// (the printed summary of that pack, read back through pdftotext), `batch`
// (each folder's pack that of `pack` on it alone, the report's states, names
// never written twice), and the
// failures' texts and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dbf.hpp"
#include "dbf_writer.hpp"
#include "pack.hpp"
#include "pcpaie.hpp"
#include "whole_document_json.hpp"

namespace salvane {
namespace {

namespace fs = std::filesystem;
using testing::FieldSpec;
using testing::TableRow;
using testing::to_cp1252;
using testing::write_table;

// One run of the command-line tool. status is its exit code, or -1 when it did not exit normally,
// and out and err hold everything it wrote to stdout and stderr.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads a whole file in binary mode, so captured output and written packs compare byte for byte.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own directory made by mkdtemp, with the client folder "dossier" inside it.
// TearDown removes the whole directory, outputs included.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX of the pattern in place, so afterwards pattern names the
        // directory it made.
        std::string pattern = (fs::temp_directory_path() / "salvane-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ / "dossier";
        fs::create_directory(folder_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // One employer, four employees: 001 paid in T1, 002 with errors, 003 NO_CNAS,
    // 004 known only from a pay slip with a month and no salary.
    void write_folder() { write_folder_into(folder_, "12 3456 7890", true); }

    // The same folder in `dir`, with `employer`'s number (no DOSSIER.DTA when
    // empty), and without 002 and its error unless `with_error`.
    void write_folder_into(const fs::path& dir, const std::string& employer, bool with_error) {
        // dir may be nested, as with bureau/c3, hence create_directories.
        fs::create_directories(dir);
        if (!employer.empty()) {
            // The employer number is written with spaces. The scan prints it as "1234567890", and
            // prints the address as street then town, "12 rue X ORAN".
            ASSERT_TRUE(write_table((dir / "DOSSIER.DTA").string(),
                                    {{"DOSS_NOM", 'C', 30}, {"DOSS_RUE", 'C', 30},
                                     {"DOSS_VIL", 'C', 20}, {"DOSS_NSECU", 'C', 20},
                                     {"DOSS_SEC1", 'C', 10}},
                                    {{{to_cp1252("Sarl Étoile"), "12 rue X", "ORAN", employer,
                                       "31001"}}}));
        }
        // Rows follow PERS0.DTA's field order below. 002 has neither a NAS nor a birth date, which
        // makes the blocking error, and 003 has NO_CNAS set to "T".
        std::vector<TableRow> staff{
            {{"001", "850123456738", "Benali", "Karim", "19850415", "20100101", "", "F"}},
            {{"002", "", "Haddad", "Nadia", "", "", "", "F"}},
            {{"003", "900123456700", "Kaci", "Ali", "19900101", "", "", "T"}}};
        // One pay slip row: the month as MMYYYY, the matricule, and a memo giving rubric R500 with
        // its amount.
        const auto slip = [](const char* month, const char* matricule, const char* amount) {
            return TableRow{{month, matricule, std::string("R500 ") + amount + "\r\n"}};
        };
        // 001 gets 60,000 DA in each of January to March 2024, which is 18,000,000 cents in T1
        // over three months. His 1,000 DA in May 2023 makes 2023's T2 100,000 cents. 004 appears
        // only here, in July 2024, with 0.
        std::vector<TableRow> slips{slip("012024", "001", "60000.00"),
                                    slip("022024", "001", "60000.00"),
                                    slip("032024", "001", "60000.00"),
                                    slip("042024", "002", "10000"),
                                    slip("012024", "003", "50000"),
                                    slip("052023", "001", "1000"),
                                    slip("072024", "004", "0")};
        // Index 1 is 002's row and index 3 is his April slip; these indices hold only while the
        // lists above keep their order.
        if (!with_error) {
            staff.erase(staff.begin() + 1);
            slips.erase(slips.begin() + 3);
        }
        ASSERT_TRUE(write_table(
            (dir / "PERS0.DTA").string(),
            {{"MATRICULE", 'C', 10}, {"N_SECU_SLE", 'C', 20}, {"NOM", 'C', 20},
             {"PRENOM", 'C', 20}, {"NAISS_DATE", 'D', 8}, {"DTE_ENTREE", 'D', 8},
             {"DTE_SORTIE", 'D', 8}, {"NO_CNAS", 'L', 1}},
            staff));
        ASSERT_TRUE(write_table((dir / "PAIES.DTA").string(),
                                {{"MOIS", 'C', 10}, {"MATRICULE", 'C', 10},
                                 {"MONTANTS", 'M', 10}},
                                slips));
    }

    // Runs the built tool through the shell, sending stdout and stderr to files under root_ that
    // are overwritten at each run. args go in as given, so callers quote paths themselves, as
    // folder_arg does.
    CliRun run(const std::string& args) {
        const fs::path out = root_ / "stdout";
        const fs::path err = root_ / "stderr";
        const std::string command = std::string("'") + SALVANE_CLI + "' " + args + " >'" +
                                    out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        CliRun r;
        // A run ended by a signal has no exit code and gets -1, which no expected status matches.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_file(out);
        r.err = read_file(err);
        return r;
    }

    // The client folder's path, quoted for the shell so it can be passed straight into run's
    // arguments.
    std::string folder_arg() const { return "'" + folder_.string() + "'"; }

    fs::path root_;
    fs::path folder_;
};

TEST_F(CliTest, DbfPrintsTheHeaderThenOneLinePerLiveRecord) {
    const fs::path table = root_ / "STAFF.DTA";
    // One field of each type the tool prints: character, numeric with two decimals, date, logical
    // and memo.
    auto writer = testing::DbfWriter::create(table.string(), {{"NAME", 'C', 10},
                                                              {"AMOUNT", 'N', 10, 2},
                                                              {"BORN", 'D', 8},
                                                              {"ACTIVE", 'L', 1},
                                                              {"NOTE", 'M', 10}});
    ASSERT_TRUE(writer.has_value()) << writer.error();
    // The output trims the leading spaces ("AB") and prints 1234.50 as 1234.5.
    writer->add({"  AB", "1234.50", "19850415", "T", "first note"});
    // A deleted record counts in record_count (3) but prints no line.
    writer->add({"GONE", "1", "20000101", "T", "deleted"}, /*deleted=*/true);
    // A comma decimal, an empty date and an empty memo each print as null, and "?" prints as a
    // false logical.
    writer->add({to_cp1252("Été"), "12,5", "", "?", ""});
    ASSERT_TRUE(writer->finish().has_value());

    const CliRun r = run("dbf '" + table.string() + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // header_length is 32 bytes plus 32 per field plus one terminator: 32 + 5 × 32 + 1 = 193.
    // record_length is the deletion flag plus the field lengths: 1 + 10 + 10 + 8 + 1 + 10 = 40.
    EXPECT_EQ(
        r.out,
        R"({"version":131,"record_count":3,"header_length":193,"record_length":40,"fields":[)"
        R"({"name":"NAME","type":"C","length":10,"decimals":0},)"
        R"({"name":"AMOUNT","type":"N","length":10,"decimals":2},)"
        R"({"name":"BORN","type":"D","length":8,"decimals":0},)"
        R"({"name":"ACTIVE","type":"L","length":1,"decimals":0},)"
        R"({"name":"NOTE","type":"M","length":10,"decimals":0}]})"
        "\n"
        R"([["NAME",{"Text":"AB"}],["AMOUNT",{"Number":"1234.5"}],["BORN",{"Date":"19850415"}],)"
        R"(["ACTIVE",{"Logical":true}],["NOTE",{"Text":"first note"}]])"
        "\n"
        R"([["NAME",{"Text":"Été"}],["AMOUNT",null],["BORN",null],["ACTIVE",{"Logical":false}],)"
        R"(["NOTE",null]])"
        "\n");
}

TEST_F(CliTest, ScanPrintsTheResultWithKeysInFieldOrder) {
    write_folder();
    const CliRun r = run("scan " + folder_arg());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The result is a single JSON line ending with a newline.
    ASSERT_TRUE(r.out.ends_with("}\n"));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    // ordered_json keeps keys in the order they were read, so the key lists below check the order
    // in which they were printed.
    const auto j = nlohmann::ordered_json::parse(r.out);
    const auto keys = [](const nlohmann::ordered_json& object) {
        std::vector<std::string> names;
        for (const auto& item : object.items()) names.push_back(item.key());
        return names;
    };
    using Keys = std::vector<std::string>;
    EXPECT_EQ(keys(j), (Keys{"pay_records_read", "unreadable_periods", "company", "employees",
                             "years", "warnings", "alerts"}));
    EXPECT_EQ(keys(j.at("company")),
              (Keys{"employer_number", "company_name", "address", "paying_centre"}));
    // Four employees: the three in PERS0.DTA plus 004, who is known only from a pay slip.
    ASSERT_EQ(j.at("employees").size(), 4u);
    for (const auto& e : j.at("employees"))
        EXPECT_EQ(keys(e), (Keys{"matricule", "last_name", "first_name", "nas", "birth_date",
                                 "hire_date", "exit_date", "function", "years", "no_cnas",
                                 "nas_shortened", "paies_only"}));
    // Each year holds four quarters, with amounts in cents. 001's three months of 60,000 DA in
    // 2024 give 18,000,000 in the first quarter, and his 1,000 DA slip gives 2023's second
    // quarter.
    EXPECT_EQ(
        j.at("employees")[0].dump(),
        R"({"matricule":"001","last_name":"Benali","first_name":"Karim","nas":"850123456738",)"
        R"("birth_date":"1985-04-15","hire_date":"2010-01-01","exit_date":"","function":"",)"
        R"("years":{"2023":[{"salary_cents":0,"months":0},{"salary_cents":100000,"months":1},)"
        R"({"salary_cents":0,"months":0},{"salary_cents":0,"months":0}],)"
        R"("2024":[{"salary_cents":18000000,"months":3},{"salary_cents":0,"months":0},)"
        R"({"salary_cents":0,"months":0},{"salary_cents":0,"months":0}]},)"
        R"("no_cnas":false,"nas_shortened":false,"paies_only":false})");
    EXPECT_EQ(j.at("company").dump(),
              R"({"employer_number":"1234567890","company_name":"Sarl Étoile",)"
              R"("address":"12 rue X ORAN","paying_centre":"31001"})");
    // All seven slips are counted, including 004's zero slip and 001's 2023 slip.
    EXPECT_EQ(j.at("pay_records_read"), 7);
    // Years with pay, most recent first.
    EXPECT_EQ(j.at("years").dump(), "[2024,2023]");
    EXPECT_EQ(
        j.at("warnings").dump(),
        R"(["RUBRIQUEX.DTA introuvable — cotisable lu via R500 uniquement.",)"
        R"("2 salarié(s) avec N° SS absent ou non standard (à compléter dans le tableau).",)"
        R"("1 matricule(s) présent(s) dans PAIES mais absent(s) de PERS0 — fiche(s) à compléter.",)"
        R"("1 salarié(s) marqué(s) non affilié(s) (NO_CNAS) — exclus par défaut."])");

    // --progress sends every report to stderr as it goes, and changes nothing on stdout.
    const CliRun p = run("scan --progress " + folder_arg());
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out, r.out);
    std::vector<std::string> lines;
    // Splits stderr into lines. Each report must end with a newline, or the loop stops the test.
    for (std::string_view rest = p.err; !rest.empty();) {
        const std::size_t nl = rest.find('\n');
        ASSERT_NE(nl, std::string_view::npos) << "unterminated line";
        lines.emplace_back(rest.substr(0, nl));
        rest.remove_prefix(nl + 1);
    }
    // Each stage reports at its start and at its end, with a percent that only grows, from 2 to
    // 100. The counts 3 and 7 are the employees in PERS0.DTA and the slips.
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            R"({"stage":"dossier","detail":"Recherche de DOSSIER.DTA","done":0,"total":1,"percent":2})",
            R"({"stage":"rubriques","detail":"Analyse des cotisations sécurité sociale","done":1,"total":1,"percent":8})",
            R"({"stage":"salaries","detail":"Lecture des fiches salariés","done":0,"total":1,"percent":12})",
            R"({"stage":"salaries","detail":"3 / 3 salariés chargés","done":3,"total":3,"percent":28})",
            R"({"stage":"paies","detail":"Traitement des salaires et cotisations","done":0,"total":1,"percent":30})",
            R"({"stage":"paies","detail":"7 / 7 bulletins traités","done":7,"total":7,"percent":95})",
            R"({"stage":"consolidation","detail":"Regroupement par année et trimestre","done":0,"total":1,"percent":96})",
            R"({"stage":"termine","detail":"Prêt pour la vérification","done":1,"total":1,"percent":100})",
        }));
}

TEST_F(CliTest, DbfAndScanFailuresGiveTheTextOnStderr) {
    write_folder();
    const fs::path cut = root_ / "CUT.DTA";
    // Four bytes, fewer than a table header needs.
    std::ofstream(cut, std::ios::binary)
        << std::string("\x03\x7c\x01\x01", 4);  // a header cut short
    const fs::path bad = root_ / "bad";
    fs::create_directory(bad);
    // A valid DOSSIER.DTA with the cut table as PERS0.DTA, so scan's failure comes from reading
    // PERS0.DTA.
    fs::copy_file(folder_ / "DOSSIER.DTA", bad / "DOSSIER.DTA");
    fs::copy_file(cut, bad / "PERS0.DTA");
    const std::string missing = (root_ / "NONE.DTA").string();

    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string err;  // exactly; empty: anything (a usage text)
    };
    // Failures while running end with status 1 and an exact text. Usage mistakes end with status 2
    // and the usage text. Neither writes anything to stdout.
    const Case cases[] = {
        {"missing table", "dbf '" + missing + "'", 1,
         "Cannot open " + missing + ": No such file or directory\n"},
        {"header cut short", "dbf '" + cut.string() + "'", 1,
         "Cannot read header: unexpected end of file\n"},
        {"a folder is not a table", "dbf " + folder_arg(), 1,
         "Cannot read header: Is a directory\n"},
        {"folder without PERS0", "scan '" + root_.string() + "'", 1,
         "PERS0.DTA introuvable — ce dossier ne ressemble pas à un dossier PCPAIE.\n"},
        {"damaged PERS0", "scan '" + bad.string() + "'", 1,
         "Cannot read header: unexpected end of file\n"},
        {"dbf without a file", "dbf", 2, ""},
        {"dbf with two files", "dbf a b", 2, ""},
        {"scan without a folder", "scan", 2, ""},
        {"scan with two folders", "scan a b", 2, ""},
        {"scan with an unknown option", "scan --quiet " + folder_arg(), 2, ""},
        {"scan with --progress twice", "scan --progress --progress " + folder_arg(), 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        if (c.err.empty())
            EXPECT_TRUE(r.err.starts_with("usage: salvane-cli")) << r.err;
        else
            EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(CliTest, CheckPrintsTheFindingsOfTheMostRecentYear) {
    write_folder();
    const CliRun r = run("check " + folder_arg());
    EXPECT_EQ(r.status, 0) << r.err;
    // 2024 is the most recent year. The mass is 001's 18,000,000 cents plus 002's 10,000 DA
    // (1,000,000 cents). 002 is row 1 here, counted from zero, which is "row 2" in the refusal
    // texts below.
    EXPECT_EQ(r.out,
              R"({"year":2024,"declared":2,"payroll_mass_cents":19000000,)"
              R"("errors":[{"row":1,"message":"Date de naissance obligatoire."}],)"
              R"("warnings":[{"row":1,"message":"N° de sécurité sociale incomplet ou absent (\"\") — à compléter sur l'attestation CNAS."},)"
              R"({"row":1,"message":"T2 : salaire mensuel moyen sous le SNMG (20000 DA) — montant net saisi ?"},)"
              R"({"row":1,"message":"T2 renseigné alors que le trimestre précédent est vide."}],)"
              R"("alerts":[],"pack_salary_cents":19000000,"payroll_mass_minus_pack_cents":0})"
              "\n");
}

TEST_F(CliTest, CheckFollowsYearAndNoCnasOptions) {
    write_folder();
    struct Case {
        const char* args;
        std::uint32_t year;
        std::size_t declared;
        std::int64_t mass;
        std::size_t warnings;
    };
    // Including 003 adds his 50,000 DA, giving 24,000,000 cents over three declared. In 2023 only
    // 001's 1,000 DA is paid, 100,000 cents. 1999 has no pay, so no one is declared and there are
    // no warnings, even with the option.
    const Case cases[] = {
        {"--include-no-cnas", 2024, 3, 24'000'000, 4},
        {"--year 2023", 2023, 1, 100'000, 2},  // T2 below the minimum wage, after an empty T1
        {"--year 1999 --include-no-cnas", 1999, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = run(std::string("check ") + c.args + " " + folder_arg());
        ASSERT_EQ(r.status, 0) << r.err;
        const auto j = nlohmann::ordered_json::parse(r.out);
        EXPECT_EQ(j.at("year"), c.year);
        EXPECT_EQ(j.at("declared"), c.declared);
        EXPECT_EQ(j.at("payroll_mass_cents"), c.mass);
        EXPECT_EQ(j.at("warnings").size(), c.warnings) << r.out;
    }
    const CliRun r = run("check --include-no-cnas " + folder_arg());
    // With 003 included, the key of his NAS is checked and reported as row 2.
    EXPECT_NE(r.out.find(R"({"row":2,"message":"NAS 900123456700 : clé 00 incohérente (clé )"
                         R"(calculée 41) — vérifier l'attestation CNAS."})"),
              std::string::npos);
}

TEST_F(CliTest, CheckWithoutEmployerGivesRowlessFindings) {
    write_folder();
    // Without DOSSIER.DTA the employer's findings belong to no employee, so their row is null.
    // Year 1999 keeps every employee finding out.
    fs::remove(folder_ / "DOSSIER.DTA");
    const CliRun r = run("check --year 1999 " + folder_arg());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"year":1999,"declared":0,"payroll_mass_cents":0,"errors":[],"warnings":[)"
              R"({"row":null,"message":"Le N° employeur (cotisant) doit contenir exactement 10 chiffres."},)"
              R"({"row":null,"message":"La raison sociale est recommandée."}],"alerts":[],)"
              R"("pack_salary_cents":0,"payroll_mass_minus_pack_cents":0})"
              "\n");
}

TEST_F(CliTest, PackWritesTheExportBytes) {
    write_folder();
    const fs::path file = root_ / "out.salvbox";
    // The folder has an error (row 2 has no birth date): written all the same.
    const CliRun r = run("pack --allow-errors --out '" + file.string() + "' " + folder_arg());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The pack's file name goes to stderr, and nothing goes to stdout when --out is given.
    EXPECT_EQ(r.err, "salvbox-2024-1234567890.salvbox\n");
    const std::string bytes = read_file(file);

    // The same bytes as the export builds from this scan.
    const auto scan = scan_pcpaie_folder(folder_.string(), [](const ScanProgress&) {});
    ASSERT_TRUE(scan.has_value()) << scan.error();
    // The employer texts as the scan prints them, with the spaces already gone from the number.
    PackInput input;
    input.employer_number = "1234567890";
    input.company_name = "Sarl Étoile";
    input.address = "12 rue X ORAN";
    input.paying_centre = "31001";
    const auto expected = pack::build_signed_pack(*scan, 2024, input);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(bytes, expected->json);

    // 001, 002 and the pay-slip-only 004 (a month without salary); not NO_CNAS 003.
    auto doc = nlohmann::ordered_json::parse(bytes);
    ASSERT_EQ(doc.at("employees").size(), 3u);
    // 004 is declared in quarter 3 (July) with one day and a salary of 0.00.
    EXPECT_EQ(doc["employees"][2].at("quarters").dump(),
              R"({"3":{"jours":"1","salaire":"0.00"}})");
    // The signature is the SHA-256 hex of the document dumped without its own key. ordered_json
    // keeps the keys in file order, so the dump reproduces the signed text.
    const std::string signature = doc.at("signature");
    doc.erase("signature");
    EXPECT_EQ(pack::sha256_hex(doc.dump()), signature);

    // Without --out the same bytes go to stdout.
    const CliRun to_stdout = run("pack --allow-errors " + folder_arg());
    ASSERT_EQ(to_stdout.status, 0);
    EXPECT_EQ(to_stdout.out, bytes);
    EXPECT_EQ(to_stdout.err, "salvbox-2024-1234567890.salvbox\n");

    // --include-no-cnas adds 003, which makes four employees.
    const CliRun all = run("pack --include-no-cnas --year 2024 --allow-errors " + folder_arg());
    ASSERT_EQ(all.status, 0);
    EXPECT_EQ(nlohmann::ordered_json::parse(all.out).at("employees").size(), 4u);
}

// A folder with what the JSON must carry exactly: accents and quotes in
// names, empty fields, a NO_CNAS employee, negative amounts, a matricule known
// only from the pay slips, and enough employees for the output to be handed
// on in several pieces.
void write_varied_folder(const fs::path& folder) {
    // The company name carries quotes, a backslash, an Œ that CP1252 can encode, and spaces at
    // both ends; the street is empty.
    ASSERT_TRUE(write_table(
        (folder / "DOSSIER.DTA").string(),
        {{"DOSS_NOM", 'C', 30},
         {"DOSS_RUE", 'C', 30},
         {"DOSS_VIL", 'C', 20},
         {"DOSS_NSECU", 'C', 20},
         {"DOSS_SEC1", 'C', 10}},
        {{{to_cp1252("  Sarl \"Étoile\" \\ Œuvres "), "", "ORAN", "12 3456 7890", "31001"}}}));
    // 004's NAS has spaces and two digits too many, and 19860230 is no real date. NAISS_DATE is a
    // character field here, so such text can be stored.
    std::vector<TableRow> people = {
        {{"001", "850123456738", "Benali", "Karim", "19850415", "20100101", "", "F", "Comptable"}},
        {{"002", "", to_cp1252("Aït-Saïd \"le grand\" \\"), "", "", "", "", "F", ""}},
        {{"003", "900123456700", "Kaci", "Ali", "19900101", "", "20241231", "T", ""}},
        {{"004", "85 0123 4567 38 99", to_cp1252("Œuvre"), to_cp1252("Zoé"), "19860230", "", "",
          "F", to_cp1252("Chef d'équipe")}},
    };
    // Negative amounts, a 2023 slip for 004, and 005, who is known only from PAIES.DTA.
    std::vector<TableRow> slips = {
        {{"012024", "001", "R500 60000.00\r\n"}}, {{"052024", "001", "R500 -5000.00\r\n"}},
        {{"042024", "002", "R500 10000\r\n"}},    {{"012024", "003", "R500 50000\r\n"}},
        {{"112023", "004", "R500 -1.50\r\n"}},    {{"072024", "005", "R500 0\r\n"}},
    };
    // 400 more employees, matricules 1000 to 1399. Every third has no NAS (i % 3 == 0), every
    // fifth has no first name, every seventeenth is NO_CNAS, and every seventh gets an extra
    // August slip of -12.00; i = 0 meets all four.
    for (int i = 0; i < 400; ++i) {
        const std::string matricule = std::to_string(1000 + i);
        people.push_back(
            {{matricule, i % 3 ? "850123456738" : "", to_cp1252("Hamid é") + matricule,
              i % 5 ? "Nadia" : "", "19850415", "20200101", "", i % 17 ? "F" : "T", ""}});
        // Each March salary differs, from 30000.25 for i = 0 up to 30399.25.
        slips.push_back({{"032024", matricule, "R500 " + std::to_string(30000 + i) + ".25\r\n"}});
        if (i % 7 == 0) slips.push_back({{"082024", matricule, "R500 -12.00\r\n"}});
    }
    ASSERT_TRUE(write_table((folder / "PERS0.DTA").string(),
                            {{"MATRICULE", 'C', 10},
                             {"N_SECU_SLE", 'C', 20},
                             {"NOM", 'C', 30},
                             {"PRENOM", 'C', 20},
                             {"NAISS_DATE", 'C', 8},
                             {"DTE_ENTREE", 'D', 8},
                             {"DTE_SORTIE", 'D', 8},
                             {"NO_CNAS", 'L', 1},
                             {"FONCTION", 'C', 20}},
                            people));
    ASSERT_TRUE(write_table((folder / "PAIES.DTA").string(),
                            {{"MOIS", 'C', 10}, {"MATRICULE", 'C', 10}, {"MONTANTS", 'M', 10}},
                            slips));
}

// `scan` and `pack` write their JSON as they go: the same bytes as the
// documents built whole and dumped, as both commands did before.
TEST_F(CliTest, StreamedScanAndPackAreTheWholeDocumentsBytes) {
    write_varied_folder(folder_);
    const auto scan = scan_pcpaie_folder(folder_.string(), [](const ScanProgress&) {});
    ASSERT_TRUE(scan.has_value()) << scan.error();
    // More than 400 employees, enough for the output to be handed on in several pieces.
    ASSERT_GT(scan->employees.size(), 400u);
    ASSERT_TRUE(scan->company.has_value());

    const CliRun scanned = run("scan " + folder_arg());
    ASSERT_EQ(scanned.status, 0) << scanned.err;
    // first_difference returns an empty string when both texts match. The whole scan document is
    // dumped without indentation and followed by one newline, as the tool prints it.
    EXPECT_EQ(whole::first_difference(scanned.out, whole::dump(whole::scan_json(*scan), -1) + "\n"),
              "");

    // The pack's input as the export makes it: the employer texts trimmed.
    PackInput input;
    // The spaces around the company name must go, since the export trims them.
    input.employer_number = std::string(trim_ws(scan->company->employer_number));
    input.company_name = std::string(trim_ws(scan->company->company_name));
    input.address = std::string(trim_ws(scan->company->address));
    input.paying_centre = std::string(trim_ws(scan->company->paying_centre));
    struct Case {
        const char* options;
        std::uint32_t year;
        bool include_no_cnas;
    };
    const Case cases[] = {
        {"", 2024, false}, {"--include-no-cnas ", 2024, true}, {"--year 2023 ", 2023, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        input.include_no_cnas = c.include_no_cnas;
        const std::string expected = whole::pack_file(*scan, c.year, input);
        const CliRun packed = run(std::string("pack --allow-errors ") + c.options + folder_arg());
        ASSERT_EQ(packed.status, 0) << packed.err;
        EXPECT_EQ(whole::first_difference(packed.out, expected), "");
        const fs::path file = root_ / "out.salvbox";
        // The same pack, written to a file with --out, must match the expected bytes too.
        const CliRun to_file = run(std::string("pack --allow-errors ") + c.options + "--out '" +
                                   file.string() + "' " + folder_arg());
        ASSERT_EQ(to_file.status, 0) << to_file.err;
        EXPECT_EQ(whole::first_difference(read_file(file), expected), "");
    }
}

// The text of a PDF as poppler's pdftotext reads it.
std::string pdf_text(const fs::path& pdf) {
    // Runs pdftotext with -layout writing to stdout and collects all of its output. If the command
    // cannot be started, the text is empty.
    std::string text;
    FILE* pipe = popen(("pdftotext -layout '" + pdf.string() + "' -").c_str(), "r");
    char buffer[4096];
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    if (pipe) pclose(pipe);
    return text;
}

TEST_F(CliTest, SummaryIsThatOfThePackOfTheSameOptions) {
    write_folder();
    struct Case {
        const char* options;
        bool no_cnas_declared;
    };
    // With the option, 003 is declared; without it, he is listed among those left out.
    const Case cases[] = {{"--allow-errors ", false},
                          {"--year 2024 --include-no-cnas --allow-errors ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const fs::path pdf = root_ / "summary.pdf";
        const CliRun r = run(std::string("summary ") + c.options + "--out '" + pdf.string() + "' " +
                             folder_arg());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // summary names on stderr the pack it summarises, as pack does.
        EXPECT_EQ(r.err, "salvbox-2024-1234567890.salvbox\n");
        const std::string text = pdf_text(pdf);

        // The pack built with the same options gives the signature that the summary must print.
        const CliRun packed = run(std::string("pack ") + c.options + folder_arg());
        ASSERT_EQ(packed.status, 0);
        const auto doc = nlohmann::ordered_json::parse(packed.out);
        EXPECT_NE(text.find("Pack : salvbox-2024-1234567890.salvbox \u00B7 signature SHA-256 : " +
                            doc.at("signature").get<std::string>()),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("D\u00E9claration annuelle des salaires \u2014 2024"), std::string::npos);
        // Every declared employee who has a NAS must appear in the summary.
        for (const auto& e : doc.at("employees")) {
            const std::string nas = e.at("nas");
            if (!nas.empty()) {
                EXPECT_NE(text.find(nas), std::string::npos) << nas;
            }
        }
        // 003 is NO_CNAS: declared with the option, else in the list of the left out
        const std::string left = text.substr(text.find("absents du pack"));
        EXPECT_EQ(left.find("Marqu\u00E9 NO_CNAS, non inclus") != std::string::npos,
                  !c.no_cnas_declared);
        // 003's NAS appears in both cases, either declared or listed as left out.
        EXPECT_NE(text.find("900123456700"), std::string::npos);
    }

    // no --out: a usage error; nobody paid: the pack's failure, no file
    EXPECT_EQ(run("summary " + folder_arg()).status, 2);
    const fs::path none = root_ / "none.pdf";
    // No one was paid in 1999, so the run gives status 1 and the pack's reason, and no PDF is
    // made.
    const CliRun empty = run("summary --year 1999 --out '" + none.string() + "' " + folder_arg());
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "Aucun salari\u00E9 pay\u00E9 en 1999 dans ce dossier.\n");
    EXPECT_FALSE(fs::exists(none));
}

// What the window refuses to save, pack and summary refuse to write: the
// blocking errors on stderr, exit status 1, no file. --allow-errors writes.
TEST_F(CliTest, PackAndSummaryRefuseBlockingErrorsUnlessAllowed) {
    write_folder();
    // The row here is counted from one: 002 is row 1 in check's JSON.
    const std::string refused =
        "The declaration has 1 blocking error(s): nothing written (--allow-errors writes it "
        "anyway).\n  row 2: Date de naissance obligatoire.\n";
    for (const char* command : {"pack", "summary"}) {
        SCOPED_TRACE(command);
        const fs::path file = root_ / "out.file";
        const std::string out = " --out '" + file.string() + "' ";
        // Without --allow-errors the run gives status 1, the refusal on stderr, and no file at the
        // --out path.
        const CliRun r = run(command + out + folder_arg());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, refused);
        EXPECT_FALSE(fs::exists(file));
        const CliRun allowed = run(command + std::string(" --allow-errors") + out + folder_arg());
        EXPECT_EQ(allowed.status, 0) << allowed.err;
        EXPECT_TRUE(fs::exists(file));
        fs::remove(file);
    }
}

TEST_F(CliTest, FailuresGoToStderrWithStatusOne) {
    write_folder();
    const fs::path file = root_ / "none.salvbox";
    const CliRun empty = run("pack --year 1999 --out '" + file.string() + "' " + folder_arg());
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "Aucun salarié payé en 1999 dans ce dossier.\n");
    EXPECT_FALSE(fs::exists(file));

    // A pack is never written over a folder, nor half written anywhere.
    fs::create_directory(root_ / "taken.salvbox");
    const CliRun taken =
        run("pack --allow-errors --out '" + (root_ / "taken.salvbox").string() + "' " + folder_arg());
    EXPECT_EQ(taken.status, 1);
    EXPECT_EQ(taken.err, "Écriture impossible : Is a directory\n");
    EXPECT_TRUE(fs::is_empty(root_ / "taken.salvbox"));

    const std::string nowhere = "'" + (root_ / "nowhere").string() + "'";
    // An empty folder: check and pack both say PERS0.DTA is missing.
    fs::create_directory(root_ / "nowhere");
    for (const char* command : {"check ", "pack "}) {
        SCOPED_TRACE(command);
        const CliRun r = run(command + nowhere);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "PERS0.DTA introuvable — ce dossier ne ressemble pas à un dossier PCPAIE.\n");
    }

    // A folder that is not there is said so, not said to lack PERS0.DTA.
    const CliRun missing = run("scan '" + (root_ / "absent").string() + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "le dossier ne peut pas être lu — fichier ou dossier introuvable.\n");

    // A missing folder, a year that is not a number, --out with no value, or two folders: each is
    // a usage error with status 2.
    for (const char* args : {"check", "check --year abc x", "pack --out", "pack a b"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(run(args).status, 2);
    }
}

// ---- batch ---------------------------------------------------------------------------

class CliBatchTest : public CliTest {
protected:
    // A parent folder of clients: "a-client" faultless, "Client B" with an
    // error, "bureau/c3" without an employer, "bureau/abîmé" whose PERS0.DTA
    // is cut short, and "notes", no PCPAIE folder; an empty destination.
    void SetUp() override {
        // The fixture's own folder is still made; the clients below go into a separate "clients"
        // folder.
        CliTest::SetUp();
        clients_ = root_ / "clients";
        out_ = root_ / "sortie";
        // a-client has no error. Client B keeps 002's error. c3 gets an empty employer number, so
        // it has no DOSSIER.DTA. abîmé is cut below.
        write_folder_into(clients_ / "a-client", "11 1111 1111", false);
        write_folder_into(clients_ / "Client B", "22 2222 2222", true);
        write_folder_into(clients_ / "bureau" / "c3", "", false);
        write_folder_into(clients_ / "bureau" / "abîmé", "33 3333 3333", false);
        // Cut after writing, so abîmé's other tables stay whole while its PERS0.DTA header is
        // incomplete.
        fs::resize_file(clients_ / "bureau" / "abîmé" / "PERS0.DTA", 10);
        // notes holds a file but no PERS0.DTA, so it is not a client.
        fs::create_directories(clients_ / "notes");
        std::ofstream(clients_ / "notes" / "lisez-moi.txt") << "x";
        fs::create_directory(out_);
    }

    // options must end with a space, as each case's string does.
    CliRun batch(const std::string& options, const fs::path& from) {
        return run("batch " + options + "--out-dir '" + out_.string() + "' '" + from.string() +
                   "'");
    }

    // Sorted, so the listing compares whatever order the directory is read in.
    std::vector<std::string> written_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path clients_;
    fs::path out_;
};

using Names = std::vector<std::string>;

// Each pack written is, byte for byte, the pack that `pack` with the same
// options writes for that folder alone; each report counts what `check` finds.
TEST_F(CliBatchTest, WritesForEachFolderWhatPackWritesForItAlone) {
    struct Case {
        const char* options;
        const char* check_options;  // those of them that `check` takes
        const char* client_b;       // the state of the only folder with an error in 2024
    };
    // Client B's error is in 2024 (002's April slip), so in 2023 the folder is ready.
    // --allow-errors alone leaves its state as to correct, but lets its pack be written.
    const Case cases[] = {
        {"", "", "à corriger"},
        {"--allow-errors ", "", "à corriger"},
        {"--year 2023 --include-no-cnas ", "--year 2023 --include-no-cnas ", "prêt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Emptied for each case, so the files found belong to this run alone.
        fs::remove_all(out_);
        fs::create_directory(out_);
        const CliRun r = batch(c.options, clients_);
        // abîmé is in every run and is never written, so the status is 1 each time.
        EXPECT_EQ(r.status, 1);  // abîmé is never written
        const auto report = nlohmann::ordered_json::parse(r.out);
        std::vector<std::pair<std::string, std::string>> states;
        Names files;
        std::size_t written = 0;
        for (const auto& folder : report.at("folders")) {
            const std::string relative = folder.at("path");
            states.emplace_back(relative, folder.at("state").get<std::string>());
            SCOPED_TRACE(folder.dump());
            // Each folder is packed and checked alone with the same options, for comparison.
            const std::string path = "'" + (clients_ / relative).string() + "'";
            const CliRun packed = run(std::string("pack ") + c.options + path);
            const CliRun checked = run(std::string("check ") + c.check_options + path);
            if (folder.at("state") == "illisible") {
                EXPECT_EQ(packed.status, 1);
                EXPECT_TRUE(folder.at("files").empty());
                continue;
            }
            const auto check = nlohmann::ordered_json::parse(checked.out);
            EXPECT_EQ(folder.at("year"), check.at("year"));
            EXPECT_EQ(folder.at("declared"), check.at("declared"));
            EXPECT_EQ(folder.at("payroll_mass_cents"), check.at("payroll_mass_cents"));
            EXPECT_EQ(folder.at("errors"), check.at("errors").size());
            EXPECT_EQ(folder.at("warnings"), check.at("warnings").size());
            // A readable folder with no files was refused for its errors, and `pack` alone refuses
            // it too. Its signature is null.
            if (folder.at("files").empty()) {
                EXPECT_EQ(packed.status, 1);  // refused for its errors, as the batch refused it
                EXPECT_EQ(folder.at("signature"), nullptr);
                continue;
            }
            ++written;
            ASSERT_EQ(packed.status, 0) << packed.err;
            ASSERT_EQ(folder.at("files").size(), 1u);
            const std::string name = folder.at("files")[0];
            // pack prints on stderr the same file name that the batch wrote.
            EXPECT_EQ(packed.err, name + "\n");
            EXPECT_EQ(read_file(out_ / name), packed.out);
            EXPECT_EQ(folder.at("signature"),
                      nlohmann::ordered_json::parse(packed.out).at("signature"));
            files.push_back(name);
        }
        // Folders are ordered by relative path, letter case aside: "a-client", "bureau/abîmé",
        // "bureau/c3", then "Client B".
        EXPECT_EQ(states,
                  (std::vector<std::pair<std::string, std::string>>{{"a-client", "prêt"},
                                                                    {"bureau/abîmé", "illisible"},
                                                                    {"bureau/c3", "à compléter"},
                                                                    {"Client B", c.client_b}}));
        // written and not_written together make up the four PCPAIE folders; notes is not counted.
        EXPECT_EQ(report.at("written"), written);
        EXPECT_EQ(report.at("not_written"), 4 - written);
        std::sort(files.begin(), files.end());
        // The destination holds exactly the packs written.
        EXPECT_EQ(written_files(), files);  // nothing else, nothing half written
        EXPECT_EQ(report.at("unreadable_folders").dump(), "[]");
        EXPECT_EQ(r.err, std::to_string(4 - written) + " dossier(s) sur 4 non écrit(s).\n");
    }
    // What the report says of a folder it could not read, or could not complete.
    const auto report = nlohmann::ordered_json::parse(batch("", clients_).out);
    // An unreadable folder's entry has empty texts, a null year, a null signature and zero counts.
    EXPECT_EQ(report.at("folders")[1].dump(),
              R"({"path":"bureau/abîmé","state":"illisible","reason":"PERS0.DTA est tronqué — le )"
              R"(fichier s'arrête avant la fin de son en-tête. Si PCPAIE est ouvert, il est )"
              R"(peut-être en train de l'écrire : fermez PCPAIE puis réessayez.",)"
              R"("employer_number":"","company_name":"","year":null,"declared":0,)"
              R"("payroll_mass_cents":0,"errors":0,"warnings":0,"alerts":0,"files":[],)"
              R"("signature":null})");
    EXPECT_EQ(report.at("folders")[2].at("reason"),
              "Le N° employeur (cotisant) doit contenir exactement 10 chiffres. La raison "
              "sociale est recommandée.");
    // c3 is written under the draft name because it has no employer number, although its state is
    // to complete.
    EXPECT_EQ(report.at("folders")[2].at("files").dump(), R"(["salvbox-2024-brouillon.salvbox"])");
}

// With --summary each pack has its printed summary beside it; a second folder
// of the same names (a copy of a client) is refused and names the first.
TEST_F(CliBatchTest, SummariesBesideThePacksAndNoNameWrittenTwice) {
    // "a-client copie" sorts right after "a-client", so it is the second folder and the one
    // refused.
    fs::copy(clients_ / "a-client", clients_ / "a-client copie");
    const CliRun r = batch("--summary ", clients_);
    EXPECT_EQ(r.status, 1);
    const auto report = nlohmann::ordered_json::parse(r.out);
    const auto& first = report.at("folders")[0];
    const auto& copy = report.at("folders")[1];
    EXPECT_EQ(first.at("files").dump(),
              R"(["salvbox-2024-1111111111.salvbox","recapitulatif-2024-1111111111.pdf"])");
    EXPECT_EQ(copy.at("path"), "a-client copie");
    EXPECT_EQ(copy.at("state"), "nom déjà pris");
    EXPECT_EQ(
        copy.at("reason"),
        "\u00AB\u00A0salvbox-2024-1111111111.salvbox\u00A0\u00BB est d\u00E9j\u00E0 \u00E9crit "
        "pour le dossier \u00AB\u00A0a-client\u00A0\u00BB.");
    // The copy's pack is built from the same data, so its signature equals the first folder's,
    // even though the copy is not written.
    EXPECT_EQ(copy.at("signature"), first.at("signature"));
    // Besides a-client's files, c3's draft pack and summary are written. Client B's error keeps it
    // out.
    EXPECT_EQ(written_files(),
              (Names{"recapitulatif-2024-1111111111.pdf", "recapitulatif-2024-brouillon.pdf",
                     "salvbox-2024-1111111111.salvbox", "salvbox-2024-brouillon.salvbox"}));
    const std::string text = pdf_text(out_ / "recapitulatif-2024-1111111111.pdf");
    EXPECT_NE(text.find("Pack : salvbox-2024-1111111111.salvbox \u00B7 signature SHA-256 : " +
                        first.at("signature").get<std::string>()),
              std::string::npos)
        << text;
}

TEST_F(CliBatchTest, ExitStatusAndFailures) {
    // One faultless folder, chosen itself: written, status 0.
    const CliRun one = batch("", clients_ / "a-client");
    // A client folder chosen itself is reported under the path ".", with status 0 and nothing on
    // stderr.
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "");
    // `pack` on the same folder supplies the signature that the report must show.
    const CliRun packed = run("pack '" + (clients_ / "a-client").string() + "'");
    const std::string signature = nlohmann::ordered_json::parse(packed.out).at("signature");
    EXPECT_EQ(
        one.out,
        R"({"folders":[{"path":".","state":"prêt","reason":null,"employer_number":"1111111111",)"
        R"("company_name":"Sarl Étoile","year":2024,"declared":1,"payroll_mass_cents":18000000,)"
        R"("errors":0,"warnings":0,"alerts":0,"files":["salvbox-2024-1111111111.salvbox"],)"
        R"("signature":")" +
            signature +
            R"("}],"unreadable_folders":[],"written":1,"not_written":0})"
            "\n");

    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string out;
        std::string err;  // empty: a usage text
    };
    const std::string out = " --out-dir '" + out_.string() + "' ";
    const std::string clients = "'" + clients_.string() + "'";
    // Usage mistakes give status 2 with the batch's usage text and nothing on stdout. A missing
    // destination or folder gives status 1 with its reason. A folder holding no PCPAIE folder
    // still prints an empty report, with status 1 and the message on stderr.
    const Case cases[] = {
        {"nothing", "batch", 2, "", ""},
        {"no destination", "batch " + clients, 2, "", ""},
        {"no folder", "batch" + out, 2, "", ""},
        {"two folders", "batch" + out + clients + " " + clients, 2, "", ""},
        {"a year that is no number", "batch --year 20x4" + out + clients, 2, "", ""},
        {"an unknown option", "batch --quiet" + out + clients, 2, "", ""},
        {"no such destination", "batch --out-dir '" + (root_ / "absente").string() + "' " + clients,
         1, "",
         "Le dossier de destination ne peut pas être lu — fichier ou dossier introuvable.\n"},
        {"no such folder", "batch" + out + "'" + (root_ / "absent").string() + "'", 1, "",
         "le dossier ne peut pas être lu — fichier ou dossier introuvable.\n"},
        {"no PCPAIE folder", "batch" + out + "'" + (clients_ / "notes").string() + "'", 1,
         R"({"folders":[],"unreadable_folders":[],"written":0,"not_written":0})"
         "\n",
         "Aucun dossier PCPAIE (PERS0.DTA) dans ce dossier ni dans ses sous-dossiers, sur 3 "
         "niveaux.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        if (c.err.empty())
            EXPECT_TRUE(r.err.starts_with("usage: salvane-cli batch")) << r.err;
        else
            EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
}  // namespace salvane
