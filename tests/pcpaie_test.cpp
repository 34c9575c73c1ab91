// Tests of the folder scan on small PCPAIE folders written at test time: the
// normalisers, table lookup, every stage and its warnings, periods and amount
// lines, completion from the slips, ordering, the exact progress reports,
// fatal errors, the folder left untouched, and the sample folder.
//
// Sections: helpers · normalisers · find_file · stages and warnings · pay slips ·
// completion and ordering · progress · failures · sample folder.
#include "pcpaie.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>

#include "dbf_writer.hpp"
#include "temp_dir.hpp"
#include "sample_folder.hpp"

namespace salvane {

// These PrintTo overloads let gtest print progress reports and employees in failure messages. They
// sit in namespace salvane so that argument-dependent lookup finds them. int{} makes a byte-sized
// field print as a number, not as a character.
void PrintTo(const ScanProgress& p, std::ostream* os) {
    *os << "(" << p.stage << ", " << p.done << ", " << p.total << ", " << int{p.percent} << ", "
        << p.detail << ")";
}

void PrintTo(const EmployeeScan& e, std::ostream* os) {
    *os << "{" << e.matricule << " | " << e.last_name << " | " << e.first_name << " | " << e.nas
        << " | " << e.birth_date << " | " << e.hire_date << " | " << e.exit_date << " | "
        << e.function << " | no_cnas " << e.no_cnas << " shortened " << e.nas_shortened
        << " paies_only " << e.paies_only << " |";
    for (const auto& [year, quarters] : e.years) {
        *os << " " << year << ":";
        for (const auto& q : quarters) *os << " " << q.salary_cents << "/" << int{q.months};
    }
    *os << "}";
}

namespace {

using testing::FieldSpec;
using testing::TableRow;
using Folder = testing::TempDir;
namespace fs = std::filesystem;

// kMax and kMin are the bounds that salary sums are expected to saturate at.
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

// ---- helpers --------------------------------------------------------------------


struct Pers {
    // Mirrors one PERS0 record; empty strings are written as blank fields.
    std::string matricule{}, nom{}, prenom{}, nas{}, naiss{}, entree{}, sortie{};
    std::string sect1{}, fonction{}, fonc{}, emploi{}, poste{};
    bool no_cnas = false;
    bool deleted = false;
};

// The dBASE type letters used are C character, D date, L logical, N numeric and M memo.
const std::vector<FieldSpec> kPersFields = {
    {"MATRICULE", 'C', 10},  {"NOM", 'C', 20},        {"PRENOM", 'C', 20},
    {"N_SECU_SLE", 'C', 24}, {"NAISS_DATE", 'C', 12}, {"DTE_ENTREE", 'D', 8},
    {"DTE_SORTIE", 'D', 8},  {"SECT1", 'C', 4},       {"FONCTION", 'C', 20},
    {"FONC", 'C', 20},       {"EMPLOI", 'C', 20},     {"POSTE", 'C', 20},
    {"NO_CNAS", 'L', 1}};

// Names go in as CP1252, which the scan must turn back into the UTF-8 the tests compare with.
// claimed is passed to finish so a test can give the header a record count that differs from the
// records written. ASSERT inside this helper only returns from the helper; the calling test goes
// on.
void write_pers0(const std::string& path, const std::vector<Pers>& people,
                 std::optional<std::uint32_t> claimed = {}) {
    auto w = testing::DbfWriter::create(path, kPersFields);
    ASSERT_TRUE(w.has_value()) << w.error();
    for (const auto& p : people)
        w->add({p.matricule, testing::to_cp1252(p.nom), testing::to_cp1252(p.prenom), p.nas,
                p.naiss, p.entree, p.sortie, p.sect1, p.fonction, p.fonc, p.emploi, p.poste,
                p.no_cnas ? "T" : "F"},
               p.deleted);
    ASSERT_TRUE(w->finish(claimed).has_value());
}

// montants is written to the memo field, so each slip's amount lines live in PAIES.DBT beside
// PAIES.DTA.
struct Slip {
    std::string mois{}, matricule{}, montants{}, nas{}, nom{}, prenom{}, sect1{};
    bool deleted = false;
};

const std::vector<FieldSpec> kSlipFields = {
    {"MOIS", 'C', 12},   {"MATRICULE", 'C', 10}, {"N_SECU_SLE", 'C', 24}, {"NOM", 'C', 20},
    {"PRENOM", 'C', 20}, {"SECT1", 'C', 4},      {"MONTANTS", 'M', 10}};

// Matricules are converted to CP1252 here, unlike in PERS0, so paies-only matricules such as "é"
// can be written.
void write_paies(const std::string& path, const std::vector<Slip>& slips,
                 std::optional<std::uint32_t> claimed = {}) {
    auto w = testing::DbfWriter::create(path, kSlipFields);
    ASSERT_TRUE(w.has_value()) << w.error();
    for (const auto& s : slips)
        w->add({s.mois, testing::to_cp1252(s.matricule), s.nas, testing::to_cp1252(s.nom),
                testing::to_cp1252(s.prenom), s.sect1, s.montants},
               s.deleted);
    ASSERT_TRUE(w->finish(claimed).has_value());
}

// RUBRIQUEX with the given IS_SECU_S flags (deleted records marked by `deleted`).
void write_rubriques(const std::string& path, const std::vector<bool>& secu,
                     const std::vector<bool>& deleted = {}) {
    // Each row gets a filler label and T or F for IS_SECU_S. Indices past the end of the deleted
    // vector count as live.
    std::vector<TableRow> rows;
    for (std::size_t i = 0; i < secu.size(); ++i)
        rows.push_back({{"item", secu[i] ? "T" : "F"}, i < deleted.size() && deleted[i]});
    ASSERT_TRUE(testing::write_table(path, {{"LIBELLE", 'C', 20}, {"IS_SECU_S", 'L', 1}}, rows));
}

// Each record is TABLE, CODE and LIBELLE; the label is stored in CP1252.
void write_valeurs(const std::string& path,
                   const std::vector<std::array<std::string, 3>>& records) {
    std::vector<TableRow> rows;
    for (const auto& [table, code, label] : records)
        rows.push_back({{table, code, testing::to_cp1252(label)}});
    ASSERT_TRUE(testing::write_table(
        path, {{"TABLE", 'C', 5}, {"CODE", 'C', 6}, {"LIBELLE", 'C', 30}}, rows));
}

// Keeps the scan's result together with every progress report, in the order they came.
struct Scan {
    std::expected<ScanResult, std::string> result;
    std::vector<ScanProgress> reports;
};

// The sink copies each report, so the progress tests can compare the full sequence.
Scan scan(const Folder& folder) {
    Scan s;
    s.result =
        scan_pcpaie_folder(folder.dir(), [&](const ScanProgress& p) { s.reports.push_back(p); });
    return s;
}

// Linear search by matricule. It returns null when absent, which the tests use to show that no
// employee was created.
const EmployeeScan* employee(const ScanResult& r, std::string_view matricule) {
    for (const auto& e : r.employees)
        if (e.matricule == matricule) return &e;
    return nullptr;
}

// ---- normalisers ------------------------------------------------------------------

TEST(NormalizeNas, KeepsDigitsAndShortensOnlyOverTwelveWithAValidKey) {
    // The cases show the rules. Separators are dropped. Thirteen or fourteen digits are cut to
    // twelve only when the key check passes. Twelve digits stay as they are even with a wrong key.
    // Non-ASCII digits are dropped, so "٨٥ 1" keeps only "1".
    struct Case {
        const char* name;
        const char* raw;
        const char* nas;
        bool shortened;
    } const cases[] = {
        {"groups and dash", "85 01 234 567-38", "850123456738", false},
        {"fourteen digits, valid key", "85 0123 4567 38 01", "850123456738", true},
        {"thirteen digits, valid key", "8501234567389", "850123456738", true},
        {"fourteen digits, wrong key", "85 0123 4567 39 01", "85012345673901", false},
        {"key 99 of a zero base", "0000000000991", "000000000099", true},
        {"base without key (S = 99)", "9999990909001", "9999990909001", false},
        {"twelve digits with a wrong key stay", "850123456739", "850123456739", false},
        {"eleven digits", "85012345673", "85012345673", false},
        {"Arabic-Indic digits are not digits", "\u0668\u0665 1", "1", false},
        {"empty", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = normalize_nas(c.raw);
        EXPECT_EQ(n.nas, c.nas);
        EXPECT_EQ(n.shortened, c.shortened);
    }
}

TEST(IsoDate, ConvertsEightDigitsOnly) {
    // Only exactly eight ASCII digits, after trimming, become YYYY-MM-DD, and a zero month or day
    // is not rejected. Any other value comes back trimmed but otherwise as it was, as " 1985041 "
    // gives "1985041".
    struct Case {
        const char* raw;
        const char* iso;
    } const cases[] = {
        {"19850415", "1985-04-15"},   {" 19850415\t", "1985-04-15"}, {"19850000", "1985-00-00"},
        {"15/04/1985", "15/04/1985"}, {"1985-4-15", "1985-4-15"},    {" 1985041 ", "1985041"},
        {"198504150", "198504150"},   {"1985O415", "1985O415"},      {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(iso_date(c.raw), c.iso);
    }
}

// ---- find_file -----------------------------------------------------------------------

TEST(FindFile, MatchesUpperCasedRegularFilesDirectlyInside) {
    // A directory named like a table and a table inside a subfolder must not match. The name is
    // compared whole after upper-casing, so "PERS0" does not match pers0.Dta. A folder that does
    // not exist gives nullopt rather than an error.
    Folder f;
    fs::create_directory(f.file("DOSSIER.DTA"));  // a directory is not a table
    fs::create_directory(f.file("sub"));
    std::ofstream(f.at("sub/VALEURS.DTA")) << "x";
    std::ofstream(f.at("pers0.Dta")) << "x";
    std::ofstream(f.at("paiés.dta")) << "x";

    EXPECT_EQ(find_file(f.dir(), "PERS0.DTA"), f.file("pers0.Dta"));
    EXPECT_EQ(find_file(f.dir(), "PAIÉS.DTA"), f.file("paiés.dta"));
    EXPECT_EQ(find_file(f.dir(), "DOSSIER.DTA"), std::nullopt);
    EXPECT_EQ(find_file(f.dir(), "VALEURS.DTA"), std::nullopt);
    EXPECT_EQ(find_file(f.dir(), "PERS0"), std::nullopt);
    EXPECT_EQ(find_file(f.file("missing"), "PERS0.DTA"), std::nullopt);

    // Full upper-casing: ß becomes SS, the long s S and the dotless i I.
    Folder g;
    std::ofstream(g.at("doßier.dta")) << "x";
    std::ofstream(g.at("valeurſ.dta")) << "x";
    std::ofstream(g.at("rubrıquex.dta")) << "x";
    EXPECT_EQ(find_file(g.dir(), "DOSSIER.DTA"), g.file("doßier.dta"));
    EXPECT_EQ(find_file(g.dir(), "VALEURS.DTA"), g.file("valeurſ.dta"));
    EXPECT_EQ(find_file(g.dir(), "RUBRIQUEX.DTA"), g.file("rubrıquex.dta"));
}

// ---- stages and warnings ---------------------------------------------------------------

TEST(Scan, FolderWithOnlyLowerCasePers0WarnsForEachMissingTableInOrder) {
    // Only PERS0 exists. One warning each for DOSSIER, RUBRIQUEX and PAIES comes in that order,
    // and the absent VALEURS adds none.
    Folder f;
    write_pers0(f.file("pers0.dta"), {{.matricule = "7", .nom = "AÏT", .nas = "850123456738"}});
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    const ScanResult& r = *s.result;
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              "DOSSIER.DTA introuvable — employeur à saisir.",
                              "RUBRIQUEX.DTA introuvable — cotisable lu via R500 uniquement.",
                              "PAIES.DTA introuvable — aucun salaire importé.",
                          }));
    EXPECT_FALSE(r.company.has_value());
    EXPECT_EQ(r.pay_records_read, 0u);
    EXPECT_TRUE(r.years.empty());
    ASSERT_EQ(r.employees.size(), 1u);
    EXPECT_EQ(r.employees[0].last_name, "AÏT");
    EXPECT_TRUE(r.employees[0].years.empty());
}

TEST(Scan, ReadsTheEmployerFromTheFirstLiveDossierRecord) {
    Folder f;
    // The first record is deleted, so the second live one supplies the employer and the third is
    // never read.
    const std::vector<FieldSpec> fields = {{"DOSS_NOM", 'C', 30},
                                           {"DOSS_RUE", 'C', 30},
                                           {"DOSS_VIL", 'C', 20},
                                           {"DOSS_NSECU", 'C', 20},
                                           {"DOSS_SEC1", 'C', 8}};
    ASSERT_TRUE(testing::write_table(
        f.file("DOSSIER.DTA"), fields,
        {{{"OLD", "", "", "", ""}, true},
         {{testing::to_cp1252("  SARL Béjaïa "), "", "ALGER", "06 1234-5678 42", "CP 0610"}},
         {{"SECOND", "x", "y", "1", "2"}}}));
    write_pers0(f.file("PERS0.DTA"), {});
    auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    // Name trimmed and decoded from CP1252, separators gone from the number, SECT1 reduced to its
    // digits, and the city used where the street is blank.
    EXPECT_EQ(s.result->company, (ScanCompany{"0612345678", "SARL Béjaïa", "ALGER", "0610"}));

    ASSERT_TRUE(testing::write_table(f.file("DOSSIER.DTA"), fields,
                                     {{{"X", "12 rue Didouche", " ", "123-456-789", ""}}}));
    s = scan(f);
    ASSERT_TRUE(s.result.has_value());
    EXPECT_EQ(s.result->company, (ScanCompany{"123456789", "X", "12 rue Didouche", ""}));

    // With only a deleted record the table counts as empty: no employer, and "DOSSIER.DTA vide."
    // replaces the not-found warning.
    ASSERT_TRUE(testing::write_table(f.file("DOSSIER.DTA"), fields, {{{"GONE"}, true}}));
    s = scan(f);
    ASSERT_TRUE(s.result.has_value());
    EXPECT_FALSE(s.result->company.has_value());
    EXPECT_EQ(s.result->warnings.front(), "DOSSIER.DTA vide.");
}

TEST(Scan, ResolvesFunctionLabels) {
    // With VALEURS, a code found among its FNC rows takes that row's label, through SECT1 (1, 6)
    // or FONCTION (2). The table name must be exactly FNC (7), so "fnc" is ignored. A later row
    // replaces an earlier one with the same code, so 9 gives Magasinier. An empty label gives
    // nothing (8). Without VALEURS, texts such as COMPTABLE, MAG, Soudeur or Gardien are kept,
    // while 12, 7 and 4 give nothing.
    struct Case {
        Pers pers;
        const char* with_valeurs;
        const char* without_valeurs;
    } const cases[] = {
        {{.matricule = "1", .sect1 = "12", .fonction = "COMPTABLE"}, "CHAUFFEUR", "COMPTABLE"},
        {{.matricule = "2", .fonction = "12"}, "CHAUFFEUR", ""},
        {{.matricule = "3", .fonction = "7"}, "", ""},
        {{.matricule = "4", .fonction = "AB", .emploi = "Soudeur"}, "Soudeur", "Soudeur"},
        {{.matricule = "5", .poste = "Gardien"}, "Gardien", "Gardien"},
        {{.matricule = "6", .sect1 = "9", .fonc = "MAG"}, "Magasinier", "MAG"},
        {{.matricule = "7", .sect1 = "3"}, "", ""},
        {{.matricule = "8", .fonction = "4"}, "", ""},
    };
    Folder f;
    std::vector<Pers> people;
    for (const auto& c : cases) people.push_back(c.pers);
    write_pers0(f.file("PERS0.DTA"), people);
    for (const bool with_valeurs : {true, false}) {
        if (with_valeurs)
            write_valeurs(f.file("VALEURS.DTA"), {{"FNC", "12", "CHAUFFEUR"},
                                                  {"FNC", "9", "Gardien"},
                                                  {"FNC", "9", "Magasinier"},  // replaces
                                                  {"fnc", "3", "Chef"},        // not FNC
                                                  {"FNC", "4", ""},            // no label
                                                  {"SIT", "MAG", "Marié"}});
        else
            fs::remove(f.file("VALEURS.DTA"));
        const auto s = scan(f);
        ASSERT_TRUE(s.result.has_value()) << s.result.error();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.pers.matricule + (with_valeurs ? " with VALEURS" : " without VALEURS"));
            const auto* e = employee(*s.result, c.pers.matricule);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->function, with_valeurs ? c.with_valeurs : c.without_valeurs);
        }
    }
}

TEST(Scan, ReadsPers0RecordsIntoEmployees) {
    Folder f;
    // The record for matricule " 9 " shows fields trimmed, a fourteen-digit NAS shortened, and
    // both date forms converted. A blank matricule makes no employee, and the deleted A9 is
    // skipped for the live one. The second "10" record replaces the first whole, birth date
    // included.
    write_pers0(f.file("PERS0.DTA"), {{.matricule = " 9 ",
                                       .nom = " Chérif ",
                                       .prenom = "Lounès",
                                       .nas = "85 0123 4567 38 00",
                                       .naiss = "19850415",
                                       .entree = "20100301",
                                       .sortie = "",
                                       .no_cnas = true},
                                      {.matricule = "10", .nom = "FIRST", .naiss = "15/04/1985"},
                                      {.matricule = "", .nom = "BLANK"},
                                      {.matricule = "A9", .naiss = "1985-4-15", .deleted = true},
                                      {.matricule = "A9", .nom = "A nine"},
                                      {.matricule = "A10"},
                                      {.matricule = "10", .nom = "SECOND", .nas = "123"}});
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    const ScanResult& r = *s.result;
    std::vector<std::string> order;
    for (const auto& e : r.employees) order.push_back(e.matricule);
    // Matricules are sorted byte-wise, so "10" precedes "9" and "A10" precedes "A9".
    EXPECT_EQ(order, (std::vector<std::string>{"10", "9", "A10", "A9"}));

    EmployeeScan nine;
    nine.matricule = "9";
    nine.last_name = "Chérif";
    nine.first_name = "Lounès";
    nine.nas = "850123456738";
    nine.birth_date = "1985-04-15";
    nine.hire_date = "2010-03-01";
    nine.no_cnas = true;
    nine.nas_shortened = true;
    EXPECT_EQ(*employee(r, "9"), nine);
    EXPECT_EQ(employee(r, "10")->last_name, "SECOND");  // the later record wins
    EXPECT_EQ(employee(r, "10")->nas, "123");
    EXPECT_EQ(employee(r, "10")->birth_date, "");
    EXPECT_EQ(employee(r, "A9")->last_name, "A nine");
    EXPECT_EQ(r.warnings.back(),
              "1 salarié(s) marqué(s) non affilié(s) (NO_CNAS) — exclus par défaut.");
}

TEST(Scan, NumericAndLowerCaseFieldsReadAsTheirTexts) {
    // Matricules and social-security numbers kept as numbers, field names in
    // lower case, NO_CNAS as a number.
    Folder f;
    // Matricules and NAS stored as N fields, lower-case field names, and NO_CNAS as the number 1
    // must all read like their character forms.
    ASSERT_TRUE(testing::write_table(
        f.file("PERS0.DTA"),
        {{"matricule", 'N', 6}, {"n_secu_sle", 'N', 14}, {"nom", 'C', 10}, {"no_cnas", 'N', 1}},
        {{{"42", "850123456738", "ALI", "1"}}, {{"7", "", "BOB", "0"}}}));
    ASSERT_TRUE(testing::write_table(
        f.file("PAIES.DTA"),
        {{"MOIS", 'C', 8}, {"Matricule", 'N', 6}, {"N_Secu_Sle", 'N', 14}, {"Montants", 'M', 10}},
        {{{"012024", "7", "900123456700", "R500 100"}}, {{"022024", "43", "", "R500 5"}}}));
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    const ScanResult& r = *s.result;
    // The slip for 43 adds a paies-only employee, sorted among the others. Amounts are DA, so R500
    // 5 gives 500 centimes.
    ASSERT_EQ(r.employees.size(), 3u);
    EXPECT_EQ(r.employees[0].matricule, "42");
    EXPECT_EQ(r.employees[0].nas, "850123456738");
    EXPECT_EQ(r.employees[0].last_name, "ALI");
    EXPECT_TRUE(r.employees[0].no_cnas);
    EXPECT_EQ(r.employees[1].matricule, "43");
    EXPECT_TRUE(r.employees[1].paies_only);
    EXPECT_EQ(r.employees[1].years.at(2024)[0].salary_cents, 500);
    EXPECT_EQ(r.employees[2].matricule, "7");
    EXPECT_EQ(r.employees[2].nas, "900123456700");  // from its slip
    EXPECT_FALSE(r.employees[2].no_cnas);
    EXPECT_EQ(r.employees[2].years.at(2024)[0].salary_cents, 10000);
}

// Each count line appears only when its count is positive, and always in this order. The order is
// unreadable periods, missing or non-standard NAS, paies-only matricules, shortened NAS, then
// NO_CNAS. TOT-PAIE and JANVIER are the two unreadable periods, P1 is the paies-only matricule,
// and employee 2's fourteen digits are the shortened NAS.
TEST(Scan, SummaryLinesCountInTheirOrderAndOnlyWhenPositive) {
    Folder f;
    write_rubriques(f.file("RUBRIQUEX.DTA"), {true});
    write_pers0(f.file("PERS0.DTA"), {{.matricule = "1", .nas = "8501234567"},
                                      {.matricule = "2", .nas = "85012345673801", .no_cnas = true},
                                      {.matricule = "3", .nas = "850123456738"}});
    write_paies(f.file("PAIES.DTA"), {{.mois = "TOT-PAIE", .montants = "R500 9"},
                                      {.mois = "012024", .matricule = "P1", .montants = "R500 9"},
                                      {.mois = "JANVIER", .matricule = "1"}});
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    EXPECT_EQ(
        s.result->warnings,
        (std::vector<std::string>{
            "DOSSIER.DTA introuvable — employeur à saisir.",
            "2 enregistrement(s) PAIES à période illisible ignoré(s) (TOT-PAIE inclus).",
            "1 salarié(s) avec N° SS absent ou non standard (à compléter dans le tableau).",
            "1 matricule(s) présent(s) dans PAIES mais absent(s) de PERS0 — fiche(s) à compléter.",
            "1 N° SS à plus de 12 chiffres raccourci(s) automatiquement (clé CNAS vérifiée).",
            "1 salarié(s) marqué(s) non affilié(s) (NO_CNAS) — exclus par défaut.",
        }));

    // In the rewritten folder every count is zero. With RUBRIQUEX, PAIES and an empty VALEURS
    // present, only the DOSSIER line is left.
    write_paies(f.file("PAIES.DTA"), {{.mois = "012024", .matricule = "3", .montants = "R500 9"}});
    write_pers0(f.file("PERS0.DTA"), {{.matricule = "3", .nas = "850123456738"}});
    write_valeurs(f.file("VALEURS.DTA"), {});
    const auto quiet = scan(f);
    ASSERT_TRUE(quiet.result.has_value());
    EXPECT_EQ(quiet.result->warnings,
              (std::vector<std::string>{"DOSSIER.DTA introuvable — employeur à saisir."}));
}

// ---- pay slips -----------------------------------------------------------------------------

TEST(PaySlips, ReadsEveryPeriodForm) {
    // year 0 marks an unreadable period: the slip is skipped and, with no other slip, its
    // matricule makes no employee. The quarter is (month - 1) / 3, so 06 gives 1 and 07 gives 2. A
    // period with a trailing letter, like 032024A, adds its amount but no month. Years 1900 to
    // 2100 are accepted; 1899, 2101, month 0 and month 13 are not.
    struct Case {
        const char* mois;
        std::uint32_t year;  // 0: unreadable
        int quarter;
        bool counted;
    } const cases[] = {
        {"012024", 2024, 0, true},    {"2024-01", 2024, 0, true},    {"01-2024", 2024, 0, true},
        {"1-2024", 2024, 0, true},    {"2024 - 3", 2024, 0, true},   {"032024A", 2024, 0, false},
        {"012024R", 2024, 0, false},  {"062024", 2024, 1, true},     {"072024", 2024, 2, true},
        {"122024", 2024, 3, true},    {"2024-+12", 2024, 3, true},   {"001-2024", 2024, 0, true},
        {" 2100-12 ", 2100, 3, true}, {"011900", 1900, 0, true},     {"2024-3X", 2024, 0, false},
        {"TOT-PAIE", 0, 0, false},    {"13-2024", 0, 0, false},      {"2024", 0, 0, false},
        {"01/2024", 0, 0, false},     {"JANVIER 2024", 0, 0, false}, {"2024-00", 0, 0, false},
        {"012101", 0, 0, false},      {"011899", 0, 0, false},       {"2024-256", 0, 0, false},
        {"12024", 0, 0, false},       {"0120245", 0, 0, false},      {"2024-1-2", 0, 0, false},
        {"20-24-1", 0, 0, false},     {"-2024", 0, 0, false},        {"R2024-01", 0, 0, false},
    };
    Folder f;
    std::vector<Slip> slips;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        slips.push_back(
            {.mois = cases[i].mois, .matricule = "E" + std::to_string(i), .montants = "R500 1"});
    slips.push_back({.mois = "", .matricule = "EMPTY", .montants = "R500 1"});
    write_pers0(f.file("PERS0.DTA"), {});
    write_paies(f.file("PAIES.DTA"), slips);
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    // Starts at 1 for the extra slip with an empty MOIS, which is unreadable too.
    std::uint64_t unreadable = 1;  // the empty MOIS
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.mois);
        const auto* e = employee(*s.result, "E" + std::to_string(i));
        if (c.year == 0) {
            EXPECT_EQ(e, nullptr);
            ++unreadable;
            continue;
        }
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->years.size(), 1u);
        ASSERT_TRUE(e->years.contains(c.year));
        YearQuarters expected{};
        // Every slip carries R500 1, so the quarter holds 100 centimes and a month count of 1, or
        // 0 for a suffixed period.
        expected[c.quarter] = {100, std::uint8_t(c.counted ? 1 : 0)};
        EXPECT_EQ(e->years.at(c.year), expected);
    }
    // pay_records_read counts every live slip, readable or not: the 30 cases plus the empty one.
    EXPECT_EQ(s.result->pay_records_read, slips.size());
    EXPECT_EQ(s.result->unreadable_periods, unreadable);
}

TEST(PaySlips, TakesTheContributorySalaryFromAmountLines) {
    struct Case {
        const char* name;
        const char* montants;
        std::int64_t cents;
    };
    // 40 pairs of a contributory R001 1.01 and a non-contributory R003 5 give 40.40 DA, so 4040
    // centimes.
    std::string many_items;  // more than a slip usually has
    for (int i = 0; i < 40; ++i) many_items += "R001 1.01\r\nR003 5\r\n";
    const std::string r500_then_many_items = "R500 7\n" + many_items;
    // The rules shown: the last readable R500 wins. Without one, the contributory items R001 and
    // R002 are summed while R003 is left out, so 45000 + 500 gives 4550000 centimes. "R5002" reads
    // as R500 with amount 2. 10.125 DA rounds half away from zero to 1013. Infinities and 1e300
    // saturate, and nan gives 0. The expected 0 for 1 + 1e16 - 1e16 fits a floating sum in line
    // order, where the 1 is lost against 1e16.
    const Case cases[] = {
        {"R500 wins over items", "R500 40000\r\nR001 45000", 4000000},
        {"items without R500", "R001 45000.00\nR002 500\nR003 7", 4550000},
        {"last R500 wins", "R500 100\nR500 200\nR001 5", 20000},
        {"unreadable last R500", "R500 100\nR500 12,5", 10000},
        {"all R500 unreadable: items", "R500 12,5\nR001 7", 700},
        {"lower-case r and short code ignored", "r500 100\nR50 100\nR 001 3", 0},
        {"code glued to its amount", "R500100", 10000},
        {"half away from zero", "R500 10.125", 1013},
        {"negative half away from zero", "R500 -10.125", -1013},
        {"white space and exponent", "  R500   1e2  \r\n\r\n", 10000},
        {"non-contributory item", "R003 100\nR002 -0.5", -50},
        {"nothing usable", "NET 100\nR500\nR5OO 1", 0},
        {"not a number", "R500 nan", 0},
        {"infinity saturates", "R500 inf", kMax},
        {"minus infinity saturates", "R500 -inf", kMin},
        {"beyond 64 bits saturates", "R500 1e300", kMax},
        {"no lines at all", "", 0},
        // Lines longer than a word, line feeds anywhere in one, Arabic text.
        {"the last R500 among short lines", "R500 1\nR5002\nZ", 200},
        {"R500 before a long line", "R500 300\nnote \xC7\xE1\xD5\xC7\xDD\xED : 0123456789 abcdefghij", 30000},
        {"R500 between long item lines",
         "R001 1000.00\r\nR500 2500.00\r\nR001 1000.00\r\nR002 1000.00\r\nR003 1000.00\r\n", 250000},
        {"items added in line order", "R001 1\nR002 1e16\nR001 -1e16", 0},
        {"very many items", many_items.c_str(), 4040},
        {"very many items after an R500", r500_then_many_items.c_str(), 700},
        {"long item lines without R500",
         "R001 1000.00\r\nR002 0.25\r\nR003 99999.99\r\nR001 1000.00\r\n\nR002 1000.00\r\n", 300025},
    };
    Folder f;
    // R001 and R002 are contributory and R003 is not.
    write_rubriques(f.file("RUBRIQUEX.DTA"), {true, true, false});
    std::vector<Slip> slips;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        slips.push_back({.mois = "012024",
                         .matricule = "E" + std::to_string(i),
                         .montants = cases[i].montants});
    write_pers0(f.file("PERS0.DTA"), {});
    write_paies(f.file("PAIES.DTA"), slips);
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto* e = employee(*s.result, "E" + std::to_string(i));
        ASSERT_NE(e, nullptr);
        // Every slip is for January 2024, so each lands in quarter 0 with one month.
        EXPECT_EQ(e->years.at(2024)[0], (QuarterAgg{cases[i].cents, 1}));
    }
}

TEST(PaySlips, ItemCodesArePositionsAmongLiveRubriques) {
    // Five live items, the 2nd and 5th contributory; a deleted (flagged) record
    // sits between them and takes no number.
    Folder f;
    // Live records are numbered 1 to 5, skipping the deleted third, and only live numbers 2 and 5
    // are contributory. So R002 100 and R005 10 count, R003 1000 points at a non-contributory live
    // item, and R006 has no live item. The sum is 110 DA, which is 11000 centimes.
    write_rubriques(f.file("RUBRIQUEX.DTA"), {false, true, true, false, false, true},
                    {false, false, true, false, false, false});
    write_pers0(f.file("PERS0.DTA"), {{.matricule = "1"}});
    write_paies(
        f.file("PAIES.DTA"),
        {{.mois = "012024", .matricule = "1", .montants = "R002 100\nR003 1000\nR005 10\nR006 5"}});
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    EXPECT_EQ(s.result->employees[0].years.at(2024)[0].salary_cents, 11000);
}

TEST(PaySlips, WithoutRubriquesOnlyR500Counts) {
    Folder f;
    write_pers0(f.file("PERS0.DTA"), {{.matricule = "1"}});
    // Without RUBRIQUEX no item counts. February's R001 gives 0 centimes but still a month, and
    // May's R500 1 gives 100 centimes in quarter 1.
    write_paies(f.file("PAIES.DTA"),
                {{.mois = "022024", .matricule = "1", .montants = "R001 45000"},
                 {.mois = "052024", .matricule = "1", .montants = "R500 1"}});
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    const YearQuarters expected = {QuarterAgg{0, 1}, QuarterAgg{100, 1}, {}, {}};
    EXPECT_EQ(s.result->employees[0].years.at(2024), expected);
}

TEST(PaySlips, QuarterSumsAndMonthsSaturate) {
    Folder f;
    write_pers0(f.file("PERS0.DTA"), {{.matricule = "1"}, {.matricule = "2"}});
    std::vector<Slip> slips;
    // 300 slips spread over January to March all land in quarter 0: 300 × 0.01 DA is 300 centimes,
    // and the 300 months stop at the uint8 maximum 255.
    for (int i = 0; i < 300; ++i)
        slips.push_back({.mois = "0" + std::to_string(1 + i % 3) + "2024",
                         .matricule = "1",
                         .montants = "R500 0.01"});
    // 3 × 4e16 DA = 1.2e19 centimes, beyond the 64-bit range, then back down.
    for (const char* amount : {"4e16", "4e16", "4e16", "-1"})
        slips.push_back(
            {.mois = "012024", .matricule = "2", .montants = std::string("R500 ") + amount});
    for (const char* amount : {"-4e16", "-4e16", "-4e16"})
        slips.push_back(
            {.mois = "042024", .matricule = "2", .montants = std::string("R500 ") + amount});
    write_paies(f.file("PAIES.DTA"), slips);
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    EXPECT_EQ(employee(*s.result, "1")->years.at(2024)[0], (QuarterAgg{300, 255}));
    // The sum saturates at each step, not at the end. Three × 4e16 DA overflow to kMax, and the -1
    // DA then gives kMax - 100.
    EXPECT_EQ(employee(*s.result, "2")->years.at(2024)[0], (QuarterAgg{kMax - 100, 4}));
    EXPECT_EQ(employee(*s.result, "2")->years.at(2024)[1], (QuarterAgg{kMin, 3}));
}

TEST(PaySlips, YearsAreListedMostRecentFirst) {
    Folder f;
    write_pers0(f.file("PERS0.DTA"), {{.matricule = "1"}, {.matricule = "2"}, {.matricule = "3"}});
    // Years are listed once each, newest first. Employee 3's only slip is unreadable, so it has no
    // year.
    write_paies(f.file("PAIES.DTA"), {{.mois = "012023", .matricule = "1"},
                                      {.mois = "2025-12", .matricule = "1"},
                                      {.mois = "062024", .matricule = "2"},
                                      {.mois = "2023-02", .matricule = "2"},
                                      {.mois = "xx", .matricule = "3"}});
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    EXPECT_EQ(s.result->years, (std::vector<std::uint32_t>{2025, 2024, 2023}));
    EXPECT_EQ(employee(*s.result, "1")->years.size(), 2u);
    EXPECT_TRUE(employee(*s.result, "3")->years.empty());
}

// ---- completion and ordering ---------------------------------------------------------------

TEST(Completion, FillsMissingIdentityFromTheFirstSlipsThatCarryIt) {
    Folder f;
    // Code 08 in FNC is the only label; 99 and 07 have none.
    write_valeurs(f.file("VALEURS.DTA"), {{"FNC", "08", "Ouvrier qualifié"}});
    write_pers0(
        f.file("PERS0.DTA"),
        {{.matricule = "1", .nom = "KEPT"},
         {.matricule = "2", .nom = "NAMELESS?", .nas = "850123456738", .fonction = "Soudeur"},
         {.matricule = "3", .nom = "", .nas = "7701010101", .naiss = "19770101"}});
    write_paies(
        f.file("PAIES.DTA"),
        {{.mois = "012024", .matricule = "1", .nas = "", .nom = "OTHER", .sect1 = "99"},
         {.mois = "022024",
          .matricule = "1",
          .nas = "85 0123 4567 38 77",
          .nom = "LATE",
          .sect1 = "08"},
         {.mois = "032024", .matricule = "1", .nas = "770101010199"},
         {.mois = "012024", .matricule = "2", .nas = "1", .prenom = "Idir"},
         {.mois = "bad", .matricule = "3", .nom = "UNREAD"},
         {.mois = "012024", .matricule = "3", .nas = "1", .nom = "Ouali", .prenom = "Ouiza"},
         {.mois = "012024", .matricule = "T1", .sect1 = "08"},
         {.mois = "022024",
          .matricule = "T1",
          .nas = "8501234567",
          .nom = "Tizi",
          .prenom = "Kahina"},
         {.mois = "032024", .matricule = "T1", .nas = "9", .nom = "Later", .sect1 = "07"}});
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    const ScanResult& r = *s.result;

    // KEPT and the empty first name come from PERS0, because no slip carries a first name. The NAS
    // comes from the second slip, the first to have one, and keeps its shortened flag. SECT1 99
    // has no label, so the function comes from the second slip's 08.
    const auto* one = employee(r, "1");
    EXPECT_EQ(one->last_name, "KEPT");
    EXPECT_EQ(one->first_name, "");
    EXPECT_EQ(one->nas, "850123456738");
    EXPECT_TRUE(one->nas_shortened);
    EXPECT_EQ(one->function, "Ouvrier qualifié");

    // Has a NAS and a function: its slips are never consulted, even for a first name.
    const auto* two = employee(r, "2");
    EXPECT_EQ(two->first_name, "");
    EXPECT_EQ(two->nas, "850123456738");

    // The slip with period "bad" is unreadable and its name is not taken. The names come from the
    // next slip. The NAS stays PERS0's ten digits, not the slip's "1".
    const auto* three = employee(r, "3");
    EXPECT_EQ(three->last_name, "Ouali");
    EXPECT_EQ(three->first_name, "Ouiza");
    EXPECT_EQ(three->nas, "7701010101");
    EXPECT_EQ(three->birth_date, "1977-01-01");

    // The paies-only T1 takes its function from the first slip and its names and NAS from the
    // second. The third slip's later values are ignored. Three slips without amounts make 0
    // centimes over 3 months, and the ten-digit NAS is kept unshortened.
    EmployeeScan temp;
    temp.matricule = "T1";
    temp.last_name = "Tizi";
    temp.first_name = "Kahina";
    temp.nas = "8501234567";
    temp.function = "Ouvrier qualifié";
    temp.paies_only = true;
    temp.years[2024][0] = {0, 3};
    EXPECT_EQ(*employee(r, "T1"), temp);
}

TEST(Completion, PaiesOnlyMatriculesFollowInTheOrderFirstMetAndSortByteWise) {
    Folder f;
    write_pers0(f.file("PERS0.DTA"), {{.matricule = "9"}, {.matricule = "B"}});
    // The blank matricule makes no employee but is still a slip read, neither unreadable nor
    // counted twice. A9's second slip adds no second employee.
    write_paies(f.file("PAIES.DTA"), {{.mois = "012024", .matricule = "A9"},
                                      {.mois = "012024", .matricule = " "},
                                      {.mois = "012024", .matricule = "10"},
                                      {.mois = "012024", .matricule = "A10"},
                                      {.mois = "022024", .matricule = "A9"},
                                      {.mois = "012024", .matricule = "é"},
                                      {.mois = "012024", .matricule = "Z"}});
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    std::vector<std::string> order;
    for (const auto& e : s.result->employees)
        order.push_back(e.matricule + (e.paies_only ? "*" : ""));
    // Byte-wise order puts "é", whose first UTF-8 byte is above 'Z', last. A star marks the
    // paies-only matricules.
    EXPECT_EQ(order, (std::vector<std::string>{"10*", "9", "A10*", "A9*", "B", "Z*", "é*"}));
    EXPECT_EQ(s.result->pay_records_read, 7u);
    EXPECT_EQ(s.result->unreadable_periods, 0u);
}

// ---- progress ----------------------------------------------------------------------------

std::vector<ScanProgress> opening_reports() {
    // The reports are built as stage, detail, done, total and percent. The rubriques step reports
    // 1/1 at 8 even when RUBRIQUEX is absent, as in the tests using this.
    return {{"dossier", "Recherche de DOSSIER.DTA", 0, 1, 2},
            {"rubriques", "Analyse des cotisations sécurité sociale", 1, 1, 8},
            {"salaries", "Lecture des fiches salariés", 0, 1, 12}};
}

TEST(Progress, ExactSequenceFor250EmployeesAnd1200Slips) {
    Folder f;
    std::vector<Pers> people;
    for (int i = 1; i <= 250; ++i) people.push_back({.matricule = std::to_string(i)});
    write_pers0(f.file("PERS0.DTA"), people);
    std::vector<Slip> slips;
    for (int i = 0; i < 1200; ++i)
        slips.push_back(
            {.mois = "012024", .matricule = std::to_string(1 + i % 250), .montants = "R500 1"});
    write_paies(f.file("PAIES.DTA"), slips);
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    auto expected = opening_reports();
    // The salaries stage reports every 100 records and at its total; the slips stage reports every
    // 500 and at its total. The percents fit done/total mapped onto 12–28 for salaries and 30–95
    // for slips, rounded down. For example 100/250 gives 12 + 16 × 0.4 = 18.4, so 18, and 500/1200
    // gives 30 + 65 × 0.417 ≈ 57.
    expected.insert(expected.end(),
                    {{"salaries", "100 / 250 salariés chargés", 100, 250, 18},
                     {"salaries", "200 / 250 salariés chargés", 200, 250, 24},
                     {"salaries", "250 / 250 salariés chargés", 250, 250, 28},
                     {"paies", "Traitement des salaires et cotisations", 0, 1, 30},
                     {"paies", "500 / 1200 bulletins traités", 500, 1200, 57},
                     {"paies", "1000 / 1200 bulletins traités", 1000, 1200, 84},
                     {"paies", "1200 / 1200 bulletins traités", 1200, 1200, 95},
                     {"consolidation", "Regroupement par année et trimestre", 0, 1, 96},
                     {"termine", "Prêt pour la vérification", 1, 1, 100}});
    EXPECT_EQ(s.reports, expected);
}

// The slips' progress counts every record looked at, read or skipped, deleted
// or not, against the header's count or the records the file holds, whichever
// is more: a long run of slips that are all skipped still moves the card.
TEST(Progress, EveryRecordLookedAtCountsAndHeaderCountsNeverPushPastTheStageCeiling) {
    Folder f;
    // PERS0 claims 150 records but holds 300; record 200 has no matricule.
    std::vector<Pers> people;
    // PERS0's header claims 150 records for the 300 written.
    for (int i = 1; i <= 300; ++i)
        people.push_back({.matricule = i == 200 ? "" : std::to_string(i)});
    write_pers0(f.file("PERS0.DTA"), people, 150);
    // PAIES claims 0 records; slip 500 is unreadable, slip 1000 has no matricule,
    // and a deleted slip in between takes no number.
    std::vector<Slip> slips;
    // 1501 slips plus one deleted slip inserted among them make 1502 records; PAIES's header
    // claims 0.
    for (int i = 1; i <= 1501; ++i)
        slips.push_back(
            {.mois = i == 500 ? "TOT-PAIE" : "012024", .matricule = i == 1000 ? "" : "1"});
    slips.insert(slips.begin() + 700, Slip{.mois = "012024", .matricule = "1", .deleted = true});
    write_paies(f.file("PAIES.DTA"), slips, 0);
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    auto expected = opening_reports();
    // The salaries total stays at the header's 150 while done runs to 300, and the percent stops
    // at 28. The slips total is 1502, every record held, deleted one included. So 500/1502 gives
    // 30 + 65 × 0.333 ≈ 51.
    expected.insert(expected.end(),
                    {{"salaries", "100 / 150 salariés chargés", 100, 150, 22},
                     {"salaries", "150 / 150 salariés chargés", 150, 150, 28},
                     {"salaries", "300 / 150 salariés chargés", 300, 150, 28},
                     {"paies", "Traitement des salaires et cotisations", 0, 1, 30},
                     {"paies", "500 / 1502 bulletins traités", 500, 1502, 51},
                     {"paies", "1000 / 1502 bulletins traités", 1000, 1502, 73},
                     {"paies", "1500 / 1502 bulletins traités", 1500, 1502, 94},
                     {"paies", "1502 / 1502 bulletins traités", 1502, 1502, 95},
                     {"consolidation", "Regroupement par année et trimestre", 0, 1, 96},
                     {"termine", "Prêt pour la vérification", 1, 1, 100}});
    EXPECT_EQ(s.reports, expected);
    // The deleted slip is looked at but not read, leaving 1501. TOT-PAIE is the only unreadable
    // period, and the 1499 slips for matricule 1 saturate months at 255.
    EXPECT_EQ(s.result->pay_records_read, 1501u);
    EXPECT_EQ(s.result->unreadable_periods, 1u);
    EXPECT_EQ(s.result->employees[0].years.at(2024)[0].months, 255);
}

TEST(Progress, ScanRunsWithoutASink) {
    Folder f;
    write_pers0(f.file("PERS0.DTA"), {{.matricule = "1"}});
    // An empty sink must not be called: the scan runs without reporting.
    EXPECT_TRUE(scan_pcpaie_folder(f.dir(), {}).has_value());
}

// ---- failures ----------------------------------------------------------------------------

// Names, sizes, bytes and modification times of everything in the folder.
std::map<std::string, std::pair<std::string, std::int64_t>> snapshot(const fs::path& dir) {
    // Keyed by file name, each entry keeps the file's bytes and its modification time in
    // nanoseconds, so a changed byte or a rewrite both show.
    std::map<std::string, std::pair<std::string, std::int64_t>> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto written = fs::last_write_time(entry.path()).time_since_epoch();
        out[entry.path().filename().string()] = {
            bytes, std::chrono::duration_cast<std::chrono::nanoseconds>(written).count()};
    }
    return out;
}

TEST(Failures, DamagedOrMissingTablesAreFatalExceptValeurs) {
    struct Case {
        const char* name;
        // Ten junk bytes are fewer than the 32 of a dBASE header, so reading the header fails.
        const char* damaged;  // table written as 10 junk bytes
        const char* error;    // expected beginning of the error text; "" for success
    } const cases[] = {
        {"no PERS0", nullptr,
         "PERS0.DTA introuvable — ce dossier ne ressemble pas à un dossier PCPAIE."},
        {"PERS0 damaged", "PERS0.DTA", "Cannot read header: "},
        {"DOSSIER damaged", "DOSSIER.DTA", "Cannot read header: "},
        {"RUBRIQUEX damaged", "RUBRIQUEX.DTA", "Cannot read header: "},
        {"PAIES damaged", "PAIES.DTA", "Cannot read header: "},
        {"VALEURS damaged", "VALEURS.DTA", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        write_rubriques(f.file("RUBRIQUEX.DTA"), {true});
        write_valeurs(f.file("VALEURS.DTA"), {{"FNC", "1", "X"}});
        ASSERT_TRUE(
            testing::write_table(f.file("DOSSIER.DTA"), {{"DOSS_NOM", 'C', 10}}, {{{"SARL"}}}));
        write_paies(f.file("PAIES.DTA"),
                    {{.mois = "012024", .matricule = "1", .montants = "R500 1"}});
        // PERS0 is written in every case except "no PERS0", including when it is then overwritten.
        if (c.damaged || std::string_view(c.name) != "no PERS0")
            write_pers0(f.file("PERS0.DTA"), {{.matricule = "1"}});
        if (c.damaged)
            std::ofstream(f.at(c.damaged), std::ios::binary | std::ios::trunc) << "0123456789";
        // The snapshot is compared before and after the scan, so even a failing scan must leave
        // every file's bytes and time as they were.
        const auto before = snapshot(f.path());
        const auto s = scan(f);
        EXPECT_EQ(snapshot(f.path()), before);
        // Only a damaged VALEURS still lets the scan through.
        if (*c.error == '\0') {
            EXPECT_TRUE(s.result.has_value());
            continue;
        }
        ASSERT_FALSE(s.result.has_value());
        EXPECT_TRUE(s.result.error().starts_with(c.error)) << s.result.error();
        // A fatal error still leaves some progress reports, and none from the consolidation or
        // final stage.
        ASSERT_FALSE(s.reports.empty());
        EXPECT_NE(s.reports.back().stage, "termine");
        EXPECT_NE(s.reports.back().stage, "consolidation");
    }
}

// ---- a folder in use ------------------------------------------------------------------------
// The payroll program adds a slip while the folder is read: its memo text,
// then its record, then the header's count. The test adds it from the
// progress sink, at a point of the reading it chooses: no race, no timing.

// A folder of one employee and `slips` slips of 1 000,00 DA in January 2024:
// more than one read buffer of PAIES.DTA, so that the reading is not done
// with the table when it reports its first 500 slips.
void write_busy_folder(const Folder& f, int slips) {
    // 3000 slips of R500 1000 are 1 000,00 DA each, all in January 2024.
    write_pers0(f.file("PERS0.DTA"), {{.matricule = "1"}});
    write_paies(f.file("PAIES.DTA"),
                std::vector<Slip>(static_cast<std::size_t>(slips),
                                  Slip{.mois = "012024", .matricule = "1", .montants = "R500 1000"}));
}

// Adds a February slip for matricule 1 and reports whether the append succeeded.
bool append_slip(const Folder& f, const char* montants) {
    return testing::append_record(f.file("PAIES.DTA"), kSlipFields,
                                  {"022024", "1", "", "", "", "", montants})
        .has_value();
}

// appended counts the slips that were actually added.
struct BusyScan {
    Scan scan;
    int appended = 0;
};

// Scans `f`, adding a slip of 7,00 DA when a reading has looked at its first
// 500 slips, in the first `readings` readings.
BusyScan scan_while_appending(const Folder& f, int readings) {
    BusyScan s;
    s.scan.result = scan_pcpaie_folder(f.dir(), [&](const ScanProgress& p) {
        s.scan.reports.push_back(p);
        // Appends once in each reading, at its 500-slip report, until `readings` appends have
        // succeeded.
        if (p.stage == "paies" && p.done == 500 && s.appended < readings)
            s.appended += append_slip(f, "R500 7") ? 1 : 0;
    });
    return s;
}

TEST(FolderInUse, ASlipAddedDuringTheReadingIsReadWholeByTheNextOne) {
    Folder f;
    write_busy_folder(f, 3000);
    const BusyScan s = scan_while_appending(f, 1);
    ASSERT_EQ(s.appended, 1);
    ASSERT_TRUE(s.scan.result.has_value()) << s.scan.result.error();
    // The folder as it is now, not a month counted with no amount.
    const auto& q1 = s.scan.result->employees.at(0).years.at(2024)[0];
    // 3000 January slips and the February one are all in quarter 0. The salary is 3000 × 100000
    // centimes plus the 700 of the added R500 7.
    EXPECT_EQ(q1.months, 255);  // saturated: 3001 slips
    EXPECT_EQ(q1.salary_cents, 3000 * 100000 + 700);
    EXPECT_EQ(s.scan.result->pay_records_read, 3001u);
    // A folder that changed and was read again raises no damage alert.
    EXPECT_TRUE(s.scan.result->alerts.empty());
    // The "relecture" report has done 2 of total 3 and percent 0.
    const ScanProgress again{"relecture",
                             "Le dossier a chang\u00E9 pendant la lecture \u2014 nouvelle lecture (2/3)",
                             2, 3, 0};
    EXPECT_NE(std::find(s.scan.reports.begin(), s.scan.reports.end(), again), s.scan.reports.end());
    EXPECT_EQ(s.scan.reports.back().stage, "termine");
    // The second reading's reports say which reading they belong to.
    EXPECT_TRUE(std::any_of(s.scan.reports.begin(), s.scan.reports.end(), [](const ScanProgress& p) {
        return p.detail == "3001 / 3001 bulletins trait\u00E9s \u2014 nouvelle lecture (2/3)";
    }));
}

TEST(FolderInUse, AFolderThatKeepsChangingIsNotReadButSaysWhatToDo) {
    Folder f;
    write_busy_folder(f, 3000);
    // An append in every reading means no reading sees a stable folder, so the scan gives up with
    // advice to close PCPAIE.
    const BusyScan s = scan_while_appending(f, kScanReadings);
    EXPECT_EQ(s.appended, kScanReadings);
    ASSERT_FALSE(s.scan.result.has_value());
    EXPECT_EQ(s.scan.result.error(),
              "PAIES.DTA change pendant la lecture \u2014 PCPAIE est en train de l'\u00E9crire. "
              "Fermez PCPAIE puis r\u00E9essayez.");
    EXPECT_NE(s.scan.reports.back().stage, "termine");
}

// ---- damaged folders ---------------------------------------------------------------------

// Sets the record count in the header of the table at `path`.
void claim_records(const std::string& path, std::uint32_t count) {
    // Writes the count little-endian at byte 4, the record count of a dBASE header.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(4);
    // For 1586, which is 6 × 256 + 50, the bytes are 50, 6, 0, 0.
    const char bytes[4] = {static_cast<char>(count & 0xFF), static_cast<char>(count >> 8 & 0xFF),
                           static_cast<char>(count >> 16 & 0xFF), static_cast<char>(count >> 24)};
    file.write(bytes, 4);
}

void set_record_length(const std::string& path, std::uint16_t length) {
    // Writes the record length little-endian at byte 10 of the dBASE header.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(10);
    const char bytes[2] = {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
    file.write(bytes, 2);
}

// A table shorter than its header announces was cut short, or its header is
// damaged: the scan reads what is there and says so before anything else. The
// end-of-file byte and the padding old dBASE programs leave say nothing.
TEST(DamagedFolder, TablesShorterThanTheirHeaderSaySoFirst) {
    // The advice appended to the end of every damage alert.
    const std::string check = " : v\u00E9rifiez le dossier avant de d\u00E9clarer.";
    struct Case {
        const char* name;
        std::function<void(const Folder&)> damage;
        std::vector<std::string> alerts;
    } const cases[] = {
        {"as written", [](const Folder&) {}, {}},
        {"padding after the last record",
         [](const Folder& f) { std::ofstream(f.at("PAIES.DTA"), std::ios::app) << std::string(60, ' '); },
         {}},
        {"PAIES cut short",
         [](const Folder& f) { claim_records(f.file("PAIES.DTA"), 1586); },
         {"PAIES.DTA annonce 1\u00A0586 bulletins mais n'en contient que 800 \u2014 fichier "
          "incomplet ou endommag\u00E9" + check}},
        {"PERS0 cut short",
         [](const Folder& f) { claim_records(f.file("PERS0.DTA"), 46); },
         {"PERS0.DTA annonce 46 fiches salari\u00E9s mais n'en contient que 2 \u2014 fichier "
          "incomplet ou endommag\u00E9" + check}},
        {"DOSSIER announcing a record it lacks",
         [](const Folder& f) { claim_records(f.file("DOSSIER.DTA"), 1); },
         {"DOSSIER.DTA annonce 1 enregistrement mais n'en contient aucun \u2014 fichier "
          "incomplet ou endommag\u00E9" + check}},
        {"a record length unlike the fields",
         [](const Folder& f) { set_record_length(f.file("PAIES.DTA"), 65535); },
         {"PAIES.DTA est endommag\u00E9 \u2014 son en-t\u00EAte annonce des enregistrements de "
          "65\u00A0535 octets pour des champs qui en font 101" + check}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        write_pers0(f.file("PERS0.DTA"), {{.matricule = "1"}, {.matricule = "2"}});
        write_paies(f.file("PAIES.DTA"),
                    std::vector<Slip>(800, Slip{.mois = "012024", .matricule = "1",
                                                .montants = "R500 1"}));
        // DOSSIER is written with no records, so claiming one gives "n'en contient aucun".
        ASSERT_TRUE(testing::write_table(f.file("DOSSIER.DTA"), {{"DOSS_NOM", 'C', 10}}, {}));
        c.damage(f);
        const auto s = scan(f);
        ASSERT_TRUE(s.result.has_value()) << s.result.error();
        EXPECT_EQ(s.result->alerts, c.alerts);
    }
}

// Slips that point into the memo file while it is not there would read as
// no amount at all: a year of zero salaries. The scan stops and says which
// file to copy. Slips with blank pointers alone need no memo file.
TEST(DamagedFolder, SlipsWithoutTheirMemoFileStopTheScan) {
    struct Case {
        const char* name;
        const char* montants;
        std::function<void(const Folder&)> damage;
        const char* error;  // "" for a scan that goes through
    } const cases[] = {
        {"no memo file", "R500 1", [](const Folder& f) { fs::remove(f.at("PAIES.DBT")); },
         "PAIES.DBT introuvable \u2014 les montants des bulletins de PAIES.DTA y sont \u00E9crits : "
         "copiez PAIES.DBT avec PAIES.DTA dans le dossier, puis r\u00E9essayez."},
        {"a folder in its place", "R500 1",
         [](const Folder& f) {
             fs::remove(f.at("PAIES.DBT"));
             fs::create_directory(f.at("PAIES.DBT"));
         },
         "PAIES.DBT n'est pas un fichier ordinaire \u2014 les montants des bulletins de PAIES.DTA "
         "y sont \u00E9crits : copiez PAIES.DBT avec PAIES.DTA dans le dossier, puis "
         "r\u00E9essayez."},
        {"blank pointers only", "", [](const Folder& f) { fs::remove(f.at("PAIES.DBT")); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        write_pers0(f.file("PERS0.DTA"), {{.matricule = "1"}});
        write_paies(f.file("PAIES.DTA"), {{.mois = "012024", .matricule = "1", .montants = c.montants}});
        c.damage(f);
        const auto s = scan(f);
        if (*c.error == '\0') {
            ASSERT_TRUE(s.result.has_value()) << s.result.error();
            // With blank pointers only, the slip still adds a month with no amount.
            EXPECT_EQ(s.result->employees.at(0).years.at(2024)[0].months, 1);
            continue;
        }
        ASSERT_FALSE(s.result.has_value());
        EXPECT_EQ(s.result.error(), c.error);
    }
}

// A pointer into a region of the memo file with no end marker (zeros, as a
// damaged or sparse file holds) reads at most MemoFile::kMaxText bytes of
// text, and the slip is named; the others read as usual.
TEST(DamagedFolder, AMemoTextWithoutEndStopsAtItsBoundAndNamesTheSlip) {
    Folder f;
    write_pers0(f.file("PERS0.DTA"), {{.matricule = "1"}});
    write_paies(f.file("PAIES.DTA"), {{.mois = "012024", .matricule = "1", .montants = "R500 1"},
                                      {.mois = "022024", .matricule = "1", .montants = "R500 2"}});
    // Three MiB of zeros after the texts, and the first slip pointing there.
    fs::resize_file(f.at("PAIES.DBT"), 3 << 20);
    {
        std::fstream table(f.at("PAIES.DTA"), std::ios::binary | std::ios::in | std::ios::out);
        // The header is 32 bytes plus seven 32-byte field descriptors plus a terminator, 257 bytes
        // in all. MONTANTS is the last 10 bytes of the first 101-byte record. The pointer is
        // written right-aligned in those ten bytes.
        table.seekp(32 * 8 + 1 + 101 - 10);  // the first record's MONTANTS
        table << "      2048";
    }
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    // The second slip's R500 2 gives 200 centimes; the first slip, read only to the bound, adds no
    // amount.
    EXPECT_EQ(s.result->employees.at(0).years.at(2024)[0].salary_cents, 200);
    EXPECT_EQ(s.result->alerts,
              (std::vector<std::string>{
                  "PAIES.DTA, bulletin n\u00B0 1 (matricule 1, p\u00E9riode 012024) : montants de "
                  "plus de 1 Mio, lus jusqu'\u00E0 1 Mio \u2014 PAIES.DBT semble endommag\u00E9 : "
                  "v\u00E9rifiez le dossier avant de d\u00E9clarer."}));
}

// A pointer past the end of the memo file, in a folder that stays as it is,
// is damaged: the slip's amount is missing, and the scan says so.
TEST(DamagedFolder, APointerPastTheMemoFileIsToldNotReadAsNothing) {
    Folder f;
    write_pers0(f.file("PERS0.DTA"), {{.matricule = "1"}});
    write_paies(f.file("PAIES.DTA"), {{.mois = "012024", .matricule = "1", .montants = "R500 1"}});
    {
        std::fstream table(f.at("PAIES.DTA"), std::ios::binary | std::ios::in | std::ios::out);
        // Same offset as above: the first record's MONTANTS field, now pointing past the memo
        // file's end.
        table.seekp(32 * 8 + 1 + 101 - 10);
        table << "      9999";
    }
    const auto s = scan(f);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    EXPECT_EQ(s.result->alerts,
              (std::vector<std::string>{
                  "PAIES.DTA : 1 bulletin renvoie au-del\u00E0 de la fin de PAIES.DBT \u2014 "
                  "montant(s) manquant(s) : v\u00E9rifiez le dossier avant de d\u00E9clarer."}));
    // Read once: a folder that stays as it is is not read again.
    EXPECT_EQ(std::count_if(s.reports.begin(), s.reports.end(),
                            [](const ScanProgress& p) { return p.stage == "dossier"; }),
              1);
}

// ---- sample folder ---------------------------------------------------------------------------

TEST(SampleFolder, IsDeterministicAndCarriesEverySummaryLine) {
    Folder a, b;
    // Two sample folders from the same default options must be byte-identical; only the bytes are
    // compared, not the times.
    ASSERT_TRUE(testing::write_sample_folder(a.dir()).has_value());
    ASSERT_TRUE(testing::write_sample_folder(b.dir()).has_value());
    const auto sa = snapshot(a.path());
    const auto sb = snapshot(b.path());
    ASSERT_EQ(sa.size(), 6u);
    for (const auto& [name, content] : sa) {
        SCOPED_TRACE(name);
        EXPECT_EQ(content.first, sb.at(name).first);
    }

    const auto s = scan(a);
    ASSERT_TRUE(s.result.has_value()) << s.result.error();
    const ScanResult& r = *s.result;
    // The scan finds as many employees as the default options ask for, over three years, and a
    // ten-digit employer number.
    EXPECT_EQ(r.employees.size(), testing::SampleOptions{}.employees);
    EXPECT_EQ(r.years, (std::vector<std::uint32_t>{2025, 2024, 2023}));
    ASSERT_TRUE(r.company.has_value());
    EXPECT_EQ(r.company->employer_number.size(), 10u);
    // The sample must raise five warnings; the checked ones are the unreadable periods, paies-only
    // matricules and shortened NAS.
    ASSERT_EQ(r.warnings.size(), 5u);
    EXPECT_EQ(r.warnings[0],
              "36 enregistrement(s) PAIES à période illisible ignoré(s) (TOT-PAIE inclus).");
    EXPECT_TRUE(r.warnings[2].starts_with("2 matricule(s) présent(s) dans PAIES"));
    EXPECT_TRUE(r.warnings[3].starts_with("1 N° SS à plus de 12 chiffres"));

    testing::SampleOptions other;
    // Another seed must change PERS0's bytes, so the seed is really used.
    other.seed = 7;
    Folder c;
    ASSERT_TRUE(testing::write_sample_folder(c.dir(), other).has_value());
    EXPECT_NE(snapshot(c.path()).at("PERS0.DTA").first, sa.at("PERS0.DTA").first);
}

}  // namespace
}  // namespace salvane
