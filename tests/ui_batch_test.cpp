// The accountant's batch in the window, driven headless: a folder of clients'
// folders chosen, the folders page with each folder's state, the common
// year, a folder opened, corrected and back on the list, every ready folder
// exported (one question for the files already there), the keyboard, and a
// single PCPAIE folder that still goes straight to the preview.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch.hpp"
#include "client_folder.hpp"
#include "screens/salvbox_app.hpp"
#include "temp_dir.hpp"
#include "ui_harness.hpp"

namespace salvane {
namespace {

namespace fs = std::filesystem;
using batch::FolderState;
using testing::Client;
using testing::Harness;
using testing::TempDir;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Five clients under one folder: two faultless (the first paid in 2023 too),
// one with an error, one without DOSSIER.DTA, one whose PERS0.DTA is cut short.
struct Clients {
    TempDir dir;
    Clients() {
        const auto put = [this](const char* name, const Client& client) {
            ASSERT_TRUE(testing::write_client(dir.file(name), client).has_value());
        };
        put("a-etoile", {"1234567890", false, true, "Sarl Etoile", 2023});
        put("b-nord", {"2234567890", false, true, "Sarl Nord"});
        put("c-erreur", {"3234567890", true, true, "Sarl Erreur"});
        put("d-sans-dossier", {"", false, true});
        put("e-illisible", {"4234567890", false, true, "Sarl Illisible"});
        fs::resize_file(dir.at("e-illisible/PERS0.DTA"), 10);
    }
    std::string root() const { return dir.dir(); }
    std::string folder(const char* name) const { return dir.file(name); }
};

constexpr const char* kNames[] = {"Sarl Etoile", "Sarl Nord", "Sarl Erreur", "d-sans-dossier",
                                  "e-illisible"};

void choose(Harness& h, const std::string& folder) {
    h.dialogs().next_folder = folder;
    h.click(testing::kChoose);
    h.finish_scan();
}

std::vector<FolderState> states(const SalvboxApp& app) {
    std::vector<FolderState> out;
    for (const BatchRow& row : app.batch->rows) out.push_back(row.report.state);
    return out;
}

TEST(BatchWindow, AFolderOfClientsListsEachFolderWithItsState) {
    Clients clients;
    Harness h;
    choose(h, clients.root());
    SalvboxApp& app = h.app();
    ASSERT_TRUE(app.batch.has_value());
    EXPECT_EQ(app.step, Step::Folder);
    EXPECT_FALSE(app.scan.has_value()) << "no folder's scan is kept";
    EXPECT_FALSE(app.error.has_value());
    EXPECT_EQ(states(app), (std::vector<FolderState>{FolderState::Ready, FolderState::Ready,
                                                      FolderState::ToCorrect,
                                                      FolderState::ToComplete,
                                                      FolderState::Unreadable}));
    h.frame();
    EXPECT_TRUE(h.shows("5 dossiers PCPAIE trouv\u00E9s"));
    for (const char* name : kNames) EXPECT_TRUE(h.shows(name)) << name;
    EXPECT_EQ(h.count("pr\u00EAt"), 2);
    EXPECT_TRUE(h.shows("\u00E0 corriger"));
    EXPECT_TRUE(h.shows("\u00E0 compl\u00E9ter"));
    EXPECT_TRUE(h.shows("illisible"));
    EXPECT_TRUE(h.shows(app.batch->rows[4].report.reason)) << "an unreadable folder says why";
    EXPECT_FALSE(app.batch->rows[4].report.reason.empty());
    EXPECT_TRUE(h.shows("1234567890"));
    EXPECT_EQ(h.count("180000.00 DA"), 3);  // one employee paid 3 × 60 000 DA, as the preview writes it
    EXPECT_TRUE(h.shows("360000.00 DA"));   // two in the folder with an error
    EXPECT_TRUE(h.enabled("Exporter les 3 dossiers pr\u00EAts\u2026"));
    EXPECT_TRUE(h.log().font_misses.empty());

    // A single PCPAIE folder chosen from there goes straight to its preview.
    h.dialogs().next_folder = clients.folder("b-nord");
    h.click("Choisir un autre dossier\u2026");
    h.finish_scan();
    EXPECT_EQ(app.step, Step::Preview);
    EXPECT_FALSE(app.batch.has_value());
    EXPECT_EQ(app.company_name, "Sarl Nord");
    h.frame();
    EXPECT_TRUE(h.shows("Changer de dossier"));
    EXPECT_FALSE(h.shows(kAllFolders));
}

// The card names the folder being read, one after the other, while the
// window goes on drawing.
TEST(BatchWindow, TheProgressCardNamesTheFolderBeingRead) {
    Clients clients;
    auto go = std::make_shared<std::promise<void>>();
    std::shared_future<void> ready = go->get_future().share();
    Harness h([ready](std::string folder, const ProgressSink& sink) {
        if (folder.ends_with("c-erreur")) ready.wait();
        return scan_folder_fr(std::move(folder), sink);
    });
    h.dialogs().next_folder = clients.root();
    h.click(testing::kChoose);
    const std::string heading = "Dossier 3 / 5 \u2014 c-erreur";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!h.shows(heading) && std::chrono::steady_clock::now() < deadline) {
        h.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(h.shows(heading));
    ASSERT_TRUE(h.app().batch.has_value());
    EXPECT_TRUE(h.app().batch->rows[0].judged);
    EXPECT_FALSE(h.app().batch->rows[2].judged);
    EXPECT_FALSE(h.enabled("Sarl Etoile")) << "no folder opens while the batch reads";
    go->set_value();
    h.finish_scan();
    EXPECT_EQ(h.app().batch->rows[2].report.state, FolderState::ToCorrect);
}

TEST(BatchWindow, TooManyFoldersSaysSoAsAFailedReading) {
    TempDir dir;
    for (int i = 0; i <= 500; ++i) {
        const fs::path client = dir.at("c" + std::to_string(i));
        fs::create_directories(client);
        std::ofstream(client / "PERS0.DTA") << "x";
    }
    Harness h;
    choose(h, dir.dir());
    EXPECT_FALSE(h.app().batch.has_value());
    EXPECT_EQ(h.app().error,
              "Lecture impossible : Plus de 500 dossiers PCPAIE sous ce dossier : choisissez-en un "
              "qui en r\u00E9unit moins.");
}

TEST(BatchWindow, TheCommonYearIsEveryFolderThatHasIt) {
    Clients clients;
    Harness h;
    choose(h, clients.root());
    SalvboxApp& app = h.app();
    h.click("2023");
    h.finish_scan();
    EXPECT_EQ(app.batch->common_year, 2023u);
    EXPECT_EQ(app.batch->rows[0].report.year, 2023u);
    EXPECT_EQ(app.batch->rows[0].decisions.year, 2023u);
    for (std::size_t i : {1u, 2u, 3u}) {
        EXPECT_EQ(app.batch->rows[i].report.year, 2024u) << "a folder without 2023 keeps its year";
        EXPECT_FALSE(app.batch->rows[i].decisions.year.has_value());
    }

    // opened, the folder shows that year
    h.click("Sarl Etoile");
    h.finish_scan();
    EXPECT_EQ(app.step, Step::Preview);
    EXPECT_EQ(app.year, 2023u);
}

// A folder opened, corrected and back on the list keeps its corrections for
// as long as the window lives; exporting writes every folder that may be,
// as corrected, and reports on the others.
TEST(BatchWindow, OpenCorrectComeBackThenExportAll) {
    Clients clients;
    Harness h({}, ImVec2(1100, 1400));  // the report in view under the list
    choose(h, clients.root());
    SalvboxApp& app = h.app();

    h.click("Sarl Erreur");
    h.finish_scan();
    ASSERT_EQ(app.step, Step::Preview);
    EXPECT_EQ(app.batch->open, 2u);
    EXPECT_EQ(app.folder, clients.folder("c-erreur"));
    EXPECT_EQ(app.issues().errors.size(), 1u);
    app.excluded.insert("002");  // the employee in error
    app.address = "5 rue Y";
    h.click(kAllFolders);
    EXPECT_EQ(app.step, Step::Folder);
    EXPECT_FALSE(app.scan.has_value()) << "the folder's scan goes with it";
    const BatchRow& corrected = app.batch->rows[2];
    EXPECT_EQ(corrected.report.state, FolderState::Ready);
    EXPECT_EQ(corrected.report.errors, 0u);
    EXPECT_EQ(corrected.report.declared, 1u);
    EXPECT_EQ(corrected.decisions.excluded, (Exclusions{"002"}));
    EXPECT_TRUE(h.enabled("Exporter les 4 dossiers pr\u00EAts\u2026"));

    // opened again: read again, the corrections still there
    h.click("Sarl Erreur");
    h.finish_scan();
    EXPECT_EQ(app.excluded, (Exclusions{"002"}));
    EXPECT_EQ(app.address, "5 rue Y");
    EXPECT_TRUE(app.issues().errors.empty());
    h.click("Retour");  // any way back leads to the list
    EXPECT_EQ(app.step, Step::Folder);
    EXPECT_FALSE(app.batch->open.has_value());

    TempDir out;
    h.dialogs().next_folder = out.dir();
    h.click("Exporter les 4 dossiers pr\u00EAts\u2026");
    h.finish_scan();
    EXPECT_TRUE(h.dialogs().questions.empty()) << "nothing to replace";
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out.path()))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{
                           "recapitulatif-2024-1234567890.pdf", "recapitulatif-2024-2234567890.pdf",
                           "recapitulatif-2024-3234567890.pdf", "recapitulatif-2024-brouillon.pdf",
                           "salvbox-2024-1234567890.salvbox", "salvbox-2024-2234567890.salvbox",
                           "salvbox-2024-3234567890.salvbox", "salvbox-2024-brouillon.salvbox"}));
    // an uncorrected folder's pack is the batch's own; a corrected one's, as corrected
    const batch::FolderReading plain =
        batch::read_batch_folder({clients.folder("a-etoile"), "a-etoile"}, {});
    ASSERT_TRUE(plain.pack.has_value());
    EXPECT_EQ(contents(out.at("salvbox-2024-1234567890.salvbox")), plain.pack->json);
    const batch::FolderReading decided = batch::read_decided_folder(
        {clients.folder("c-erreur"), "c-erreur"}, app.batch->rows[2].decisions);
    ASSERT_TRUE(decided.pack.has_value());
    EXPECT_EQ(contents(out.at("salvbox-2024-3234567890.salvbox")), decided.pack->json);
    EXPECT_NE(decided.pack->json.find("5 rue Y"), std::string::npos);

    // the report: each pack and its signature, what was not exported and why
    h.frame();
    EXPECT_TRUE(h.shows("\u2713 salvbox-2024-1234567890.salvbox"));
    EXPECT_TRUE(h.shows("Signature : " + plain.pack->document.signature));
    const std::string unreadable = "\u2717 e-illisible \u2014 non export\u00E9 (illisible) : " +
                                   app.batch->rows[4].report.reason;
    EXPECT_TRUE(h.shows(unreadable));

    // again into the same folder: one question for the eight files there
    h.dialogs().answer_yes = false;
    const auto before = fs::last_write_time(out.at("salvbox-2024-1234567890.salvbox"));
    h.click("Exporter les 4 dossiers pr\u00EAts\u2026");
    ASSERT_EQ(h.dialogs().questions.size(), 1u);
    EXPECT_EQ(h.dialogs().questions[0],
              "8 fichiers existent d\u00E9j\u00E0 dans ce dossier. Les remplacer\u00A0?");
    EXPECT_FALSE(app.scan_rx.has_value()) << "declined: nothing is written";
    EXPECT_EQ(fs::last_write_time(out.at("salvbox-2024-1234567890.salvbox")), before);
}

TEST(BatchWindow, TabReachesTheRowsAndEnterOpensOne) {
    Clients clients;
    Harness h;
    choose(h, clients.root());
    for (int i = 0; i < 30 && h.focused_label() != "Sarl Erreur"; ++i) h.key(ImGuiKey_Tab);
    ASSERT_EQ(h.focused_label(), "Sarl Erreur");
    EXPECT_TRUE(h.ring_shown());
    h.key(ImGuiKey_Enter);
    h.finish_scan();
    EXPECT_EQ(h.app().step, Step::Preview);
    EXPECT_EQ(h.app().batch->open, 2u);
}

// A folder spoilt between its reading and the export (PCPAIE writing it, a
// copy cut short) is read again at the export: reported, nothing of it
// written, the others written.
TEST(BatchWindow, AFolderSpoiltBeforeTheExportIsReportedAndNotWritten) {
    Clients clients;
    Harness h({}, ImVec2(1100, 1400));
    choose(h, clients.root());
    ASSERT_TRUE(h.enabled("Exporter les 3 dossiers pr\u00EAts\u2026"));
    fs::resize_file(fs::path(clients.folder("a-etoile")) / "PERS0.DTA", 10);

    TempDir out;
    h.dialogs().next_folder = out.dir();
    h.click("Exporter les 3 dossiers pr\u00EAts\u2026");
    h.finish_scan();
    h.frame();
    EXPECT_FALSE(fs::exists(out.at("salvbox-2024-1234567890.salvbox")));
    EXPECT_FALSE(fs::exists(out.at("recapitulatif-2024-1234567890.pdf")));
    EXPECT_TRUE(fs::exists(out.at("salvbox-2024-2234567890.salvbox")));
    ASSERT_TRUE(h.app().batch && h.app().batch->exported);
    const batch::FolderReport& spoilt = h.app().batch->exported->reports[0];
    EXPECT_EQ(spoilt.state, FolderState::Unreadable);
    EXPECT_FALSE(spoilt.reason.empty());
    EXPECT_TRUE(h.shows("\u2717 a-etoile \u2014 non export\u00E9 (illisible) : " + spoilt.reason));
    EXPECT_EQ(h.app().batch->rows[0].report.state, FolderState::Unreadable) << "its row says so";
}

// Back from a folder opened low in a long list, the list stands where it was
// left, that folder's row where it was: an accountant goes down the list.
TEST(BatchWindow, BackFromAFolderTheListStandsWhereItWasLeft) {
    TempDir dir;
    for (int i = 1; i <= 12; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        ASSERT_TRUE(testing::write_client(dir.file("client-" + n),
                                          {"12345678" + n, false, true, "Sarl Client " + n})
                        .has_value());
    }
    const ImVec2 display(1100, 600);
    Harness h({}, display);
    choose(h, dir.dir());
    const std::string last = "Sarl Client 12";
    for (int i = 0; i < 60 && h.focused_label() != last; ++i) h.key(ImGuiKey_Tab);
    ASSERT_EQ(h.focused_label(), last);
    h.idle();
    ASSERT_NE(h.find(last), nullptr);
    ASSERT_LE(h.find(last)->max.y, display.y) << "the focus brought the row into view";
    const float top = h.find(last)->min.y;

    h.key(ImGuiKey_Enter);
    h.finish_scan();
    ASSERT_EQ(h.app().step, Step::Preview);
    h.click(kAllFolders);
    ASSERT_EQ(h.app().step, Step::Folder);
    const LoggedWidget* row = h.find(last);
    ASSERT_NE(row, nullptr) << "the list opened at its top, the row out of view";
    EXPECT_NEAR(row->min.y, top, 1.0f);
}

}  // namespace
}  // namespace salvane
