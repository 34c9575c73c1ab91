// End-to-end tests of `salvane-cli check` and `salvane-cli pack` on a small
// PCPAIE folder written at test time: exact JSON of the findings, the pack's
// bytes, stdout versus --out, and the failures' texts and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "dbf_writer.hpp"
#include "pack.hpp"
#include "pcpaie.hpp"

namespace salvane {
namespace {

namespace fs = std::filesystem;
using testing::FieldSpec;
using testing::TableRow;
using testing::to_cp1252;
using testing::write_table;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "salvane-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ / "dossier";
        fs::create_directory(folder_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // One employer, four employees: 001 paid in T1, 002 with errors, 003 NO_CNAS,
    // 004 known only from a pay slip with a month and no salary.
    void write_folder() {
        ASSERT_TRUE(write_table((folder_ / "DOSSIER.DTA").string(),
                                {{"DOSS_NOM", 'C', 30}, {"DOSS_RUE", 'C', 30},
                                 {"DOSS_VIL", 'C', 20}, {"DOSS_NSECU", 'C', 20},
                                 {"DOSS_SEC1", 'C', 10}},
                                {{{to_cp1252("Sarl Étoile"), "12 rue X", "ORAN", "12 3456 7890",
                                   "31001"}}}));
        ASSERT_TRUE(write_table(
            (folder_ / "PERS0.DTA").string(),
            {{"MATRICULE", 'C', 10}, {"N_SECU_SLE", 'C', 20}, {"NOM", 'C', 20},
             {"PRENOM", 'C', 20}, {"NAISS_DATE", 'D', 8}, {"DTE_ENTREE", 'D', 8},
             {"DTE_SORTIE", 'D', 8}, {"NO_CNAS", 'L', 1}},
            {{{"001", "850123456738", "Benali", "Karim", "19850415", "20100101", "", "F"}},
             {{"002", "", "Haddad", "Nadia", "", "", "", "F"}},
             {{"003", "900123456700", "Kaci", "Ali", "19900101", "", "", "T"}}}));
        const auto slip = [](const char* month, const char* matricule, const char* amount) {
            return TableRow{{month, matricule, std::string("R500 ") + amount + "\r\n"}};
        };
        ASSERT_TRUE(write_table((folder_ / "PAIES.DTA").string(),
                                {{"MOIS", 'C', 10}, {"MATRICULE", 'C', 10},
                                 {"MONTANTS", 'M', 10}},
                                {slip("012024", "001", "60000.00"),
                                 slip("022024", "001", "60000.00"),
                                 slip("032024", "001", "60000.00"),
                                 slip("042024", "002", "10000"),
                                 slip("012024", "003", "50000"),
                                 slip("052023", "001", "1000"),
                                 slip("072024", "004", "0")}));
    }

    CliRun run(const std::string& args) {
        const fs::path out = root_ / "stdout";
        const fs::path err = root_ / "stderr";
        const std::string command = std::string("'") + SALVANE_CLI + "' " + args + " >'" +
                                    out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        CliRun r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_file(out);
        r.err = read_file(err);
        return r;
    }

    std::string folder_arg() const { return "'" + folder_.string() + "'"; }

    fs::path root_;
    fs::path folder_;
};

TEST_F(CliTest, CheckPrintsTheFindingsOfTheMostRecentYear) {
    write_folder();
    const CliRun r = run("check " + folder_arg());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"year":2024,"declared":2,"payroll_mass_cents":19000000,)"
              R"("errors":[{"row":1,"message":"Date de naissance obligatoire."}],)"
              R"("warnings":[{"row":1,"message":"N° de sécurité sociale incomplet ou absent (\"\") — à compléter sur l'attestation CNAS."},)"
              R"({"row":1,"message":"T2 : salaire mensuel moyen sous le SNMG (20000 DA) — montant net saisi ?"},)"
              R"({"row":1,"message":"T2 renseigné alors que le trimestre précédent est vide."}]})"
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
    EXPECT_NE(r.out.find(R"({"row":2,"message":"NAS 900123456700 : clé 00 incohérente (clé )"
                         R"(calculée 41) — vérifier l'attestation CNAS."})"),
              std::string::npos);
}

TEST_F(CliTest, CheckWithoutEmployerGivesRowlessFindings) {
    write_folder();
    fs::remove(folder_ / "DOSSIER.DTA");
    const CliRun r = run("check --year 1999 " + folder_arg());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"year":1999,"declared":0,"payroll_mass_cents":0,"errors":[],"warnings":[)"
              R"({"row":null,"message":"Le N° employeur (cotisant) doit contenir exactement 10 chiffres."},)"
              R"({"row":null,"message":"La raison sociale est recommandée."}]})"
              "\n");
}

TEST_F(CliTest, PackWritesTheExportBytes) {
    write_folder();
    const fs::path file = root_ / "out.salvbox";
    const CliRun r = run("pack --out '" + file.string() + "' " + folder_arg());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "salvbox-2024-1234567890.salvbox\n");
    const std::string bytes = read_file(file);

    // The same bytes as the export builds from this scan.
    const auto scan = scan_pcpaie_folder(folder_.string(), [](const ScanProgress&) {});
    ASSERT_TRUE(scan.has_value()) << scan.error();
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
    EXPECT_EQ(doc["employees"][2].at("quarters").dump(),
              R"({"3":{"jours":"1","salaire":"0.00"}})");
    const std::string signature = doc.at("signature");
    doc.erase("signature");
    EXPECT_EQ(pack::sha256_hex(doc.dump()), signature);

    // Without --out the same bytes go to stdout.
    const CliRun to_stdout = run("pack " + folder_arg());
    ASSERT_EQ(to_stdout.status, 0);
    EXPECT_EQ(to_stdout.out, bytes);
    EXPECT_EQ(to_stdout.err, "salvbox-2024-1234567890.salvbox\n");

    const CliRun all = run("pack --include-no-cnas --year 2024 " + folder_arg());
    ASSERT_EQ(all.status, 0);
    EXPECT_EQ(nlohmann::ordered_json::parse(all.out).at("employees").size(), 4u);
}

TEST_F(CliTest, FailuresGoToStderrWithStatusOne) {
    write_folder();
    const fs::path file = root_ / "none.salvbox";
    const CliRun empty = run("pack --year 1999 --out '" + file.string() + "' " + folder_arg());
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "Aucun salarié payé en 1999 dans ce dossier.\n");
    EXPECT_FALSE(fs::exists(file));

    const std::string nowhere = "'" + (root_ / "nowhere").string() + "'";
    fs::create_directory(root_ / "nowhere");
    for (const char* command : {"check ", "pack "}) {
        SCOPED_TRACE(command);
        const CliRun r = run(command + nowhere);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "PERS0.DTA introuvable — ce dossier ne ressemble pas à un dossier PCPAIE.\n");
    }

    for (const char* args : {"check", "check --year abc x", "pack --out", "pack a b"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(run(args).status, 2);
    }
}

}  // namespace
}  // namespace salvane
