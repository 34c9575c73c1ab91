// Tests of the accountant's batch: the PCPAIE folders found under a folder
// (nested, among other folders, tables named in any case, a chosen folder
// that is one itself, the limits), each folder's state, and the files
// written: the export's names, whole, never twice the same name.
#include "batch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "client_folder.hpp"
#include "platform/files.hpp"
#include "summary.hpp"
#include "temp_dir.hpp"
#include "text.hpp"

namespace salvane::batch {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Creates the parent folders first, so a nested path such as "a/b/c/PERS0.DTA" is made in one
// call. The single byte "x" makes the file exist without being a readable table, and the search
// only looks at whether it exists.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Reads the whole file in binary mode, so its bytes compare exactly with a pack's JSON, with no
// line-ending translation.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps only each folder's relative name, so a search result compares as a plain ordered list of
// strings.
std::vector<std::string> relatives(const std::vector<FoundFolder>& folders) {
    std::vector<std::string> names;
    for (const FoundFolder& f : folders) names.push_back(f.relative);
    return names;
}

using Names = std::vector<std::string>;

// ---- finding -----------------------------------------------------------------------

TEST(FindPcpaieFolders, EachClientDownThreeLevelsInTheSameOrderEverywhere) {
    TempDir root;
    // The tree below puts clients one, two and three levels down, a client inside another client,
    // folders with no PERS0.DTA and a directory named PERS0.DTA, so that one search covers each
    // rule.
    touch(root.at("Zeta/PERS0.DTA"));
    touch(root.at("alpha/pers0.dta"));  // any letter case
    touch(root.at("Alpha2/Pers0.Dta"));
    touch(root.at("alpha/sauvegarde/PERS0.DTA"));  // inside a client: its own backup
    touch(root.at("bureau/client/PERS0.DTA"));
    touch(root.at("bureau/notes.txt"));
    touch(root.at("a/b/c/PERS0.DTA"));                  // three levels below
    touch(root.at("a/b/c/d/PERS0.DTA"));                // inside the one above
    touch(root.at("w/x/y/z/PERS0.DTA"));                // four levels below: too deep
    touch(root.at("tables/DOSSIER.DTA"));               // payroll tables, but no PERS0
    fs::create_directories(root.at("faux/PERS0.DTA"));  // a folder by that name is no table
    touch(root.at("faux/vrai/PERS0.DTA"));
    fs::create_directories(root.at("vide"));

    // With the default search, a/b/c (three levels down) is found and w/x/y/z (four levels) is
    // not. alpha/sauvegarde and a/b/c/d are left out because a folder that holds PERS0.DTA is
    // searched no further. tables, vide, bureau and faux hold no PERS0.DTA file of their own, so
    // none of them is a result.
    const auto found = find_pcpaie_folders(root.dir());
    ASSERT_TRUE(found.has_value()) << found.error();
    // Letter case aside first, name by name: "alpha" before "Alpha2" before "bureau".
    EXPECT_EQ(relatives(found->folders),
              (Names{"a/b/c", "alpha", "Alpha2", "bureau/client", "faux/vrai", "Zeta"}));
    // The expected path is built one level at a time with platform::join_path, so the check holds
    // whatever separator the platform uses.
    EXPECT_EQ(found->folders[3].path,
              platform::join_path(platform::join_path(root.dir(), "bureau"), "client"));
    // Every folder in this tree can be listed, so none is reported as unreadable.
    EXPECT_TRUE(found->unreadable.empty());

    // With depth 1 only the chosen folder's own children count. bureau/client, a/b/c and faux/vrai
    // drop out, which leaves the three top-level clients in the same order.
    FolderSearch shallow;
    shallow.depth = 1;
    const auto near = find_pcpaie_folders(root.dir(), shallow);
    ASSERT_TRUE(near.has_value());
    EXPECT_EQ(relatives(near->folders), (Names{"alpha", "Alpha2", "Zeta"}));
}

// The folder chosen is a client's: it alone is read, as a single folder is,
// whatever its backups hold.
TEST(FindPcpaieFolders, AChosenFolderThatIsPcpaieIsTheOnlyResult) {
    TempDir root;
    // The chosen folder holds PERS0.DTA itself, so the tables in its subfolders are never looked
    // for, whether those are backups or not.
    touch(root.at("PERS0.DTA"));
    touch(root.at("sauvegarde-2023/PERS0.DTA"));
    touch(root.at("autre/PERS0.DTA"));
    const auto found = find_pcpaie_folders(root.dir());
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_EQ(found->folders.size(), 1u);
    // The single result is the chosen folder, with "." as its relative name.
    EXPECT_EQ(found->folders[0], (FoundFolder{root.dir(), "."}));
}

TEST(FindPcpaieFolders, StopsAndSaysSoPastItsLimits) {
    TempDir root;
    for (const char* client : {"c1", "c2", "c3"})
        touch(root.at(std::string(client) + "/PERS0.DTA"));
    // Four folders are listed: the chosen one and its three clients.
    struct Case {
        const char* name;
        std::size_t max_found;
        std::size_t max_listed;
        std::string error;  // empty: found
    };
    // Each limit passes when it is reached and fails one step past it. Three clients fit max_found
    // 3 but not 2, and the four folders listed fit max_listed 4 but not 3. The error text names
    // the limit that was passed.
    const Case cases[] = {
        {"at both limits", 3, 4, ""},
        {"one client too many", 2, 100,
         "Plus de 2 dossiers PCPAIE sous ce dossier : choisissez-en un qui en r\u00E9unit moins."},
        {"one folder too many to list", 100, 3,
         "Plus de 3 dossiers parcourus sans fin de recherche : choisissez le dossier qui "
         "r\u00E9unit les dossiers PCPAIE de vos clients."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh FolderSearch for each case, so only the two limits differ from the defaults.
        FolderSearch search;
        search.max_found = c.max_found;
        search.max_listed = c.max_listed;
        const auto found = find_pcpaie_folders(root.dir(), search);
        if (c.error.empty()) {
            ASSERT_TRUE(found.has_value()) << found.error();
            EXPECT_EQ(found->folders.size(), 3u);
        } else {
            ASSERT_FALSE(found.has_value());
            EXPECT_EQ(found.error(), c.error);
        }
    }
}

TEST(FindPcpaieFolders, AChosenFolderThatCannotBeListedFails) {
    TempDir root;
    touch(root.at("fichier"));
    // A path that does not exist and a path that is a regular file are both refused as the chosen
    // folder.
    for (const std::string name : {"absent", "fichier"}) {
        SCOPED_TRACE(name);
        const std::string path = root.file(name);
        const auto found = find_pcpaie_folders(path);
        ASSERT_FALSE(found.has_value());
        // The expected reason comes from the platform's own listing failure on the same path. The
        // test therefore checks the French wording around it without depending on the system's
        // error text.
        const auto why = platform::listing_failure(path);
        ASSERT_TRUE(why.has_value());
        EXPECT_EQ(found.error(), "le dossier ne peut pas \u00EAtre lu \u2014 " +
                                     platform::describe_fr(*why) + ".");
    }
}

// ---- reading -----------------------------------------------------------------------

using testing::Client;

void write_client(const fs::path& dir, const Client& c) {
    // Writes a generated client folder into dir and fails the test if it cannot be written.
    ASSERT_TRUE(testing::write_client(testing::utf8_of(dir), c).has_value());
}

TEST(ReadBatchFolder, TheStateSaysWhatTheFolderNeeds) {
    using State = FolderState;
    // A default Client is the faultless one. The fields given below are, in order, the employer
    // number, whether an employee has an error (checked against r.errors), and a third flag; the
    // unpaid client, with that flag false, is read as having no year of pay at all.
    const Client faultless;
    const Client no_employer{"", false, true};
    const Client with_error{"1234567890", true, true};
    const Client unpaid{"1234567890", false, false};
    struct Case {
        const char* name;
        Client client;
        std::optional<std::uint32_t> year;
        bool allow_errors;
        State state;
        std::string reason;
        std::size_t declared;
        bool pack;
    };
    // Errors alone make the state ToCorrect. allow_errors leaves that state unchanged and only
    // lets a pack be built. A folder to complete still gets a pack, while one with nothing to
    // declare gets none. The employee in error counts among the declared, hence 2 for with_error.
    const Case cases[] = {
        {"faultless", faultless, {}, false, State::Ready, "", 1, true},
        {"no employer",
         no_employer,
         {},
         false,
         State::ToComplete,
         "Le N\u00B0 employeur (cotisant) doit contenir exactement 10 chiffres. "
         "La raison sociale est recommand\u00E9e.",
         1,
         true},
        {"errors", with_error, {}, false, State::ToCorrect, "", 2, false},
        {"errors allowed", with_error, {}, true, State::ToCorrect, "", 2, true},
        {"a year without pay", faultless, 1999, false, State::NothingToDeclare,
         "Aucun salari\u00E9 pay\u00E9 en 1999 dans ce dossier.", 0, false},
        {"no pay at all",
         unpaid,
         {},
         false,
         State::NothingToDeclare,
         "Aucune ann\u00E9e de paie dans ce dossier.",
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_client(dir.path(), c.client);
        BatchOptions options;
        options.year = c.year;
        options.allow_errors = c.allow_errors;
        // The FoundFolder's relative name "client" is carried into the report unchanged.
        const FolderReading reading = read_batch_folder({dir.dir(), "client"}, options);
        const FolderReport& r = reading.report;
        EXPECT_EQ(r.folder.relative, "client");
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.declared, c.declared);
        EXPECT_EQ(r.errors, c.client.error ? 1u : 0u);
        EXPECT_EQ(reading.pack.has_value(), c.pack);
        // The report's signature is the pack's signature when a pack is built, and empty
        // otherwise.
        EXPECT_EQ(r.signature, c.pack ? reading.pack->document.signature : "");
        EXPECT_EQ(r.employer_number, c.client.employer);
        // Reading writes nothing; a report's files are filled only by BatchOutput::write.
        EXPECT_TRUE(r.files.empty());
        if (c.declared != 0) {
            EXPECT_EQ(r.year, 2024u);
            // Each declared employee here is paid 18,000,000 cents in 2024, so two declared
            // employees give a mass of 36,000,000.
            EXPECT_EQ(r.payroll_mass_cents, static_cast<std::int64_t>(c.declared) * 18'000'000);
        }
    }
}

TEST(ReadBatchFolder, AFolderThatCannotBeReadSaysWhyInFrench) {
    TempDir dir;
    write_client(dir.path(), {});
    // Cutting PERS0.DTA to 10 bytes leaves its header incomplete, which is the case the French
    // reason below describes.
    fs::resize_file(dir.at("PERS0.DTA"), 10);
    const FolderReading reading = read_batch_folder({dir.dir(), "."}, {});
    EXPECT_EQ(reading.report.state, FolderState::Unreadable);
    EXPECT_EQ(reading.report.reason,
              "PERS0.DTA est tronqu\u00E9 \u2014 le fichier s'arr\u00EAte avant la fin de son "
              "en-t\u00EAte. Si PCPAIE est ouvert, il est peut-\u00EAtre en train de "
              "l'\u00E9crire : fermez PCPAIE puis r\u00E9essayez.");
    EXPECT_FALSE(reading.pack.has_value());
    // An unreadable folder has no year at all, unlike a folder with nothing to declare, which has
    // zero counts.
    EXPECT_FALSE(reading.report.year.has_value());
}

// The window's decisions on a folder judge it as the preview does, and its
// pack is the one the export of that state writes.
TEST(ReadDecidedFolder, TheDecisionsMadeInTheWindowAreApplied) {
    using State = FolderState;
    // The spaces around the employer number check that typed texts are trimmed before use. The
    // empty address and paying centre stay as typed.
    const EmployerTexts typed{" 1234567890 ", "Sarl Etoile", "", ""};
    struct Case {
        const char* name;
        Client client;
        FolderDecisions decisions;
        State state;
        std::size_t declared;
        std::size_t errors;
        Names names;
    };
    // Each decision set fixes the client with an error in a different way. Excluding employee 002
    // drops him from the declared. Supplying his birth date keeps him declared. The typed employer
    // texts complete the client that had none.
    FolderDecisions excluded;
    excluded.excluded = {"002"};
    FolderDecisions fixed;
    fixed.fixes["002"].birth_date = "1990-05-01";
    FolderDecisions completed;
    completed.employer = typed;
    FolderDecisions other_year;
    other_year.year = 1999;
    // The pack's name, then the summary's name. A report lists them in names as soon as the folder
    // would be written, before anything is on disk.
    const Names written{"salvbox-2024-1234567890.salvbox", "recapitulatif-2024-1234567890.pdf"};
    // names is empty exactly when no pack is built (see the check below), as for the uncorrected
    // folder and the year without pay.
    const Case cases[] = {
        {"as scanned", {"1234567890", true, true}, {}, State::ToCorrect, 2, 1, {}},
        {"the employee in error excluded", {"1234567890", true, true}, excluded, State::Ready, 1, 0,
         written},
        {"his birth date corrected", {"1234567890", true, true}, fixed, State::Ready, 2, 0, written},
        {"the employer typed in", {"", false, true}, completed, State::Ready, 1, 0, written},
        {"a year without pay", {}, other_year, State::NothingToDeclare, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_client(dir.path(), c.client);
        const FolderReading reading = read_decided_folder({dir.dir(), "client"}, c.decisions);
        const FolderReport& r = reading.report;
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.declared, c.declared);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.names, c.names);
        // years lists the years found in the folder, here 2024, whatever year was chosen, so even
        // the 1999 case shows it.
        EXPECT_EQ(r.years, (std::vector<std::uint32_t>{2024}));
        ASSERT_EQ(reading.pack.has_value(), !c.names.empty());
        if (!reading.pack) continue;

        // the pack the export builds from the same state, employer texts trimmed
        const auto scan = scan_folder_fr(dir.dir(), {});
        ASSERT_TRUE(scan.has_value());
        // The expected pack is rebuilt the way the export builds it: a default scan, the same
        // exclusions and fixes, and either the typed employer texts or the scanned company's, each
        // one trimmed.
        PackInput input;
        input.excluded = c.decisions.excluded;
        input.fixes = c.decisions.fixes;
        // A folder without a company still gives empty employer texts instead of failing.
        const ScanCompany company = scan->company.value_or(ScanCompany{});
        const EmployerTexts texts = c.decisions.employer.value_or(EmployerTexts{
            company.employer_number, company.company_name, company.address, company.paying_centre});
        input.employer_number = std::string(trim_ws(texts.employer_number));
        input.company_name = std::string(trim_ws(texts.company_name));
        input.address = std::string(trim_ws(texts.address));
        input.paying_centre = std::string(trim_ws(texts.paying_centre));
        // Year 2024 is the only year with pay among the cases that reach this point.
        const auto expected = pack::build_signed_pack(*scan, 2024, input);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(reading.pack->json, expected->json);
        EXPECT_EQ(r.signature, expected->document.signature);
        // A report's names start with the pack's file name and end with the name of its summary.
        EXPECT_EQ(r.names.front(), reading.pack->file_name);
        EXPECT_EQ(r.names.back(), summary_file_name(reading.pack->document));

        // judged again from the scan, no file read: the same report, no pack
        const FolderReading judged =
            judge_folder({dir.dir(), "client"}, *scan, c.decisions, false);
        EXPECT_FALSE(judged.pack.has_value());
        // judge_folder works from the existing scan. Its report must equal the reading's report in
        // every field except the signature, which only a built pack supplies.
        FolderReport without_signature = r;
        without_signature.signature.clear();
        EXPECT_EQ(judged.report, without_signature);
    }
}

// ---- writing -----------------------------------------------------------------------

TEST(BatchOutput, WritesEachPackAndSummaryWholeUnderTheExportsNames) {
    TempDir dir;
    write_client(dir.at("client"), {});
    const fs::path out = dir.at("sortie");
    fs::create_directory(out);
    // Given a date, BatchOutput writes a summary PDF beside the pack. The tests below that pass
    // std::nullopt get the .salvbox file alone.
    BatchOutput output(testing::utf8_of(out), pdf::DateTime{2025, 3, 1, 9, 30});
    FolderReading reading = read_batch_folder({dir.file("client"), "client"}, {});
    ASSERT_TRUE(reading.pack.has_value());
    // Copied before write, because write lets go of the reading's pack, as checked next.
    const PackOutput pack = *reading.pack;
    output.write(reading);

    EXPECT_FALSE(reading.pack.has_value());  // let go of once written
    EXPECT_EQ(reading.report.state, FolderState::Ready);
    EXPECT_TRUE(reading.report.written());
    const Names names{"salvbox-2024-1234567890.salvbox", "recapitulatif-2024-1234567890.pdf"};
    EXPECT_EQ(reading.report.files, names);
    EXPECT_EQ(names[1], summary_file_name(pack.document));
    // The .salvbox file holds the pack's JSON byte for byte.
    EXPECT_EQ(contents(out / names[0]), pack.json);
    EXPECT_TRUE(contents(out / names[1]).starts_with("%PDF-"));
    Names present;
    for (const auto& entry : fs::directory_iterator(out))
        present.push_back(entry.path().filename().string());
    // The listing is sorted, so it compares with the two expected names whatever order the system
    // lists them in.
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, (Names{names[1], names[0]}));  // nothing half written left over
}

// Two folders without an employer number (two drafts), two copies of one
// client: the first folder's files stay, the later one is refused and names
// it. A folder not written takes no name.
TEST(BatchOutput, ALaterFolderOfTheSameNamesIsRefused) {
    TempDir dir;
    // a has an error and is not written. b and c have no employer and share the draft name. d and
    // e are the same faultless client and share its name.
    write_client(dir.at("a"), {"1234567890", true, true});
    write_client(dir.at("b"), {"", false, true});
    write_client(dir.at("c"), {"", false, true});
    write_client(dir.at("d"), {});
    write_client(dir.at("e"), {});
    fs::create_directory(dir.at("sortie"));
    BatchOutput output(dir.file("sortie"), std::nullopt);
    std::vector<FolderReport> reports;
    // Folders are written in this order, so the first folder of each pair keeps the name and the
    // second is refused.
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        FolderReading reading = read_batch_folder({dir.file(name), name}, {});
        output.write(reading);
        reports.push_back(reading.report);
    }
    // Builds the refusal text, with guillemets and no-break spaces around each name, naming the
    // file and the folder that wrote it first.
    const auto taken = [](const char* file, const char* folder) {
        return "\u00AB\u00A0" + std::string(file) +
               "\u00A0\u00BB est d\u00E9j\u00E0 \u00E9crit pour "
               "le dossier \u00AB\u00A0" +
               folder + "\u00A0\u00BB.";
    };
    struct Expected {
        FolderState state;
        Names files;
        std::string reason;
    };
    // b's reason is taken from its own report, because the no-employer text is checked in
    // ReadBatchFolder.
    const std::string no_employer = reports[1].reason;
    const Expected expected[] = {
        {FolderState::ToCorrect, {}, ""},
        {FolderState::ToComplete, {"salvbox-2024-brouillon.salvbox"}, no_employer},
        {FolderState::NameTaken, {}, taken("salvbox-2024-brouillon.salvbox", "b")},
        {FolderState::Ready, {"salvbox-2024-1234567890.salvbox"}, ""},
        {FolderState::NameTaken, {}, taken("salvbox-2024-1234567890.salvbox", "d")},
    };
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(reports[i].folder.relative);
        EXPECT_EQ(reports[i].state, expected[i].state);
        EXPECT_EQ(reports[i].files, expected[i].files);
        EXPECT_EQ(reports[i].reason, expected[i].reason);
        // written() holds exactly when the folder has files, for the draft as well as for the
        // ready folder.
        EXPECT_EQ(reports[i].written(), !expected[i].files.empty());
    }
}

TEST(BatchOutput, AFailedWriteIsTheFoldersStateWithItsReason) {
    TempDir dir;
    write_client(dir.at("client"), {});
    const std::string nowhere = dir.file("absent");
    // The destination does not exist, so no pack can be written into it.
    BatchOutput output(nowhere, std::nullopt);
    FolderReading reading = read_batch_folder({dir.file("client"), "client"}, {});
    output.write(reading);
    EXPECT_EQ(reading.report.state, FolderState::NotWritten);
    EXPECT_TRUE(reading.report.files.empty());
    // Repeats the same failure with a write into the missing folder, so the expected reason ends
    // with the platform's own description of that failure.
    const auto why = platform::write_file_replacing(platform::join_path(nowhere, "x"), "x");
    ASSERT_FALSE(why.has_value());
    EXPECT_EQ(
        reading.report.reason,
        "\u00C9criture impossible de \u00AB\u00A0salvbox-2024-1234567890.salvbox\u00A0\u00BB : " +
            platform::describe_fr(why.error()) + ".");
}

}  // namespace
}  // namespace salvane::batch
