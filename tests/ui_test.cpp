// The window's screens driven headless: a harness runs the real update() on a
// toolkit context with no window and no GL, clicks widgets by their label and
// tells the stories of the folder, preview and export steps and of the edit
// dialog; plus the widget kit's values, the table's search, the amount format,
// the row labels, the pack file's extension and writing; and what the frames
// paint, read from their draw lists.
//
// Sections: fixtures · the headless harness · stories (folder step, drain, the
// scan thread and its memory, animations) · preview, table, dialog and export ·
// the kit's values · what the frame paints · the keyboard alone · the input queue.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "dbf_writer.hpp"
#include "display_text.hpp"
#include "kit/fonts.hpp"
#include "kit/layout.hpp"
#include "kit/palette.hpp"
#include "kit/pixel_grid.hpp"
#include "kit/shown_frame.hpp"
#include "kit/text_field.hpp"
#include "kit/texts.hpp"
#include "kit/widget_log.hpp"
#include "kit/widgets.hpp"
#include "pack.hpp"
#include "sample_folder.hpp"
#include "screens/salvbox_app.hpp"
#include "screens/screens.hpp"
#include "system/channel.hpp"
#include "system/input_queue.hpp"
#include "system/startup_message.hpp"
#include "system/window_size.hpp"
#include "temp_dir.hpp"
#include "text.hpp"
#include "ui_harness.hpp"
#include "validate.hpp"

namespace salvane {
namespace {

namespace fs = std::filesystem;
using testing::FieldSpec;
using testing::TempDir;

// ---- fixtures -------------------------------------------------------------------


// A small PCPAIE folder: two employees paid in 2023 and 2024, and the employer
// record when `with_dossier`.
void write_payroll_folder(const fs::path& dir, bool with_dossier) {
    const std::vector<FieldSpec> pers = {{"MATRICULE", 'C', 10}, {"NOM", 'C', 20},
                                         {"PRENOM", 'C', 20},    {"N_SECU_SLE", 'C', 24},
                                         {"NAISS_DATE", 'C', 12}, {"NO_CNAS", 'L', 1}};
    ASSERT_TRUE(testing::write_table((dir / "PERS0.DTA").string(), pers,
                                     {{{"0001", "BENALI", "MOHAMED", "850123456738", "19850415", "F"}},
                                      {{"0002", "HADJ", "AMINA", "", "19900101", "F"}}}));
    const std::vector<FieldSpec> slips = {{"MOIS", 'C', 12}, {"MATRICULE", 'C', 10},
                                          {"MONTANTS", 'M', 10}};
    ASSERT_TRUE(testing::write_table((dir / "PAIES.DTA").string(), slips,
                                     {{{"012023", "0001", "R500 9"}},
                                      {{"022024", "0001", "R500 9"}},
                                      {{"032024", "0002", "R500 9"}}}));
    if (with_dossier) {
        const std::vector<FieldSpec> dossier = {{"DOSS_NOM", 'C', 30}, {"DOSS_RUE", 'C', 30},
                                                {"DOSS_VIL", 'C', 20}, {"DOSS_NSECU", 'C', 20},
                                                {"DOSS_SEC1", 'C', 8}};
        ASSERT_TRUE(testing::write_table((dir / "DOSSIER.DTA").string(), dossier,
                                         {{{"SARL ATLAS", "12 rue Didouche", "ALGER",
                                            "1612345678", "1601"}}}));
    }
}

// A scanner that waits for the test's go before reading the folder.
struct GatedScanner {
    std::shared_ptr<std::promise<void>> go = std::make_shared<std::promise<void>>();
    ScanFunction function() const {
        std::shared_future<void> ready = go->get_future().share();
        return [ready](std::string folder, const ProgressSink& sink) {
            ready.wait();
            return scan_pcpaie_folder(std::move(folder), sink);
        };
    }
};

// ---- the headless harness (ui_harness.hpp) --------------------------------------

using testing::FakeDialogs;
using testing::Harness;
using testing::kChoose;
using testing::kReading;

// ---- stories (folder step, drain, animations) ----------------------------------

TEST(FolderStep, ChosenFolderIsReadInTheBackgroundAndLandsOnThePreview) {
    TempDir dir;
    write_payroll_folder(dir.path(), true);
    GatedScanner gate;
    Harness h(gate.function());
    SalvboxApp& app = h.app();
    // decisions of an earlier result, which the new one resets
    app.excluded.insert("0001");
    app.fixes["0002"].nas = "123";
    app.search = "benali";
    app.only_errors = true;
    app.include_no_cnas = true;
    app.saved_path = "/tmp/old.salvbox";
    app.error = "ancienne erreur";
    EXPECT_FALSE(h.shows("Initialisation de la lecture\u2026"));

    h.dialogs().next_folder = dir.path();
    h.click(kChoose);
    EXPECT_EQ(h.dialogs().folder_calls, 1);
    EXPECT_EQ(h.dialogs().last_title, "Choisissez votre dossier PCPAIE");
    ASSERT_TRUE(app.scan_rx.has_value());
    EXPECT_FALSE(app.error.has_value());
    EXPECT_FALSE(app.saved_path.has_value());
    EXPECT_EQ(app.step, Step::Folder);

    // reading: the disabled button and the progress card
    const LoggedWidget* button = h.find(kReading);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->enabled);
    EXPECT_FALSE(h.shows(kChoose));
    EXPECT_TRUE(h.shows("Initialisation de la lecture\u2026"));
    EXPECT_TRUE(h.shows("0%"));
    EXPECT_TRUE(app.repaint_requested);
    h.click(kReading);
    EXPECT_EQ(h.dialogs().folder_calls, 1) << "a second scan started while one runs";
    app.edit = EditForm{};  // an open dialog, which the completed scan closes
    h.idle(2);
    EXPECT_TRUE(h.shows("Modifier la fiche salari\u00E9"));

    gate.go->set_value();
    h.finish_scan();
    EXPECT_EQ(app.step, Step::Preview);
    ASSERT_TRUE(app.scan.has_value());
    EXPECT_EQ(app.scan->employees.size(), 2u);
    EXPECT_EQ(app.year, 2024u);
    EXPECT_EQ(app.employer_number, "1612345678");
    EXPECT_EQ(app.company_name, "SARL ATLAS");
    EXPECT_EQ(app.address, "12 rue Didouche ALGER");
    EXPECT_EQ(app.paying_centre, "1601");
    EXPECT_TRUE(app.excluded.empty());
    EXPECT_TRUE(app.fixes.empty());
    EXPECT_TRUE(app.search.empty());
    EXPECT_FALSE(app.only_errors);
    EXPECT_FALSE(app.include_no_cnas);
    EXPECT_FALSE(app.edit.has_value());
    EXPECT_FALSE(app.saved_path.has_value());
    EXPECT_FALSE(app.error.has_value());
    EXPECT_FALSE(app.progress.has_value());
    EXPECT_TRUE(h.shows("Employeur"));
    EXPECT_FALSE(h.shows("Modifier la fiche salari\u00E9"));
    EXPECT_TRUE(h.log().font_misses.empty());
}

TEST(FolderStep, FolderWithoutEmployerRecordAsksForTheMatricule) {
    TempDir dir;
    write_payroll_folder(dir.path(), false);
    Harness h;
    h.app().employer_number = "typed before";
    h.dialogs().next_folder = dir.path();
    h.click(kChoose);
    h.finish_scan();
    SalvboxApp& app = h.app();
    EXPECT_EQ(app.step, Step::Preview);
    EXPECT_EQ(app.error, "DOSSIER.DTA absent \u2014 matricule \u00E0 saisir.");
    EXPECT_TRUE(h.shows("DOSSIER.DTA absent \u2014 matricule \u00E0 saisir."));
    EXPECT_EQ(app.employer_number, "");
    EXPECT_EQ(app.company_name, "");
    EXPECT_EQ(app.address, "");
    EXPECT_EQ(app.paying_centre, "");
}

TEST(FolderStep, FailedScansShowTheBannerAndKeepTheEarlierResult) {
    TempDir good, empty;
    write_payroll_folder(good.path(), true);
    Harness h;
    SalvboxApp& app = h.app();
    const std::string banner =
        "Lecture impossible : PERS0.DTA introuvable \u2014 ce dossier ne ressemble pas \u00E0 un "
        "dossier PCPAIE.";

    // a first folder that is not a payroll folder
    h.dialogs().next_folder = empty.path();
    h.click(kChoose);
    h.finish_scan();
    EXPECT_EQ(app.error, banner);
    EXPECT_TRUE(h.shows(banner));
    EXPECT_EQ(app.step, Step::Folder);
    EXPECT_FALSE(app.scan.has_value());
    EXPECT_TRUE(h.shows(empty.path().string())) << "the failed folder's path is shown";
    ASSERT_NE(h.find(kChoose), nullptr);
    EXPECT_TRUE(h.find(kChoose)->enabled);

    // a good folder, then back to the folder step and a failing rescan
    h.dialogs().next_folder = good.path();
    h.click(kChoose);
    h.finish_scan();
    ASSERT_TRUE(app.scan.has_value());
    const ScanResult earlier = *app.scan;
    app.step = Step::Folder;
    app.search = "kept";
    h.idle();
    h.dialogs().next_folder = empty.path();
    h.click(kChoose);
    h.finish_scan();
    // the banner names the folder that failed and the one still shown
    const std::string named = "Lecture impossible de \u00AB\u00A0" + empty.path().string() +
                              "\u00A0\u00BB : PERS0.DTA introuvable \u2014 ce dossier ne "
                              "ressemble pas \u00E0 un dossier PCPAIE. Les donn\u00E9es "
                              "affich\u00E9es restent celles de \u00AB\u00A0" +
                              good.path().string() + "\u00A0\u00BB.";
    EXPECT_EQ(app.error, named);
    EXPECT_EQ(app.step, Step::Folder);
    ASSERT_TRUE(app.scan.has_value());
    EXPECT_EQ(*app.scan, earlier);
    EXPECT_EQ(app.search, "kept");
    EXPECT_FALSE(h.shows(empty.path().string())) << "no path under the hint once a result exists";

    // the banner stands above the card of every step; the preview names the
    // folder its figures come from
    app.step = Step::Preview;
    h.idle(2);
    EXPECT_TRUE(h.shows(named));
    EXPECT_EQ(app.folder, good.path().string());
    EXPECT_TRUE(h.shows(good.path().string()));
}

// A table that cannot be read stops the scan with a banner that names it as
// it lies in the folder and says in French what is wrong with it.
TEST(FolderStep, AnUnreadableTableIsNamedInFrench) {
    struct Case {
        const char* file;   // renamed to this from its upper-case name
        std::size_t offset;  // where the damage starts
        std::string bytes;   // written there; empty: the file is cut there
        const char* banner;
    };
    const Case cases[] = {
        {"PAIES.DTA", 20, "",
         "Lecture impossible : PAIES.DTA est tronqu\u00E9 \u2014 le fichier s'arr\u00EAte avant la fin "
         "de son en-t\u00EAte. Si PCPAIE est ouvert, il est peut-\u00EAtre en train de l'\u00E9crire : "
         "fermez PCPAIE puis r\u00E9essayez."},
        {"paies.dta", 40, "",
         "Lecture impossible : paies.dta est tronqu\u00E9 \u2014 le fichier s'arr\u00EAte avant la fin "
         "de son en-t\u00EAte. Si PCPAIE est ouvert, il est peut-\u00EAtre en train de l'\u00E9crire : "
         "fermez PCPAIE puis r\u00E9essayez."},
        {"PERS0.DTA", 8, std::string("\x10\x00", 2),
         "Lecture impossible : PERS0.DTA est endommag\u00E9 \u2014 son en-t\u00EAte n'est pas celui "
         "d'une table dBASE lisible."},
        {"DOSSIER.DTA", 10, std::string("\x00\x00", 2),
         "Lecture impossible : DOSSIER.DTA est endommag\u00E9 \u2014 son en-t\u00EAte n'est pas celui "
         "d'une table dBASE lisible."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        write_payroll_folder(dir.path(), true);
        std::string upper = c.file;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        const auto path = dir.path() / c.file;
        std::filesystem::rename(dir.path() / upper, path);
        if (c.bytes.empty()) {
            std::filesystem::resize_file(path, c.offset);
        } else {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(c.offset));
            f.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        }
        Harness h;
        h.dialogs().next_folder = dir.path();
        h.click(kChoose);
        h.finish_scan();
        EXPECT_EQ(h.app().error, c.banner);
        EXPECT_EQ(h.app().step, Step::Folder);
    }
}

// A folder that cannot be listed is said so, with the system's reason, not
// taken for a folder without PERS0.DTA.
TEST(FolderStep, AFolderThatCannotBeListedIsSaidSo) {
    TempDir dir;
    const fs::path file = dir.path() / "fichier";
    std::ofstream(file) << "x";
    const fs::path locked = dir.path() / "ferme";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::none);
    const fs::path empty = dir.path() / "vide";
    fs::create_directory(empty);
    struct Case {
        fs::path folder;
        const char* banner;
    };
    std::vector<Case> cases = {
        {dir.path() / "absent",
         "Lecture impossible : le dossier ne peut pas \u00EAtre lu \u2014 fichier ou dossier "
         "introuvable."},
        {file, "Lecture impossible : le dossier ne peut pas \u00EAtre lu \u2014 dossier introuvable."},
        {empty,
         "Lecture impossible : PERS0.DTA introuvable \u2014 ce dossier ne ressemble pas \u00E0 un "
         "dossier PCPAIE."},
    };
    if (::geteuid() != 0) {  // the superuser lists any folder
        cases.push_back({locked, "Lecture impossible : le dossier ne peut pas \u00EAtre lu \u2014 "
                                 "permission refus\u00E9e."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        Harness h;
        h.dialogs().next_folder = c.folder.string();
        h.click(kChoose);
        h.finish_scan();
        EXPECT_EQ(h.app().error, c.banner);
    }
    fs::permissions(locked, fs::perms::owner_all);
}

TEST(FolderStep, CancelledDialogChangesNothing) {
    Harness h;
    h.app().error = "reste";
    h.click(kChoose);
    EXPECT_EQ(h.dialogs().folder_calls, 1);
    EXPECT_FALSE(h.app().scan_rx.has_value());
    EXPECT_FALSE(h.app().folder.has_value());
    EXPECT_EQ(h.app().error, "reste");
    EXPECT_FALSE(h.shows(kBackToPreview)) << "no result to go back to";
}

ScanResult small_result() {
    ScanResult r;
    r.company = ScanCompany{"1612345678", "SARL ATLAS", "ALGER", "1601"};
    EmployeeScan e;
    e.matricule = "7";
    r.employees.push_back(e);
    r.years = {2025, 2023};
    return r;
}

TEST(Drain, TheFinalMessageWinsAndTheCardGoesInTheSameFrame) {
    Harness h;
    SalvboxApp& app = h.app();
    auto [tx, rx] = ScanChannel::make();
    app.scan_rx.emplace(std::move(rx));
    app.progress = ScanProgress{"init", "", 0, 0, 0};
    tx.send(ScanMsg{ScanMsg::Progress{{"salaries", "Lecture", 3, 10, 40}}});
    h.frame();
    EXPECT_TRUE(h.shows("Lecture du registre du personnel (PERS0.DTA)\u2026"));
    EXPECT_TRUE(h.shows("Lecture"));
    EXPECT_TRUE(h.shows(" enregistrements"));

    tx.send(ScanMsg{ScanMsg::Progress{{"paies", "", 5, 10, 60}}});
    tx.send(ScanMsg{ScanMsg::Failed{"premier"}});
    tx.send(ScanMsg{ScanMsg::Progress{{"consolidation", "", 0, 1, 95}}});
    tx.send(ScanMsg{ScanMsg::Done{small_result()}});
    h.frame();
    EXPECT_FALSE(app.scan_rx.has_value());
    EXPECT_FALSE(app.progress.has_value());
    EXPECT_FALSE(app.error.has_value());
    ASSERT_TRUE(app.scan.has_value());
    EXPECT_EQ(app.year, 2025u);
    EXPECT_EQ(app.step, Step::Preview);
    EXPECT_FALSE(h.shows("Consolidation des d\u00E9clarations trimestrielles\u2026"));
    EXPECT_FALSE(h.shows(kReading));
    EXPECT_FALSE(tx.send(ScanMsg{ScanMsg::Failed{"late"}})) << "the receiving end is released";
}

TEST(Drain, ProgressCardShowsTheReport) {
    Harness h;
    SalvboxApp& app = h.app();
    auto [tx, rx] = ScanChannel::make();
    app.scan_rx.emplace(std::move(rx));
    tx.send(ScanMsg{ScanMsg::Progress{{"Salaries", "", 1234, 5678, 50}}});
    h.frame();
    EXPECT_TRUE(h.shows("Lecture du dossier en cours\u2026")) << "keys are matched exactly";
    EXPECT_FALSE(h.shows("")) << "an empty detail has no chip";
    EXPECT_TRUE(h.shows("1\u00A0234"));
    EXPECT_TRUE(h.shows("5\u00A0678"));
    tx.send(ScanMsg{ScanMsg::Progress{{"paies", "1 / 2 bulletins", 0, 0, 50}}});
    h.frame();
    EXPECT_TRUE(h.shows("1 / 2 bulletins"));
    EXPECT_FALSE(h.shows(" enregistrements")) << "no counter when the total is 0";
    // a detail that counts the records says each figure once, grouped; the
    // counter goes (after a re-reading's mark too)
    for (const std::string suffix : {"", " \u2014 nouvelle lecture (2/3)"}) {
        tx.send(ScanMsg{ScanMsg::Progress{
            {"paies", "194500 / 719966 bulletins trait\u00E9s" + suffix, 194500, 719966, 40}}});
        h.frame();
        EXPECT_TRUE(h.shows("194\u00A0500 / 719\u00A0966 bulletins trait\u00E9s" + suffix));
        EXPECT_FALSE(h.shows(" enregistrements"));
        EXPECT_FALSE(h.shows("194\u00A0500"));
    }
}

TEST(Drain, WorkerThatEndsWithoutItsFinalMessageStopsTheReading) {
    Harness h;
    SalvboxApp& app = h.app();
    {
        auto [tx, rx] = ScanChannel::make();
        app.scan_rx.emplace(std::move(rx));
        app.progress = ScanProgress{"init", "", 0, 0, 0};
        tx.send(ScanMsg{ScanMsg::Progress{{"paies", "", 1, 2, 50}}});
    }  // the sender goes away
    h.frame();
    EXPECT_FALSE(app.scan_rx.has_value());
    EXPECT_FALSE(app.progress.has_value());
    EXPECT_EQ(app.error, kScanInterrupted);
    EXPECT_TRUE(h.shows(kScanInterrupted));
    EXPECT_EQ(app.step, Step::Folder);
    ASSERT_NE(h.find(kChoose), nullptr);
    EXPECT_TRUE(h.find(kChoose)->enabled);
}

TEST(Drain, ExceptionInsideTheScanIsReportedAsAnInterruptedReading) {
    TempDir dir;
    Harness h([](std::string, const ProgressSink& sink) -> std::expected<ScanResult, std::string> {
        sink(ScanProgress{"dossier", "", 0, 1, 2});
        throw std::runtime_error("boom");
    });
    h.dialogs().next_folder = dir.path();
    h.click(kChoose);
    h.finish_scan();
    EXPECT_EQ(h.app().error, kScanInterrupted);
    EXPECT_FALSE(h.app().scan.has_value());
    EXPECT_EQ(h.app().step, Step::Folder);
}

// The scan's own thread and the window's drain, as a user meets them: folders
// read back to back, some failing at once, and a window closed while a scan
// runs. Run again under memcheck and ThreadSanitizer.

// Waits until every scan thread has ended (they are detached).
void wait_for_scan_workers() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (scan_workers_running() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(scan_workers_running(), 0) << "a scan thread did not end";
}

TEST(ScanThread, FoldersReadBackToBackSomeFailingAtOnce) {
    TempDir good, empty;
    write_payroll_folder(good.path(), true);
    Harness h;
    SalvboxApp& app = h.app();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const bool fails = round % 3 == 1;
        h.dialogs().next_folder = (fails ? empty : good).path();
        app.step = Step::Folder;
        h.click(kChoose);
        h.finish_scan();
        if (fails) {
            EXPECT_TRUE(app.error.has_value());
            EXPECT_EQ(app.step, Step::Folder);
        } else {
            EXPECT_FALSE(app.error.has_value());
            EXPECT_EQ(app.step, Step::Preview);
            ASSERT_TRUE(app.scan.has_value());
            EXPECT_EQ(app.scan->employees.size(), 2u);
        }
    }
    wait_for_scan_workers();
}

// The window goes while its scan is still reading: the worker finishes on its
// own and its messages go nowhere.
TEST(ScanThread, AScanAbandonedWhenTheWindowCloses) {
    TempDir dir;
    write_payroll_folder(dir.path(), true);
    GatedScanner gate;
    {
        Harness h(gate.function());
        h.dialogs().next_folder = dir.path();
        h.click(kChoose);
        ASSERT_TRUE(h.app().scan_rx.has_value());
    }
    gate.go->set_value();
    wait_for_scan_workers();
}

// The memory a scan frees goes back to the system once the scan is over. A
// scan thread allocates from an arena of its own, which the C library keeps
// whole: what a large folder's reading frees there under its result, and the
// result the window frees on the next scan, would stay resident.

// The process's resident memory in bytes.
double resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Whether the C library's allocator serves this process and counts what it
// hands out: a sanitizer or a checker brings an allocator of its own, whose
// resident memory follows rules of its own.
bool c_library_allocates() {
    const std::size_t before = ::mallinfo2().uordblks;
    void* volatile block = std::malloc(64 * 1024);
    const bool counted = ::mallinfo2().uordblks >= before + 64 * 1024;
    std::free(block);
    return counted;
}

TEST(ScanMemory, WhatAScanFreedOnItsThreadLeavesTheResidentMemory) {
    if (!c_library_allocates()) GTEST_SKIP() << "malloc is not the C library's here";
    TempDir dir;
    write_payroll_folder(dir.path(), true);
    // The scan leaves `left`'s bytes freed on its thread, among memory still
    // in use, as a large folder's reading leaves them among its result's:
    // blocks of 64 KiB, all written, each followed by a small one kept.
    constexpr std::size_t kLeft = 64 << 20, kBlock = 64 << 10;
    const auto written = [](std::size_t size) {
        auto block = std::make_unique_for_overwrite<char[]>(size);
        std::memset(block.get(), 1, size);
        return block;
    };
    auto left = std::make_shared<std::atomic<std::size_t>>(0);
    auto kept = std::make_shared<std::vector<std::unique_ptr<char[]>>>();
    Harness h([=](std::string folder, const ProgressSink& sink) {
        std::vector<std::unique_ptr<char[]>> freed;
        for (std::size_t n = 0; n < left->load(); n += kBlock) {
            freed.push_back(written(kBlock));
            kept->push_back(written(64));
        }
        freed.clear();
        return scan_pcpaie_folder(std::move(folder), sink);
    });
    testing::read_folder(h, dir.path());  // the preview drawn once, its glyphs baked
    wait_for_scan_workers();
    left->store(kLeft);
    const double before = resident_bytes();
    h.app().step = Step::Folder;
    testing::read_folder(h, dir.path());
    wait_for_scan_workers();
    h.idle();  // the preview slides in and settles
    ASSERT_EQ(h.app().step, Step::Preview);
    EXPECT_LT(resident_bytes() - before, kLeft / 4.0);
}

TEST(Animations, PageSlideAndPercentEasing) {
    Harness h;
    SalvboxApp& app = h.app();
    EXPECT_EQ(app.page_anim, 1.0f) << "no slide at start";
    EXPECT_FALSE(app.repaint_requested) << "idle at start";

    app.step = Step::Preview;
    h.frame(0.5f);  // a long frame advances by at most 0.4
    EXPECT_NEAR(app.page_anim, 0.4f, 1e-6);
    EXPECT_TRUE(app.repaint_requested);
    h.frame(0.05f);
    EXPECT_NEAR(app.page_anim, 0.6f, 1e-6);
    h.idle(30);
    EXPECT_EQ(app.page_anim, 1.0f);
    EXPECT_FALSE(app.repaint_requested);

    app.step = Step::Folder;
    auto [tx, rx] = ScanChannel::make();
    app.scan_rx.emplace(std::move(rx));
    tx.send(ScanMsg{ScanMsg::Progress{{"paies", "", 0, 0, 250}}});
    float last = 0;
    for (int i = 0; i < 200; ++i) {
        h.frame();
        ASSERT_LE(app.shown_percent, 100.0f);
        ASSERT_GE(app.shown_percent, last);
        last = app.shown_percent;
    }
    EXPECT_GT(app.shown_percent, 99.0f);
    EXPECT_TRUE(h.shows("100%"));
}

// ---- preview, table, dialog and export ---------------------------------------------

// The twelve-digit NAS of a ten-digit base, with its CNAS key.
std::string with_key(const std::string& base) {
    const auto key = compute_cnas_key(base);
    EXPECT_TRUE(key.has_value()) << base;
    const unsigned k = key.value_or(0);
    return base + (k < 10 ? "0" : "") + std::to_string(k);
}

// Five employees: BENALI (paid 2023 and 2024), HADJ (no NAS, unreadable birth
// date), 0003 (no names), SAIDI (NO_CNAS) and ZERROUK HÉLÈNE (paid in 2023 only).
void write_preview_folder(const fs::path& dir) {
    const std::vector<FieldSpec> pers = {
        {"MATRICULE", 'C', 10}, {"NOM", 'C', 20},     {"PRENOM", 'C', 20},  {"N_SECU_SLE", 'C', 24},
        {"NAISS_DATE", 'C', 12}, {"NO_CNAS", 'L', 1}, {"FONCTION", 'C', 20}};
    ASSERT_TRUE(testing::write_table(
        (dir / "PERS0.DTA").string(), pers,
        {{{"0001", "BENALI", "MOHAMED", "850123456738", "19850415", "F", "CHAUFFEUR"}},
         {{"0002", "HADJ", "AMINA", "", "15/04/85", "F", "COMPTABLE"}},
         {{"0003", "", "", with_key("9001234567"), "19900101", "F", ""}},
         {{"0004", "SAIDI", "KARIM", "", "19800101", "T", ""}},
         {{"0005", "ZERROUK", testing::to_cp1252("H\u00C9L\u00C8NE"), "", "19750101", "F", ""}}}));
    const std::vector<FieldSpec> slips = {{"MOIS", 'C', 12}, {"MATRICULE", 'C', 10},
                                          {"MONTANTS", 'M', 10}};
    ASSERT_TRUE(testing::write_table((dir / "PAIES.DTA").string(), slips,
                                     {{{"012023", "0001", "R500 35000"}},
                                      {{"012024", "0001", "R500 35000"}},
                                      {{"022024", "0001", "R500 35000"}},
                                      {{"032024", "0001", "R500 35000"}},
                                      {{"042024", "0002", "R500 30000"}},
                                      {{"052024", "0003", "R500 25000"}},
                                      {{"012024", "0004", "R500 20000"}},
                                      {{"062023", "0005", "R500 28000"}}}));
    const std::vector<FieldSpec> dossier = {{"DOSS_NOM", 'C', 30}, {"DOSS_RUE", 'C', 30},
                                            {"DOSS_VIL", 'C', 20}, {"DOSS_NSECU", 'C', 20},
                                            {"DOSS_SEC1", 'C', 8}};
    ASSERT_TRUE(testing::write_table((dir / "DOSSIER.DTA").string(), dossier,
                                     {{{"SARL ATLAS", "12 rue Didouche", "ALGER", "1612345678",
                                        "1601"}}}));
}

constexpr const char* kSearchHint = "Rechercher (nom, matricule, N\u00B0 SS)\u2026";
constexpr const char* kContinue = "Continuer vers l'export \u2192";
constexpr const char* kSave = "Enregistrer le pack (.salvbox)";
constexpr const char* kSummary = "Enregistrer le r\u00E9capitulatif (PDF)\u2026";
constexpr const char* kHadjError =
    "\u2715  Date de naissance illisible (\"15/04/85\") \u2014 format JJ/MM/AAAA.";
constexpr const char* kNoNameError = "\u2715  Nom obligatoire.";

// A harness on the preview of the written folder, year 2024.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_preview_folder(dir_.path());
        h_.dialogs().next_folder = dir_.path();
        h_.click(kChoose);
        h_.finish_scan();
        ASSERT_EQ(h_.app().step, Step::Preview);
        ASSERT_EQ(h_.app().year, 2024u);
    }
    // Reads back the written file.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir dir_;
    Harness h_{{}, ImVec2(1100, 2400)};  // tall enough to show the whole preview
};

TEST_F(PreviewTest, ShowsTheFolderAndFollowsTheYearAndTheNoCnasToggle) {
    SalvboxApp& app = h_.app();
    h_.frame();
    EXPECT_TRUE(h_.shows("Employeur"));
    EXPECT_TRUE(h_.shows(dir_.path().string()));
    EXPECT_TRUE(h_.shows("\u26A0 3 salari\u00E9(s) avec N\u00B0 SS absent ou non standard (\u00E0 "
                         "compl\u00E9ter dans le tableau)."));
    EXPECT_TRUE(h_.shows("2024"));
    EXPECT_TRUE(h_.shows("2023"));
    EXPECT_TRUE(h_.shows("3 salari\u00E9s d\u00E9clar\u00E9s"));
    EXPECT_TRUE(h_.shows("160000.00 DA"));
    EXPECT_TRUE(h_.shows("8 bulletins lus"));
    EXPECT_TRUE(h_.shows("\u00C0 corriger avant de g\u00E9n\u00E9rer"));
    EXPECT_TRUE(h_.shows(kHadjError));
    EXPECT_TRUE(h_.shows(kNoNameError));
    EXPECT_TRUE(h_.shows("Avertissements"));
    EXPECT_TRUE(h_.shows("2 en erreur"));
    EXPECT_TRUE(h_.shows("NOM / PR\u00C9NOM"));
    EXPECT_TRUE(h_.shows("3m \u00B7 105000.00"));
    EXPECT_TRUE(h_.shows("BENALI MOHAMED \u00B7 0001") || h_.shows("HADJ AMINA \u00B7 0002"));
    EXPECT_TRUE(h_.enabled(kContinue));
    EXPECT_TRUE(h_.log().font_misses.empty());

    // a search typed before a year click stays and still filters
    h_.click(kSearchHint);
    h_.type("benali");
    EXPECT_EQ(app.search, "benali");
    EXPECT_TRUE(h_.shows("BENALI"));
    EXPECT_FALSE(h_.shows("HADJ"));
    h_.click("2023");
    EXPECT_EQ(app.year, 2023u);
    EXPECT_EQ(app.search, "benali");
    EXPECT_FALSE(app.only_errors);
    EXPECT_FALSE(app.include_no_cnas);
    EXPECT_TRUE(h_.shows("2 salari\u00E9s d\u00E9clar\u00E9s"));
    EXPECT_TRUE(h_.shows("63000.00 DA"));
    EXPECT_TRUE(h_.shows("1m \u00B7 35000.00"));
    EXPECT_FALSE(h_.shows("HADJ"));

    // NO_CNAS brings SAIDI in at once
    h_.click("2024");
    h_.click("NO_CNAS exclus \u2014 cliquer pour inclure");
    EXPECT_TRUE(app.include_no_cnas);
    EXPECT_TRUE(h_.shows("4 salari\u00E9s d\u00E9clar\u00E9s"));
    EXPECT_TRUE(h_.shows("180000.00 DA"));
    h_.click("NO_CNAS inclus \u2014 cliquer pour exclure");
    EXPECT_FALSE(app.include_no_cnas);
    EXPECT_TRUE(h_.shows("3 salari\u00E9s d\u00E9clar\u00E9s"));
}

// A regularisation without months counts in the payroll mass and not in the
// pack: under the counters, the preview says by how much, why, and what the
// pack will declare; once the mass and the pack agree, it says nothing.
TEST(Preview, ThePayrollMassSaysHowItStandsToThePack) {
    ScanResult scan;
    for (const char* matricule : {"0001", "0002"}) {
        EmployeeScan e;
        e.matricule = matricule;
        e.last_name = "NOM";
        e.first_name = "PRENOM";
        e.birth_date = "1985-04-15";
        e.years[2024] = {QuarterAgg{6'000'000, 3}, QuarterAgg{}, QuarterAgg{}, QuarterAgg{}};
        scan.employees.push_back(e);
    }
    scan.employees[0].years[2024][1] = QuarterAgg{-250'000, 0};
    scan.years = {2024};
    scan.company = ScanCompany{"1612345678", "SARL", "ALGER", "1601"};
    Harness h({}, ImVec2(1100, 2400));
    h.deliver(scan);
    h.idle(2);
    EXPECT_TRUE(h.shows("117500.00 DA"));
    constexpr const char* kApart =
        "Masse salariale 117500.00 DA, dont -2500.00 DA de r\u00E9gularisations sans mois, non "
        "reprises dans le pack : le pack d\u00E9clarera 120000.00 DA.";
    EXPECT_TRUE(h.shows(kApart));

    h.app().excluded.insert("0001");
    h.idle(2);
    EXPECT_TRUE(h.shows("60000.00 DA"));
    EXPECT_FALSE(h.shows(kApart));
    for (const LoggedWidget& w : h.log().frame) {
        EXPECT_FALSE(w.label.starts_with("Masse salariale")) << w.label;
    }
}

TEST_F(PreviewTest, ErrorsFilterAndFocusFromAFinding) {
    SalvboxApp& app = h_.app();
    h_.click("2 en erreur");
    EXPECT_TRUE(app.only_errors);
    EXPECT_TRUE(h_.shows("2 en erreur \u2014 filtr\u00E9"));
    EXPECT_TRUE(h_.shows("HADJ"));
    EXPECT_TRUE(h_.shows("0003"));
    EXPECT_FALSE(h_.shows("BENALI"));

    // a finding's message puts the employee's name into the search
    h_.click(kHadjError);
    EXPECT_EQ(app.search, "HADJ AMINA");
    EXPECT_FALSE(app.only_errors);
    EXPECT_EQ(app.step, Step::Preview);
    EXPECT_TRUE(h_.shows("HADJ"));
    EXPECT_FALSE(h_.shows("BENALI"));
    h_.click(kNoNameError);
    EXPECT_EQ(app.search, "0003") << "no names: the matricule";

    // "✎ Modifier" of a finding opens the dialog on that employee
    h_.click(kNoNameError);
    const LoggedWidget* message = h_.find(kNoNameError);
    ASSERT_NE(message, nullptr);
    const LoggedWidget* modify = nullptr;
    for (int i = 0; const LoggedWidget* w = h_.find("\u270E Modifier", i); ++i) {
        if (w->min.y <= message->max.y && w->max.y >= message->min.y) modify = w;
    }
    ASSERT_NE(modify, nullptr);
    h_.click_at(ImVec2((modify->min.x + modify->max.x) / 2, (modify->min.y + modify->max.y) / 2));
    ASSERT_TRUE(app.edit.has_value());
    EXPECT_EQ(app.edit->matricule, "0003");
    EXPECT_TRUE(h_.shows("Modifier la fiche salari\u00E9"));
}

// The inline NAS field shows that it is being typed in, clicked into as
// well as reached with Tab: its frame turns to the accent.
TEST_F(PreviewTest, TheInlineNasFieldShowsItsFocus) {
    h_.click(kSearchHint);
    h_.type("hadj");
    const auto accent_around = [&] {
        const LoggedWidget* field = h_.find("10 ou 12 chiffres");
        EXPECT_NE(field, nullptr);
        if (field == nullptr) return false;
        const ImRect around(field->min - ImVec2(12, 8), field->max + ImVec2(12, 8));
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (std::string_view(w->Name).find("emp_table") == std::string_view::npos) continue;
            for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
                if (v.col == im(ACCENT) && around.Contains(v.pos)) return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(accent_around()) << "at rest, its red frame";
    h_.click("10 ou 12 chiffres");
    EXPECT_TRUE(accent_around());
}

TEST_F(PreviewTest, InlineNasEditorStoresDigitsOnly) {
    SalvboxApp& app = h_.app();
    // HADJ is paid and has no NAS: his row holds the editor
    h_.click(kSearchHint);
    h_.type("hadj");
    h_.click("10 ou 12 chiffres");
    h_.type("12a34");
    ASSERT_TRUE(app.nas_draft.has_value());
    EXPECT_EQ(app.nas_draft->digits, "1234");
    h_.type("56789012345678901234");
    EXPECT_EQ(app.nas_draft->digits, "12345678901234") << "14 digits at most";
    h_.press(ImGuiKey_Backspace);
    h_.press(ImGuiKey_Backspace);
    EXPECT_EQ(app.nas_draft->digits, "123456789012");
    EXPECT_TRUE(h_.shows("10 ou 12 chiffres")) << "the field stays while it has the focus";
    EXPECT_TRUE(app.fixes.empty()) << "nothing is stored while it has the focus";
    h_.press(ImGuiKey_Enter);
    h_.idle(2);
    ASSERT_TRUE(app.fixes.contains("0002"));
    EmpFix only_nas;
    only_nas.nas = "123456789012";
    EXPECT_EQ(app.fixes["0002"], only_nas) << "only the NAS is stored";
    EXPECT_FALSE(h_.shows("10 ou 12 chiffres")) << "a twelve-digit NAS is shown as text";
    EXPECT_TRUE(h_.shows("123456789012"));
    EXPECT_EQ(app.fixes.size(), 1u);
    EXPECT_FALSE(app.nas_draft.has_value());
}

TEST_F(PreviewTest, InlineNasTypedKeyByKeyIsJudgedWhenTheFieldIsLeft) {
    SalvboxApp& app = h_.app();
    struct Case {
        const char* name;
        std::function<void(Harness&)> leave;
        const char* stored;  // null: nothing
    };
    const Case cases[] = {
        {"Enter", [](Harness& h) { h.press(ImGuiKey_Enter); }, "123456789012"},
        {"a click elsewhere", [](Harness& h) { h.click("Employeur"); }, "123456789012"},
        {"the errors filter switched off", [](Harness& h) { h.click("2 en erreur \u2014 filtr\u00E9"); },
         "123456789012"},
        {"Escape", [](Harness& h) { h.press(ImGuiKey_Escape); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.fixes.clear();
        app.only_errors = true;  // HADJ has an error: the filter keeps his row
        h_.idle(2);
        h_.click("10 ou 12 chiffres");
        for (const char digit : std::string("123456789012")) {
            h_.type(std::string(1, digit).c_str());
            ASSERT_TRUE(h_.shows("10 ou 12 chiffres")) << "after " << digit;
            ASSERT_TRUE(app.fixes.empty());
            ASSERT_TRUE(app.only_errors);
        }
        EXPECT_EQ(app.nas_draft->digits, "123456789012");
        c.leave(h_);
        h_.idle(2);
        EXPECT_FALSE(app.nas_draft.has_value());
        if (c.stored) {
            ASSERT_TRUE(app.fixes.contains("0002"));
            EXPECT_EQ(app.fixes["0002"].nas, c.stored);
            EXPECT_TRUE(h_.shows(c.stored));
        } else {
            EXPECT_TRUE(app.fixes.empty());
            EXPECT_TRUE(h_.shows("10 ou 12 chiffres"));
        }
    }
}

// Back on the folder page from the preview, a cancelled folder dialog must
// not leave a new scan as the only way on: the loaded result is offered
// back, with its corrections, and the page says a new folder drops them.
TEST_F(PreviewTest, TheFolderPageLeadsBackToTheLoadedPreview) {
    SalvboxApp& app = h_.app();
    for (const char* way : {"Changer de dossier", "Retour"}) {
        SCOPED_TRACE(way);
        app.fixes.clear();
        h_.click(way);
        ASSERT_EQ(app.step, Step::Folder);
        EXPECT_TRUE(h_.shows(kBackToPreview));
        EXPECT_FALSE(h_.shows(kNewFolderDropsDecisions)) << "nothing to lose yet";
        h_.click(kBackToPreview);
        ASSERT_EQ(app.step, Step::Preview);

        app.fixes["0002"].nas = "123";
        app.excluded.insert("0001");
        h_.click(way);
        EXPECT_TRUE(h_.shows(kNewFolderDropsDecisions));
        h_.dialogs().next_folder.reset();  // the folder dialog cancelled
        h_.click(kChoose);
        EXPECT_EQ(app.step, Step::Folder);
        h_.click(kBackToPreview);
        EXPECT_EQ(app.step, Step::Preview);
        EXPECT_EQ(app.fixes["0002"].nas, "123");
        EXPECT_TRUE(app.excluded.contains("0001"));
        app.excluded.clear();
    }
}

// Missing NAS numbers are typed one after another without the mouse: Enter
// stores and goes on to the next row to type, Tab too, Shift+Tab goes back.
TEST_F(PreviewTest, InlineNasFieldsAreWalkedWithTheKeyboard) {
    SalvboxApp& app = h_.app();
    // the rows with a field: HADJ (0002) and SAIDI (0004, NO_CNAS, paid in 2024)
    h_.click("10 ou 12 chiffres");  // HADJ's
    h_.type("1");
    ASSERT_EQ(app.nas_draft->matricule, "0002");
    h_.press(ImGuiKey_Enter);
    h_.idle(2);
    EXPECT_EQ(app.fixes["0002"].nas, "1") << "Enter stores";
    h_.type("4567890123");
    ASSERT_TRUE(app.nas_draft.has_value()) << "SAIDI's field has the keyboard";
    EXPECT_EQ(app.nas_draft->matricule, "0004");

    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = true;
    h_.press(ImGuiKey_Tab);
    io.KeyShift = false;
    h_.idle(2);
    EXPECT_EQ(app.fixes["0004"].nas, "4567890123") << "Shift+Tab stores";
    h_.type("2");
    ASSERT_TRUE(app.nas_draft.has_value()) << "back in HADJ's field";
    EXPECT_EQ(app.nas_draft->matricule, "0002");
    h_.press(ImGuiKey_Tab);  // no field after HADJ's any more: the field is left
    h_.idle(2);
    EXPECT_FALSE(app.nas_draft.has_value());
    EXPECT_NE(app.fixes["0002"].nas, "1");
    h_.type("7");
    EXPECT_FALSE(app.nas_draft.has_value()) << "no field has the keyboard";
}

TEST_F(PreviewTest, ErrorsFilterTurnsItselfOffWithTheLastError) {
    SalvboxApp& app = h_.app();
    h_.click("2 en erreur");
    ASSERT_TRUE(app.only_errors);
    app.fixes["0002"].birth_date = "15/04/1985";  // HADJ corrected: 0003 remains
    h_.idle(2);
    EXPECT_TRUE(app.only_errors);
    EXPECT_TRUE(h_.shows("1 en erreur \u2014 filtr\u00E9"));
    EXPECT_FALSE(h_.shows("HADJ"));
    app.fixes["0003"].last_name = "KACI";
    app.fixes["0003"].first_name = "NADIA";
    h_.idle(2);
    EXPECT_FALSE(app.only_errors) << "no error left to filter on";
    for (const char* name : {"BENALI", "HADJ", "SAIDI", "ZERROUK"}) {
        EXPECT_TRUE(h_.shows(name)) << name;
    }
}

TEST_F(PreviewTest, QueuedKeysAndCharactersReachTheFieldsInOrder) {
    SalvboxApp& app = h_.app();
    const auto key = [](ImGuiKey k, bool down) { return InputEvent::key(k, down); };
    const auto ch = [](char c) { return InputEvent::character(static_cast<unsigned>(c)); };
    struct Case {
        const char* name;
        const char* before;
        std::vector<InputEvent> events;  // all in one poll of the window system
        const char* after;
    };
    std::vector<InputEvent> taps;
    for (int i = 0; i < 8; ++i) {
        taps.push_back(key(ImGuiKey_Backspace, true));
        taps.push_back(key(ImGuiKey_Backspace, false));
    }
    const Case cases[] = {
        {"eight BackSpace taps", "abcdefghij", taps, "ab"},
        {"a key pressed between two characters",
         "",
         {ch('x'), key(ImGuiKey_Backspace, true), ch('y'), key(ImGuiKey_Backspace, false)},
         "y"},
        {"characters typed after a tap", "ab", {taps[0], taps[1], ch('c'), ch('d')}, "acd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.search = c.before;
        h_.click(kSearchHint);  // the caret goes to the end of the text
        InputQueue queue;
        for (const InputEvent& e : c.events) queue.push(e);
        h_.feed(queue);
        EXPECT_EQ(app.search, c.after);
        h_.press(ImGuiKey_Escape);
    }
}

// A field is edited as it is drawn: joined, right to left and composed while
// the caret is in it; the arrows walk what is seen, Backspace and Delete take
// a letter with its accents, a click puts the caret at the place drawn
// nearest; what is stored stays in logical order.
TEST_F(PreviewTest, TextIsEditedAsItIsDrawn) {
    SalvboxApp& app = h_.app();
    struct Act {
        enum { Type, Key, ShiftKey, ClickLeftEnd } kind;
        ImGuiKey key = ImGuiKey_COUNT;
        const char* text = "";
    };
    const auto type = [](const char* text) { return Act{Act::Type, ImGuiKey_COUNT, text}; };
    const auto key = [](ImGuiKey k) { return Act{Act::Key, k}; };
    const auto shift = [](ImGuiKey k) { return Act{Act::ShiftKey, k}; };
    const Act left = key(ImGuiKey_LeftArrow), right = key(ImGuiKey_RightArrow);
    const Act back = key(ImGuiKey_Backspace);
    struct Case {
        const char* name;
        std::vector<Act> acts;
        const char* stored;
    };
    const Case cases[] = {
        {"in Arabic, Right from the end goes toward the start",
         {type("\u0645\u062D\u0645\u062F"), right, back}, "\u0645\u062D\u062F"},
        {"Left passes a decomposed \u00C9 whole; Backspace takes it with its accent",
         {type("E\u0301T"), left, back}, "T"},
        {"Delete takes the letter with its accent",
         {type("E\u0301T"), key(ImGuiKey_Home), key(ImGuiKey_Delete)}, "T"},
        {"the caret stops between the letters of Lam-Alef",
         {type("\u0633\u0644\u0627\u0645"), right, right, type("\u064A")},
         "\u0633\u0644\u064A\u0627\u0645"},
        {"from the Latin part, Right enters the Arabic run at its left end",
         {type("AB \u0645\u062D\u0645\u062F"), key(ImGuiKey_Home), right, right, right, back},
         "AB \u0645\u062D\u0645"},
        {"Shift+Left selects letters as they are seen",
         {type("E\u0301TE"), shift(ImGuiKey_LeftArrow), shift(ImGuiKey_LeftArrow),
          shift(ImGuiKey_LeftArrow), type("x")},
         "x"},
        {"a click at the left end of an Arabic name puts the caret at its end",
         {type("\u0645\u062D\u0645\u062F"), Act{Act::ClickLeftEnd}, type("\u064A")},
         "\u0645\u062D\u0645\u062F\u064A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.search.clear();
        h_.click(kSearchHint);
        for (const Act& act : c.acts) {
            switch (act.kind) {
            case Act::Type:
                h_.type(act.text);
                break;
            case Act::Key:
                h_.press(act.key);
                break;
            case Act::ShiftKey:
                ImGui::GetIO().KeyShift = true;
                h_.press(act.key);
                ImGui::GetIO().KeyShift = false;
                break;
            case Act::ClickLeftEnd: {
                const LoggedWidget* drawn = h_.find(app.search);
                ASSERT_NE(drawn, nullptr) << "the field's text is not drawn";
                h_.click_at(ImVec2(drawn->min.x + 1, (drawn->min.y + drawn->max.y) / 2));
                break;
            }
            }
            // while edited, the text is drawn in the form it has at rest
            h_.frame();
            if (visual_text(app.search) != app.search) {
                const LoggedWidget* drawn = h_.find(app.search);
                EXPECT_TRUE(drawn != nullptr && drawn->shown == visual_text(app.search))
                    << "not drawn in display form: " << app.search;
            }
        }
        EXPECT_EQ(app.search, c.stored);
        h_.press(ImGuiKey_Enter);
    }
}

// A shortcut tapped while a frame is drawn arrives whole in one poll; it
// reaches the inline NAS field with its modifier, even when the system gave
// the modifier only with the key (its own press went elsewhere).
TEST_F(PreviewTest, ShortcutsTappedWithinOneFrameReachTheNasField) {
    SalvboxApp& app = h_.app();
    constexpr unsigned kCtrl = 500;  // a key the toolkit does not map
    constexpr int kWith = ImGuiKeyModFlags_Ctrl;
    const auto chord = [](bool ctrl_events, ImGuiKey k) {
        std::vector<InputEvent> events;
        if (ctrl_events) events.push_back(InputEvent::key(kCtrl, true, kWith));
        events.push_back(InputEvent::key(static_cast<unsigned>(k), true, kWith));
        events.push_back(InputEvent::key(static_cast<unsigned>(k), false, kWith));
        if (ctrl_events) events.push_back(InputEvent::key(kCtrl, false));
        return events;
    };
    h_.click(kSearchHint);
    h_.type("hadj");
    for (const bool ctrl_events : {true, false}) {
        SCOPED_TRACE(ctrl_events ? "with the Ctrl key's events" : "Ctrl given with the keys only");
        app.fixes.clear();
        h_.idle(2);
        h_.click("10 ou 12 chiffres");
        h_.type("1234");
        InputQueue queue;
        for (const ImGuiKey k : {ImGuiKey_A, ImGuiKey_C}) {
            for (const InputEvent& e : chord(ctrl_events, k)) queue.push(e);
        }
        queue.push(InputEvent::key(ImGuiKey_RightArrow, true));
        queue.push(InputEvent::key(ImGuiKey_RightArrow, false));
        for (const InputEvent& e : chord(ctrl_events, ImGuiKey_V)) queue.push(e);
        h_.feed(queue);
        ASSERT_TRUE(app.nas_draft.has_value());
        EXPECT_EQ(app.nas_draft->digits, "12341234") << "select all, copy, paste at the end";
        h_.press(ImGuiKey_Escape);
    }
}

// A lone surrogate, which a window system may hand on unpaired, is no
// character: typed, it becomes U+FFFD, so that the field, and the pack's file
// name the save dialog proposes from it, stay UTF-8.
TEST_F(PreviewTest, ALoneSurrogateTypedBecomesTheReplacementCharacter) {
    SalvboxApp& app = h_.app();
    app.employer_number.clear();
    h_.click("10 chiffres");
    InputQueue queue;
    for (const unsigned c : {unsigned{'1'}, 0xD800u, 0xDFFFu, unsigned{'2'}})
        queue.push(InputEvent::character(c));
    h_.feed(queue);
    EXPECT_EQ(app.employer_number, "1\uFFFD\uFFFD2");
    const auto pack = pack::build_signed_pack(*app.scan, app.year, app.pack_input());
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(repair_utf8(pack->file_name), pack->file_name);
}

TEST_F(PreviewTest, DoubleClickOnTheEditButtonLeavesTheDialogOpen) {
    SalvboxApp& app = h_.app();
    h_.frame();
    const LoggedWidget* pencil = h_.find("\u270E");  // the first row: BENALI
    ASSERT_NE(pencil, nullptr);
    const ImVec2 at((pencil->min.x + pencil->max.x) / 2, (pencil->min.y + pencil->max.y) / 2);
    InputQueue queue;
    for (const bool down : {true, false, true, false}) queue.push(InputEvent::button(0, down, at));
    h_.feed(queue);
    h_.idle();
    ASSERT_TRUE(app.edit.has_value());
    EXPECT_EQ(app.edit->matricule, "0001");
    EXPECT_TRUE(h_.shows("Modifier la fiche salari\u00E9"));
    EXPECT_TRUE(app.excluded.empty());
}

TEST_F(PreviewTest, ExcludingEveryoneDisablesTheWayToTheExport) {
    SalvboxApp& app = h_.app();
    EXPECT_TRUE(h_.enabled(kContinue));
    for (const char* m : {"0001", "0002", "0003"}) {
        SCOPED_TRACE(m);
        h_.frame();
        h_.click("\u2715");  // the exclude button of the first row still included
    }
    EXPECT_EQ(app.excluded, (Exclusions{"0001", "0002", "0003"}));
    EXPECT_TRUE(h_.shows("0 salari\u00E9s d\u00E9clar\u00E9s"));
    ASSERT_NE(h_.find(kContinue), nullptr);
    EXPECT_FALSE(h_.enabled(kContinue));
    h_.click(kContinue);
    EXPECT_EQ(app.step, Step::Preview);
    EXPECT_EQ(h_.count("\u21A9"), 3);
    h_.click("3 exclu(s) \u2014 r\u00E9tablir");
    EXPECT_TRUE(app.excluded.empty());
    EXPECT_TRUE(h_.enabled(kContinue));
    h_.click(kContinue);
    EXPECT_EQ(app.step, Step::Export);
}

TEST_F(PreviewTest, EditDialogSavesTrimmedTextsWithClickOrEnter) {
    SalvboxApp& app = h_.app();
    h_.click("\u270E");  // the first row: BENALI
    ASSERT_TRUE(app.edit.has_value());
    EXPECT_EQ(app.edit->matricule, "0001");
    EXPECT_TRUE(h_.shows("0001 \u00B7 BENALI MOHAMED"));
    h_.click("ex. BENALI");
    h_.type("  X  ");
    EXPECT_EQ(app.edit->last_name, "BENALI  X  ");
    h_.click("Optionnel");
    h_.type(" 31/12/2024 ");
    h_.click("Enregistrer les modifications");
    EXPECT_FALSE(app.edit.has_value());
    const EmpFix expected{"850123456738", "BENALI  X", "MOHAMED", "1985-04-15", "", "31/12/2024",
                          "CHAUFFEUR"};
    EXPECT_EQ(app.fixes["0001"], expected);
    EXPECT_FALSE(h_.shows("Modifier la fiche salari\u00E9"));

    // Enter in a field saves too; the dialog shows the stored corrections
    h_.click("\u270E");
    ASSERT_TRUE(app.edit.has_value());
    EXPECT_EQ(app.edit->last_name, "BENALI  X");
    h_.click("JJ/MM/AAAA ou AAAA-MM-JJ");  // the birth date
    h_.type("0");
    h_.press(ImGuiKey_Enter);
    EXPECT_FALSE(app.edit.has_value());
    EXPECT_EQ(app.fixes["0001"].birth_date, "1985-04-150");
    EXPECT_EQ(app.fixes["0001"].last_name, "BENALI  X");
    EXPECT_EQ(app.fixes.size(), 1u);
}

// A name holding a NUL byte is edited whole: the field shows the NUL as a mark
// and keeps what follows it; only what the user deletes goes.
TEST_F(PreviewTest, AFieldEditsTheWholeTextOfANameHoldingANul) {
    SalvboxApp& app = h_.app();
    app.fixes["0001"].last_name = std::string("Gh\0iles", 7);
    app.open_edit(0);
    h_.idle(2);
    h_.click("ex. BENALI");  // the caret goes to the end
    h_.type("Z");
    EXPECT_EQ(app.edit->last_name, std::string("Gh\0ilesZ", 8));
    h_.press(ImGuiKey_Home);
    for (int i = 0; i < 3; ++i) h_.press(ImGuiKey_RightArrow);
    h_.press(ImGuiKey_Backspace);  // the NUL, shown as one mark
    EXPECT_EQ(app.edit->last_name, "GhilesZ");
    h_.press(ImGuiKey_Escape);
    EXPECT_EQ(with_nul_stored(with_nul_shown(std::string("\0a\0\0", 4))), std::string("\0a\0\0", 4));
    EXPECT_EQ(with_nul_shown(std::string("a\0", 2)), "a\u2400");
}

TEST_F(PreviewTest, EditDialogDismissalsDiscardTheTyping) {
    SalvboxApp& app = h_.app();
    struct Case {
        const char* name;
        std::function<void(Harness&)> dismiss;
    };
    const Case cases[] = {
        {"Escape", [](Harness& h) { h.press(ImGuiKey_Escape); }},
        {"Annuler", [](Harness& h) { h.click("Annuler"); }},
        {"close glyph", [](Harness& h) { h.click("\u2715", -1); }},
        {"backdrop", [](Harness& h) { h.click_at(ImVec2(20, 400)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h_.click("\u270E");
        ASSERT_TRUE(app.edit.has_value());
        h_.click("ex. MOHAMED");
        h_.type("Z");
        EXPECT_EQ(app.edit->first_name, "MOHAMEDZ");
        c.dismiss(h_);
        EXPECT_FALSE(app.edit.has_value());
        EXPECT_TRUE(app.fixes.empty());
        EXPECT_TRUE(app.excluded.empty()) << "the click went to no row";
        h_.idle(2);
        EXPECT_FALSE(h_.shows("Modifier la fiche salari\u00E9"));
    }
}

TEST_F(PreviewTest, ExportIsBlockedUntilTheErrorsAreCorrectedThenWritesThePack) {
    SalvboxApp& app = h_.app();
    app.company_name = "  SARL ATLAS ";
    app.employer_number = " 1612345678 ";
    h_.click(kContinue);
    ASSERT_EQ(app.step, Step::Export);
    EXPECT_TRUE(h_.shows("DAS 2024 \u2014 3 salari\u00E9s, SARL ATLAS (1612345678)"));
    EXPECT_TRUE(h_.shows("Le pack est import\u00E9 sur " + std::string(platform_address()) +
                         " : la validation finale, le paiement et les fichiers officiels se font "
                         "sur la plateforme."));
    EXPECT_TRUE(h_.shows("Corrigez ces erreurs d'abord"));
    EXPECT_FALSE(h_.shows(kSave));

    // an error's message leads back to the table, searched for the employee
    h_.click(kHadjError);
    EXPECT_EQ(app.step, Step::Preview);
    EXPECT_EQ(app.search, "HADJ AMINA");
    h_.click(kContinue);

    // correct HADJ and 0003 through "✎ Modifier" on the export page
    h_.click("\u270E Modifier");
    ASSERT_TRUE(app.edit.has_value());
    ASSERT_EQ(app.edit->matricule, "0002");
    app.edit->birth_date = "15/04/1985";
    h_.click("Enregistrer les modifications");
    h_.click("\u270E Modifier");
    ASSERT_TRUE(app.edit.has_value());
    ASSERT_EQ(app.edit->matricule, "0003");
    app.edit->last_name = "KACI";
    app.edit->first_name = "NADIA";
    h_.click("Enregistrer les modifications");
    EXPECT_FALSE(h_.shows("Corrigez ces erreurs d'abord"));
    ASSERT_TRUE(h_.shows(kSave));
    EXPECT_TRUE(h_.dialogs().save_requests.empty());

    // cancelling the save dialog changes nothing
    h_.click(kSave);
    ASSERT_EQ(h_.dialogs().save_requests.size(), 1u);
    const SaveRequest& request = h_.dialogs().save_requests[0];
    EXPECT_EQ(request.title, "Enregistrer le pack");
    EXPECT_EQ(request.proposed_name, "salvbox-2024-1612345678.salvbox");
    EXPECT_EQ(request.filter_name, "Pack Salvane");
    EXPECT_EQ(request.filter_extension, "salvbox");
    EXPECT_EQ(request.start_folder, dir_.path());
    EXPECT_FALSE(app.saved_path.has_value());
    EXPECT_TRUE(h_.dialogs().messages.empty());

    // the chosen name ends in .json: the pack is written as .salvbox
    TempDir out;
    h_.dialogs().next_save = out.path() / "declaration.json";
    h_.click(kSave);
    const fs::path written = out.path() / "declaration.salvbox";
    PackInput input;
    input.fixes = app.fixes;
    input.employer_number = "1612345678";
    input.company_name = "SARL ATLAS";
    input.address = "12 rue Didouche ALGER";
    input.paying_centre = "1601";
    const auto expected = pack::build_signed_pack(*app.scan, 2024, input);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(read(written), expected->json);
    EXPECT_FALSE(fs::exists(out.path() / "declaration.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1)
        << "no temporary file left beside it";
    EXPECT_EQ(app.saved_path, written.string());
    ASSERT_EQ(h_.dialogs().messages.size(), 1u);
    EXPECT_EQ(h_.dialogs().messages[0].first, "Salvane");
    EXPECT_EQ(h_.dialogs().messages[0].second,
              "Pack cr\u00E9\u00E9 : " + written.string() +
                  "\n3 salari\u00E9(s) \u2014 ann\u00E9e 2024.\n1 N\u00B0 SS manquant(s) \u2014 "
                  "\u00E0 compl\u00E9ter sur le site.");

    // the success panel, still there after a look at the preview, gone once
    // a change there would make another pack
    EXPECT_TRUE(h_.shows("\u2713 Pack enregistr\u00E9"));
    EXPECT_TRUE(h_.shows(written.string()));
    EXPECT_TRUE(h_.shows("1. Ouvrez " + std::string(platform_address()) +
                         " et lancez une d\u00E9claration"));
    EXPECT_FALSE(h_.shows(kSave));
    h_.click("\u2190 Retour");
    EXPECT_EQ(app.step, Step::Preview);
    h_.click(kContinue);
    EXPECT_TRUE(h_.shows("\u2713 Pack enregistr\u00E9"));
    h_.click("\u2190 Retour");
    h_.click("\u2715");
    h_.click(kContinue);
    EXPECT_FALSE(h_.shows("\u2713 Pack enregistr\u00E9"));
    EXPECT_FALSE(app.saved_path.has_value());
    EXPECT_TRUE(h_.shows(kSave));
    EXPECT_FALSE(app.error.has_value());
}

// "← Retour" stands 24 points over the item spacing below the save button and
// the success panel alike.
TEST_F(PreviewTest, TheExportPagesWayBackStandsAsFarBelowEveryBlock) {
    SalvboxApp& app = h_.app();
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    app.step = Step::Export;
    h_.idle();
    ASSERT_TRUE(h_.shows("Corrigez ces erreurs d'abord"));

    app.fixes["0002"].birth_date = "15/04/1985";
    app.fixes["0003"].last_name = "KACI";
    app.fixes["0003"].first_name = "NADIA";
    h_.idle();
    ASSERT_TRUE(h_.shows(kSave));
    EXPECT_NEAR(h_.find("\u2190 Retour")->min.y - h_.find(kSave)->max.y, 24 + spacing, 1);

    h_.dialogs().next_save = (dir_.path() / "pack.salvbox").string();
    h_.click(kSave);
    ASSERT_TRUE(app.saved_path.has_value());
    h_.idle();
    // the success panel: its last item (the summary's button), then its margin of 20
    const LoggedWidget* last_line = h_.find("Enregistrer le r\u00E9capitulatif (PDF)\u2026");
    ASSERT_NE(last_line, nullptr);
    EXPECT_NEAR(h_.find("\u2190 Retour")->min.y - (last_line->max.y + 20), 24 + spacing, 1);
}

TEST_F(PreviewTest, SuccessPanelAndBannerTellOfTheLatestAction) {
    SalvboxApp& app = h_.app();
    TempDir out;
    struct Change {
        const char* name;
        std::function<void(SalvboxApp&)> apply;
        bool panel_stays;
    };
    const Change changes[] = {
        {"none", [](SalvboxApp&) {}, true},
        {"the table's search", [](SalvboxApp& a) { a.search = "zerrouk"; }, true},
        {"spaces around the employer number",
         [](SalvboxApp& a) { a.employer_number = "  " + a.employer_number + " "; }, true},
        {"the year", [](SalvboxApp& a) { a.year = 2024; }, false},
        {"an exclusion", [](SalvboxApp& a) { a.excluded.insert("0005"); }, false},
        {"a correction", [](SalvboxApp& a) { a.fixes["0001"].function = "GERANT"; }, false},
        {"the NO_CNAS toggle", [](SalvboxApp& a) { a.include_no_cnas = true; }, false},
        {"the company name", [](SalvboxApp& a) { a.company_name = "SARL ATLAS II"; }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        app.year = 2023;  // BENALI and ZERROUK: no error
        app.search.clear();
        app.excluded.clear();
        app.fixes.clear();
        app.include_no_cnas = false;
        app.employer_number = "1612345678";
        app.company_name = "SARL ATLAS";
        app.saved_path.reset();
        app.step = Step::Export;
        // a failed save, then one that succeeds: the banner goes
        h_.dialogs().next_save = out.path() / "missing" / "pack.salvbox";
        h_.click(kSave);
        ASSERT_TRUE(app.error.has_value());
        h_.dialogs().next_save = out.path() / "pack.salvbox";
        h_.click(kSave);
        EXPECT_FALSE(app.error.has_value());
        ASSERT_TRUE(h_.shows("\u2713 Pack enregistr\u00E9"));

        c.apply(app);
        h_.idle(2);
        EXPECT_EQ(h_.shows("\u2713 Pack enregistr\u00E9"), c.panel_stays);
        EXPECT_EQ(app.saved_path.has_value(), c.panel_stays);
    }
}

TEST_F(PreviewTest, FailedWriteShowsTheBannerAndClaimsNothing) {
    SalvboxApp& app = h_.app();
    app.year = 2023;  // BENALI and ZERROUK: no error
    h_.click(kContinue);
    ASSERT_TRUE(h_.shows(kSave));
    TempDir out;
    struct Case {
        const char* name;
        fs::path target;
        const char* reason;
    };
    fs::create_directory(out.path() / "taken.salvbox");
    const Case cases[] = {
        {"missing folder", out.path() / "missing" / "pack.salvbox",
         "fichier ou dossier introuvable"},
        {"a folder in the way", out.path() / "taken.salvbox", "c'est un dossier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.error.reset();
        h_.dialogs().next_save = c.target;
        h_.click(kSave);
        EXPECT_EQ(app.error, "\u00C9criture impossible : " + std::string(c.reason));
        EXPECT_TRUE(h_.shows(*app.error));
        EXPECT_FALSE(app.saved_path.has_value());
        EXPECT_TRUE(h_.dialogs().messages.empty());
        EXPECT_TRUE(h_.shows(kSave));
    }
    EXPECT_TRUE(fs::is_empty(out.path() / "taken.salvbox"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1)
        << "no temporary file left behind";

    // nobody paid in the year: the builder's text in the banner, no dialog
    const std::size_t requests = h_.dialogs().save_requests.size();
    app.year = 2019;
    app.error.reset();
    h_.click(kSave);
    EXPECT_EQ(app.error, "Aucun salari\u00E9 pay\u00E9 en 2019 dans ce dossier.");
    EXPECT_EQ(h_.dialogs().save_requests.size(), requests);
}

TEST_F(PreviewTest, TheSavedPacksSummaryIsSavedBesideItUntilTheInputsChange) {
    SalvboxApp& app = h_.app();
    app.year = 2023;  // BENALI and ZERROUK: no error
    h_.click(kContinue);
    TempDir out;
    h_.dialogs().next_save = out.path() / "mon pack.salvbox";
    h_.click(kSave);
    ASSERT_TRUE(h_.shows("\u2713 Pack enregistr\u00E9"));
    const std::string pack = read(out.path() / "mon pack.salvbox");
    ASSERT_FALSE(pack.empty());

    // cancelled: nothing written, nothing said
    const std::size_t requests = h_.dialogs().save_requests.size();
    h_.dialogs().next_save.reset();
    h_.click(kSummary);
    ASSERT_EQ(h_.dialogs().save_requests.size(), requests + 1);
    const SaveRequest& request = h_.dialogs().save_requests.back();
    EXPECT_EQ(request.title, "Enregistrer le r\u00E9capitulatif");
    EXPECT_EQ(request.proposed_name, "recapitulatif-2023-1612345678.pdf");
    EXPECT_EQ(request.filter_name, "R\u00E9capitulatif PDF");
    EXPECT_EQ(request.filter_extension, "pdf");
    EXPECT_EQ(request.start_folder, out.path().string());
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);

    // a name without extension gets ".pdf"; the file is the PDF of that pack
    h_.dialogs().next_save = out.path() / "recap";
    h_.click(kSummary);
    const fs::path written = out.path() / "recap.pdf";
    const std::string pdf = read(written);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    EXPECT_TRUE(h_.shows("\u2713 R\u00E9capitulatif enregistr\u00E9 : " + written.string()));
    EXPECT_FALSE(app.error.has_value());
    const std::string text = [&] {
        std::string out_text;
        FILE* pipe = popen(("pdftotext -layout '" + written.string() + "' -").c_str(), "r");
        char buffer[4096];
        for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out_text.append(buffer, n);
        if (pipe) pclose(pipe);
        return out_text;
    }();
    const std::string signature = nlohmann::json::parse(pack).at("signature");
    EXPECT_NE(text.find("Pack : mon pack.salvbox \u00B7 signature SHA-256 : " + signature),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("850123456738"), std::string::npos);  // BENALI

    // an existing file: the question, and « Non » leaves it alone
    h_.dialogs().answer_yes = false;
    h_.dialogs().next_save = written;
    fs::resize_file(written, 10);
    h_.click(kSummary);
    ASSERT_FALSE(h_.dialogs().questions.empty());
    EXPECT_EQ(h_.dialogs().questions.back(),
              "Le fichier \u00AB\u00A0recap.pdf\u00A0\u00BB existe d\u00E9j\u00E0. Le remplacer\u00A0?");
    EXPECT_EQ(fs::file_size(written), 10u);
    h_.dialogs().answer_yes = true;

    // a failed write: the banner, as for the pack
    h_.dialogs().next_save = out.path() / "missing" / "recap.pdf";
    h_.click(kSummary);
    EXPECT_EQ(app.error, "\u00C9criture impossible : fichier ou dossier introuvable");

    // once the state would make another pack, the panel and its button go
    h_.click("\u2190 Retour");
    app.excluded.insert("0005");
    h_.click(kContinue);
    EXPECT_FALSE(h_.shows(kSummary));
    EXPECT_FALSE(h_.shows("\u2713 Pack enregistr\u00E9"));
}

TEST_F(PreviewTest, KeptResultsFollowEveryInput) {
    SalvboxApp& app = h_.app();
    ScanResult renamed = *app.scan;
    renamed.employees[1].last_name = "HADJI";  // HADJ AMINA
    renamed.employees[0].nas = "";             // BENALI: D4, and an error-free row
    struct Change {
        const char* name;
        std::function<void(SalvboxApp&)> apply;
    };
    const Change changes[] = {
        {"year", [](SalvboxApp& a) { a.year = 2023; }},
        {"year back", [](SalvboxApp& a) { a.year = 2024; }},
        {"NO_CNAS toggle", [](SalvboxApp& a) { a.include_no_cnas = true; }},
        {"an exclusion", [](SalvboxApp& a) { a.excluded.insert("0001"); }},
        {"a correction", [](SalvboxApp& a) { a.fixes["0002"].birth_date = "15/04/1985"; }},
        {"the same correction edited in place",
         [](SalvboxApp& a) { a.fixes.begin()->second.birth_date = "15/04/85"; }},
        {"a NAS correction", [](SalvboxApp& a) { a.fixes["0004"].nas = "8001234567"; }},
        {"employer number", [](SalvboxApp& a) { a.employer_number = "123"; }},
        {"employer number typed on, its finding the same",
         [](SalvboxApp& a) { a.employer_number = "1234"; }},
        {"employer number complete", [](SalvboxApp& a) { a.employer_number = "1234567890"; }},
        {"company name", [](SalvboxApp& a) { a.company_name = " "; }},
        {"paying centre", [](SalvboxApp& a) { a.paying_centre = "12A"; }},
        {"the address, which no rule reads", [](SalvboxApp& a) { a.address = "ailleurs"; }},
        {"search", [](SalvboxApp& a) { a.search = "hadj"; }},
        {"errors-only filter",
         [](SalvboxApp& a) {
             a.search.clear();
             a.only_errors = true;
         }},
        {"exclusions restored", [](SalvboxApp& a) { a.excluded.clear(); }},
        {"a new scan", [&renamed](SalvboxApp& a) { a.scan = renamed; }},
        {"a search in the new scan",
         [](SalvboxApp& a) {
             a.only_errors = false;
             a.search = "hadji";
         }},
        {"no scan", [](SalvboxApp& a) { a.scan.reset(); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply(app);
        h_.frame();

        // what a fresh computation gives ...
        const std::vector<Effective> declared = app.declared_effs();
        const Findings found = app.issues();
        RowSet error_rows;
        for (const Issue& issue : found.errors) {
            if (issue.row) error_rows.insert(*issue.row);
        }
        const std::vector<std::size_t> rows = app.table_rows(error_rows);

        // ... is what is kept ...
        const auto shown = app.shown_declared();
        ASSERT_EQ(shown->employees.size(), declared.size());
        for (std::size_t i = 0; i < declared.size(); ++i) {
            EXPECT_EQ(shown->employees[i].row, declared[i].row);
            EXPECT_EQ(shown->employees[i].nas, declared[i].nas);
            EXPECT_EQ(shown->employees[i].birth_date, declared[i].birth_date);
        }
        EXPECT_EQ(shown->payroll_mass, payroll_mass(declared));
        const auto findings = app.shown_findings();
        EXPECT_EQ(findings->found, found);
        EXPECT_EQ(findings->error_rows, error_rows);
        EXPECT_EQ(*findings->labels, row_labels(app.scan.get()));
        EXPECT_EQ(*app.shown_rows(findings), rows);

        // ... and what the page drew
        EXPECT_TRUE(
            h_.shows(std::to_string(declared.size()) + " salari\u00E9s d\u00E9clar\u00E9s"));
        EXPECT_TRUE(h_.shows(da(payroll_mass(declared)) + " DA"));
        for (const Issue& issue : found.errors) {
            EXPECT_TRUE(h_.shows("\u2715  " + issue.message)) << issue.message;
        }
        EXPECT_EQ(h_.shows(std::to_string(error_rows.size()) + " en erreur"),
                  !error_rows.empty() && !app.only_errors);
        if (app.scan) {
            for (std::size_t r = 0; r < app.scan->employees.size(); ++r) {
                const std::string& name = app.scan->employees[r].last_name;
                if (name.empty()) continue;
                EXPECT_EQ(h_.shows(name), std::find(rows.begin(), rows.end(), r) != rows.end())
                    << name;
            }
        }
    }
}

TEST(Table, SearchAndFilterPickTheRows) {
    ScanResult scan;
    const auto employee = [](const char* m, const char* last, const char* first, const char* nas) {
        EmployeeScan e;
        e.matricule = m;
        e.last_name = last;
        e.first_name = first;
        e.nas = nas;
        return e;
    };
    scan.employees = {employee("0042", "BENALI", "MOHAMED", "850123456738"),
                      employee("0043", "ZERROUK", "H\u00C9L\u00C8NE", "7501234567"),
                      employee("A7", "", "", ""),
                      employee("0044", "BE\u0301NALI", "SAI\u0308D", "")};  // accents decomposed
    Harness h;
    SalvboxApp& app = h.app();
    app.scan = scan;
    app.fixes["A7"].nas = "9999999999";
    struct Case {
        const char* search;
        bool only_errors;
        std::vector<std::size_t> rows;
    };
    const Case cases[] = {
        {"", false, {0, 1, 2, 3}},
        {"   ", false, {0, 1, 2, 3}},
        {"b\u00E9nali", false, {3}},  // composed typed, decomposed stored
        {"be\u0301nali sa\u00EFd", false, {3}},
        {"sai", false, {}},  // accents stay
        {"sa\u00EFd b\u00C9N", false, {3}},
        {"mohamed benali", false, {0}},
        {"BEN", false, {0}},
        {" benali m ", false, {0}},
        {"helene", false, {}},
        {"h\u00E9l\u00E8ne", false, {1}},
        {"H\u00C9L", false, {1}},
        {"a7", false, {2}},
        {"8501", false, {0}},
        {"9999", false, {}},  // a corrected NAS is not searched
        {"", true, {1}},
        {"benali", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        app.search = c.search;
        app.only_errors = c.only_errors;
        EXPECT_EQ(app.table_rows(RowSet{1}), c.rows);
    }
    app.search = "  ";
    app.only_errors = false;
    EXPECT_EQ(app.table_row_cap(), 80u);
    app.search = "x";
    EXPECT_EQ(app.table_row_cap(), 400u);
    app.search.clear();
    app.only_errors = true;
    EXPECT_EQ(app.table_row_cap(), 400u);

    app.only_errors = true;
    app.focus_employee(2, false);
    EXPECT_EQ(app.search, "A7");
    EXPECT_FALSE(app.only_errors);
    EXPECT_EQ(app.step, Step::Folder);
    app.focus_employee(1, true);
    EXPECT_EQ(app.search, "ZERROUK H\u00C9L\u00C8NE");
    EXPECT_EQ(app.step, Step::Preview);
}

TEST(Table, SearchKeysAreTheLowerCasedComposedNames) {
    struct Case {
        const char* name;
        std::string last, first, matricule;
    };
    const Case cases[] = {
        {"plain ASCII", "BENALI", "Mohamed", "A7"},
        {"accents", "ZERROUK", "H\u00C9L\u00C8NE", "0043"},
        {"dotted capital I", "\u0130NAL", "\u0130", "M\u0130"},
        {"sharp s and sigma", "STRA\u00DFE", "\u03A3\u039F\u03A3", "\u00DF"},
        {"cut sequences at the joins", "AB\xC3", "\xA9X", "\xE2\x82"},
        {"empty names", "", "", "0003"},
        {"decomposed accents, one at the start of a name", "BE\u0301NALI", "\u0301A", "E\u0300"},
    };
    ScanResult scan;
    for (const Case& c : cases) {
        EmployeeScan e;
        e.last_name = c.last;
        e.first_name = c.first;
        e.matricule = c.matricule;
        scan.employees.push_back(e);
    }
    const SearchKeys keys = search_keys(scan);
    ASSERT_EQ(keys.employees.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const SearchKeys::Employee& k = keys.employees[i];
        const auto key = [](const std::string& s) { return composed_utf8(lower_utf8(s)); };
        EXPECT_EQ(k.last_first, key(c.last + " " + c.first));
        EXPECT_EQ(k.first_last, key(c.first + " " + c.last));
        EXPECT_EQ(k.last, key(c.last));
        EXPECT_EQ(k.first, key(c.first));
        EXPECT_EQ(k.matricule, key(c.matricule));
    }
}

TEST(Table, RowCapAndItsFooter) {
    ScanResult scan;
    for (int i = 0; i < 100; ++i) {
        EmployeeScan e;
        e.matricule = "M" + std::to_string(1000 + i);
        e.last_name = "NOM";
        e.first_name = "PRENOM";
        e.nas = "850123456738";
        e.birth_date = "1985-04-15";
        e.years[2024][0] = QuarterAgg{6'000'000, 3};
        scan.employees.push_back(e);
    }
    scan.years = {2024};
    scan.company = ScanCompany{"1612345678", "SARL", "ALGER", "1601"};
    Harness h;
    h.deliver(scan);
    EXPECT_TRUE(h.shows("\u2026 et 20 autres salari\u00E9s \u2014 utilisez la recherche"));
    EXPECT_TRUE(h.shows("100 salari\u00E9s d\u00E9clar\u00E9s"));
    h.app().search = "n";
    h.idle(2);
    EXPECT_FALSE(h.shows("\u2026 et 20 autres salari\u00E9s \u2014 utilisez la recherche"));
    EXPECT_EQ(h.app().table_rows({}).size(), 100u);
}

// A folder's scan of `count` employees NOM1000, NOM1001…, matricules
// M1000…, each with a valid NAS and a paid first quarter of 2024.
ScanResult numbered_employees(int count) {
    ScanResult scan;
    for (int i = 0; i < count; ++i) {
        EmployeeScan e;
        e.matricule = "M" + std::to_string(1000 + i);
        e.last_name = "NOM" + std::to_string(1000 + i);
        e.first_name = "PRENOM";
        e.nas = with_key("85" + std::to_string(10000000 + i));
        e.birth_date = "1985-04-15";
        e.years[2024][0] = QuarterAgg{6'000'000, 3};
        scan.employees.push_back(e);
    }
    scan.years = {2024};
    scan.company = ScanCompany{"1612345678", "SARL", "ALGER", "1601"};
    return scan;
}

TEST(Table, ALongTableScrollsToItsLastRow) {
    const ScanResult scan = numbered_employees(300);
    Harness h({}, ImVec2(1100, 2400));
    h.deliver(scan);
    h.app().search = "nom";  // all 300 rows, under the cap of 400
    h.idle(2);
    ASSERT_NE(h.find("NOM1000"), nullptr);
    const ImVec2 first = h.find("NOM1000")->min;  // the log is rewritten by every frame
    EXPECT_FALSE(h.shows("NOM1299")) << "a row below the body is not drawn";

    // the wheel over the body takes it to its end, where the last row is
    // drawn inside the body and its buttons answer
    for (int turn = 0; turn < 2; ++turn) {
        ImGui::GetIO().MousePos = first + ImVec2(5, 5);
        h.frame();
        ImGui::GetIO().MouseWheel = -1000;
        h.frame();
    }
    h.idle(2);
    EXPECT_FALSE(h.shows("NOM1000"));
    const LoggedWidget* last = h.find("NOM1299");
    ASSERT_NE(last, nullptr);
    EXPECT_GT(last->min.y, first.y);
    EXPECT_LT(last->max.y, first.y + 320);
    const LoggedWidget* exclude = nullptr;
    for (int i = 0; const LoggedWidget* w = h.find("\u2715", i); ++i) {
        if (w->min.y <= last->max.y && w->max.y >= last->min.y) exclude = w;
    }
    ASSERT_NE(exclude, nullptr);
    h.click_at(
        ImVec2((exclude->min.x + exclude->max.x) / 2, (exclude->min.y + exclude->max.y) / 2));
    EXPECT_EQ(h.app().excluded, (Exclusions{"M1299"}));
}

TEST(Table, EveryColumnIsReachableInTheNarrowestWindow) {
    ScanResult scan;
    for (const char* m : {"0001", "0002"}) {
        EmployeeScan e;
        e.matricule = m;
        e.last_name = std::string("NOM") + m;
        e.first_name = "PRENOM";
        e.nas = with_key("8501234567");
        e.birth_date = "1985-04-15";
        e.function = "CHAUFFEUR";
        e.years[2024][3] = QuarterAgg{6'000'000, 3};
        scan.employees.push_back(e);
    }
    scan.years = {2024};
    scan.company = ScanCompany{"1612345678", "SARL", "ALGER", "1601"};
    Harness h({}, ImVec2(940, 2400));  // the window's minimum width
    h.deliver(scan);
    h.idle();  // the page has come in
    const LoggedWidget* name = h.find("NOM0001");
    ASSERT_NE(name, nullptr);

    // the body has a scroll bar below its rows: dragged to its end, it
    // brings the last columns in
    ImGuiWindow* body = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(w->Name).find("emp_table") != std::string_view::npos) body = w;
    }
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->ScrollbarX);
    const ImRect bar = ImGui::GetWindowScrollbarRect(body, ImGuiAxis_X);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(bar.Min.x + 6, bar.GetCenter().y);  // on the grab, at the left
    h.frame();
    io.MouseDown[0] = true;
    h.frame();
    io.MousePos.x = bar.Max.x + 200;
    h.frame();
    h.frame();
    io.MouseDown[0] = false;
    h.idle(2);

    // the header follows the rows, and the last column's buttons answer
    const LoggedWidget* title = h.find("T4");
    const LoggedWidget* amount = h.find("3m \u00B7 60000.00");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(amount, nullptr);
    EXPECT_NEAR(title->max.x, amount->max.x, 0.5f);
    EXPECT_LT(amount->max.x, 940);
    h.click("\u270E");
    ASSERT_TRUE(h.app().edit.has_value());
    EXPECT_EQ(h.app().edit->matricule, "0001");
    h.press(ImGuiKey_Escape);
    h.idle(2);
    ASSERT_FALSE(h.app().edit.has_value());
    h.click("\u2715");
    EXPECT_EQ(h.app().excluded, (Exclusions{"0001"}));
}

TEST(Table, AmountsAsDinars) {
    struct Case {
        std::int64_t cents;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.00"},
        {5, "0.05"},
        {-5, "-0.05"},
        {-150, "-1.50"},
        {100000, "1000.00"},
        {123456, "1234.56"},
        {INT64_MAX, "92233720368547758.07"},
        {INT64_MIN, "-92233720368547758.08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(da(c.cents), c.text);
    }
}

// A scan of `count` paid employees, each with an unreadable birth date (one
// error finding each).
ScanResult employees_in_error(int count) {
    ScanResult scan;
    for (int i = 0; i < count; ++i) {
        EmployeeScan e;
        e.matricule = "M" + std::to_string(1000 + i);
        e.last_name = "NOM" + std::to_string(1000 + i);
        e.first_name = "PRENOM";
        e.nas = with_key("85" + std::to_string(10000000 + i));
        e.birth_date = "1/4/" + std::to_string(1000 + i);
        e.years[2024][0] = QuarterAgg{6'000'000, 3};
        scan.employees.push_back(e);
    }
    scan.years = {2024};
    scan.company = ScanCompany{"1612345678", "SARL", "ALGER", "1601"};
    return scan;
}

TEST(IssueList, ALongListScrollsToItsLastFinding) {
    const ScanResult scan = employees_in_error(300);
    Harness h({}, ImVec2(1100, 2400));
    h.deliver(scan);
    const auto message = [](int i) {
        return "\u2715  Date de naissance illisible (\"1/4/" + std::to_string(1000 + i) +
               "\") \u2014 format JJ/MM/AAAA.";
    };
    ASSERT_NE(h.find(message(0)), nullptr);
    const ImVec2 first = h.find(message(0))->min;  // the log is rewritten by every frame
    const float box_top = first.y;
    ASSERT_NE(h.find(message(299)), nullptr);
    EXPECT_GT(h.find(message(299))->min.y, box_top + 224) << "below the box's end";

    // the wheel over the box takes it to its end, where the last finding
    // stands inside the box and answers a click
    ImGui::GetIO().MousePos = first + ImVec2(5, 5);
    for (int turn = 0; turn < 2; ++turn) {
        h.frame();
        ImGui::GetIO().MouseWheel = -1000;
        h.frame();
    }
    h.idle(2);
    ASSERT_NE(h.find(message(299)), nullptr);
    EXPECT_GT(h.find(message(299))->min.y, box_top);
    EXPECT_LT(h.find(message(299))->max.y, box_top + 224);
    h.click(message(299));
    EXPECT_EQ(h.app().search, "NOM1299 PRENOM");
}

TEST(IssueList, EachScanStartsItsListsAtTheirTop) {
    const ScanResult scan = employees_in_error(60);
    Harness h({}, ImVec2(1100, 2400));
    h.deliver(scan);
    h.idle();  // the page has come in
    const std::string first =
        "\u2715  Date de naissance illisible (\"1/4/1000\") \u2014 format JJ/MM/AAAA.";
    ASSERT_NE(h.find(first), nullptr);
    const ImVec2 top = h.find(first)->min;
    ImGui::GetIO().MousePos = top + ImVec2(5, 5);
    h.frame();
    ImGui::GetIO().MouseWheel = -1000;
    h.frame();
    h.idle(2);
    const LoggedWidget* scrolled = h.find(first);
    ASSERT_TRUE(scrolled == nullptr || scrolled->min.y < top.y) << "the list went down";

    h.deliver(scan);  // the same folder read again
    ASSERT_NE(h.find(first), nullptr);
    EXPECT_EQ(h.find(first)->min.y, top.y);
}

// The toolkit keeps every scroll area it was given for the program's life:
// the lists of findings keep theirs from one scan to the next.
TEST(IssueList, ScansReadAgainAddNoScrollAreas) {
    const ScanResult scan = employees_in_error(60);
    Harness h;
    SalvboxApp& app = h.app();
    const auto areas = [] { return ImGui::GetCurrentContext()->Windows.Size; };
    std::optional<int> after_first;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        h.deliver(scan);
        h.idle();
        app.step = Step::Export;
        h.idle();
        ASSERT_TRUE(h.shows("Corrigez ces erreurs d'abord"));
        if (!after_first) after_first = areas();
        EXPECT_EQ(areas(), *after_first);
    }
}

TEST(IssueList, RowLabelsUseTheScannedNames) {
    struct Case {
        const char* last;
        const char* first;
        const char* label;
    };
    const Case cases[] = {
        {"BENALI", "MOHAMED", "BENALI MOHAMED \u00B7 0042"},
        {"", "", "0042"},
        {" ", "\u00A0", "0042"},
        {"BENALI", "", "BENALI \u00B7 0042"},
        {"", "AMINA", "AMINA \u00B7 0042"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScanResult scan;
        EmployeeScan e;
        e.matricule = "0042";
        e.last_name = c.last;
        e.first_name = c.first;
        scan.employees.push_back(e);
        EXPECT_EQ(row_labels(scan), std::vector<std::string>{c.label});
    }
    EXPECT_TRUE(row_labels(std::nullopt).empty());
    const std::vector<std::string> labels = {"A \u00B7 1"};
    EXPECT_EQ(label_for(labels, validate::err(0, "x")), "A \u00B7 1");
    EXPECT_EQ(label_for(labels, validate::err(1, "x")), std::nullopt) << "beyond the labels";
    EXPECT_EQ(label_for(labels, validate::err(std::nullopt, "x")), std::nullopt);
}

// A finding clicked on the export page or on the preview brings its row into
// view, even when the table starts below the window's bottom.
TEST(Export, AFocusedFindingBringsItsRowIntoView) {
    for (const Step from : {Step::Export, Step::Preview}) {
        SCOPED_TRACE(from == Step::Export ? "from the export page" : "on the preview");
        TempDir dir;
        write_preview_folder(dir.path());
        Harness h;  // 1100 x 780: the preview's table starts below the window's bottom
        h.dialogs().next_folder = dir.path();
        h.click(kChoose);
        h.finish_scan();
        h.frame();
        ASSERT_EQ(h.find("HADJ"), nullptr) << "the table is out of view";
        h.app().step = from;
        h.idle();
        h.click(kHadjError);
        h.idle(30);
        ASSERT_EQ(h.app().step, Step::Preview);
        EXPECT_EQ(h.app().search, "HADJ AMINA");
        const LoggedWidget* row = h.find("HADJ");
        ASSERT_NE(row, nullptr);
        const float central_top = 53, central_bottom = 780 - 41;  // below the header, above the footer
        EXPECT_GE(row->min.y, central_top);
        EXPECT_LE(row->max.y, central_bottom);
    }
}

// Names read in UTF-8 and UTF-16 fields: Arabic, decomposed accents, emoji.
// Each is drawn in its display form with a glyph of its own for every
// character; the edit dialog's fields show that form until edited, and what
// is typed is stored as typed, in logical order.
TEST(Names, DrawnComposedJoinedAndRightToLeftWithAGlyphForEveryCharacter) {
    const auto utf8 = [](std::string_view s) { return "\xEF\xBB\xBF" + std::string(s); };
    const auto utf16le = [](std::u16string_view s) {
        std::string bytes = "\xFF\xFE";
        for (const char16_t c : s) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    };
    TempDir dir;
    // a UTF-16 text fills its field with UTF-16 spaces
    const std::vector<FieldSpec> pers = {{"MATRICULE", 'C', 10}, {"NOM", 'C', 30},
                                         {"PRENOM", 'C', 20},    {"N_SECU_SLE", 'C', 24},
                                         {"NAISS_DATE", 'C', 12}, {"FONCTION", 'C', 120}};
    constexpr const char* kLongArabic =
        "\u0645\u0647\u0646\u062F\u0633 \u0641\u064A \u0627\u0644\u0635\u064A\u0627\u0646\u0629 "
        "\u0627\u0644\u0643\u0647\u0631\u0628\u0627\u0626\u064A\u0629 \u0648\u0627\u0644\u0645"
        "\u064A\u0643\u0627\u0646\u064A\u0643\u064A\u0629";
    constexpr const char* kLongLatin = "Technicien de maintenance \u00E9lectrique";
    ASSERT_TRUE(testing::write_table(
        (dir.path() / "PERS0.DTA").string(), pers,
        {{{"0001", utf8("\u0645\u062D\u0645\u062F"), utf16le(u"\u0639\u0644\u064A      "),
           "850123456738", "19850415", utf8(kLongArabic)}},
         {{"0002", utf8("HE\u0301LE\u0300NE"), utf8("Sa\u00EFd \U0001F600"), "", "19900101",
           utf8(kLongLatin)}}}));
    const std::vector<FieldSpec> slips = {{"MOIS", 'C', 12}, {"MATRICULE", 'C', 10},
                                          {"MONTANTS", 'M', 10}};
    ASSERT_TRUE(testing::write_table((dir.path() / "PAIES.DTA").string(), slips,
                                     {{{"012024", "0001", "R500 9"}},
                                      {{"012024", "0002", "R500 9"}}}));
    Harness h({}, ImVec2(1100, 2400));
    h.dialogs().next_folder = dir.path().string();
    h.click(kChoose);
    h.finish_scan();
    ASSERT_EQ(h.app().step, Step::Preview);
    ASSERT_EQ(h.app().scan->employees.at(1).last_name, "HE\u0301LE\u0300NE") << "stored unchanged";
    h.idle(2);

    const auto drawn_whole = [&](const LoggedWidget& w, Family family, float points) {
        const ImFont* f = font(family, points);
        for (const char* p = w.shown.c_str(); *p != '\0';) {
            unsigned int c = 0;
            p += ImTextCharFromUtf8(&c, p, nullptr);
            EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                << "no glyph for U+" << std::hex << c << " in " << w.label;
        }
    };
    struct Case {
        const char* label;
        const char* shown;
        Family family;
        float points;
    };
    const Case cases[] = {
        // the table's name column
        {"\u0645\u062D\u0645\u062F", "\uFEAA\uFEE4\uFEA4\uFEE3", Family::Proportional, 14},
        {"\u0639\u0644\u064A", "\uFEF2\uFEE0\uFECB", Family::Proportional, 14},
        {"HE\u0301LE\u0300NE", "H\u00C9L\u00C8NE", Family::Proportional, 14},
        {"Sa\u00EFd \U0001F600", "Sa\u00EFd \U0001F600", Family::Proportional, 14},
        // the employee's label beside the finding of the missing NAS
        {"HE\u0301LE\u0300NE Sa\u00EFd \U0001F600 \u00B7 0002",
         "H\u00C9L\u00C8NE Sa\u00EFd \U0001F600 \u00B7 0002", Family::Monospace, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const LoggedWidget* w = h.find(c.label);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->shown, c.shown);
        drawn_whole(*w, c.family, c.points);
    }

    // two right-to-left names read from the right: the last name stands there
    EXPECT_GT(h.find("\u0645\u062D\u0645\u062F")->min.x, h.find("\u0639\u0644\u064A")->max.x);
    EXPECT_LT(h.find("HE\u0301LE\u0300NE")->max.x, h.find("Sa\u00EFd \U0001F600")->min.x);

    // a function too long for its column is cut: a right-to-left one keeps its
    // right end, where it starts, with the ellipsis at its left
    const auto ellipsis_at = [](const LoggedWidget& w) {
        const ImFontGlyph* dots = font(Family::Proportional, 14)->FindGlyph(0x2026);
        const ImDrawData& data = *ImGui::GetDrawData();
        for (int l = 0; l < data.CmdListsCount; ++l) {
            for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
                if (v.uv.x == dots->U0 && v.uv.y == dots->V0 && v.pos.y >= w.min.y - 2 &&
                    v.pos.y <= w.max.y && v.pos.x >= w.min.x - 2 && v.pos.x <= w.max.x) {
                    return v.pos.x;
                }
            }
        }
        return -1.0f;
    };
    const LoggedWidget* rtl = h.find(kLongArabic);
    const LoggedWidget* ltr = h.find(kLongLatin);
    ASSERT_TRUE(rtl != nullptr && ltr != nullptr);
    EXPECT_NEAR(ellipsis_at(*rtl), rtl->min.x, 2);
    EXPECT_NEAR(ellipsis_at(*ltr), ltr->max.x - 10, 6);

    // The dialog: the subtitle and the fields show the display form...
    h.click("\u270E");
    ASSERT_TRUE(h.app().edit.has_value());
    const char* subtitle = "0001 \u00B7 \u0645\u062D\u0645\u062F \u0639\u0644\u064A";
    ASSERT_TRUE(h.shows(subtitle));
    // its first letter is Arabic: a right-to-left line, the matricule at its end
    EXPECT_EQ(h.find(subtitle)->shown, "\uFEF2\uFEE0\uFECB \uFEAA\uFEE4\uFEA4\uFEE3 \u00B7 0001");
    EXPECT_EQ(h.find("\u0645\u062D\u0645\u062F", -1)->shown, "\uFEAA\uFEE4\uFEA4\uFEE3");
    // ...and so does the field being edited: a click past the text's end goes on
    // after its last letter, at its left
    h.click("ex. BENALI");
    h.type(" \u0628\u0646 E\u0301");
    EXPECT_EQ(h.app().edit->last_name, "\u0645\u062D\u0645\u062F \u0628\u0646 E\u0301");
    const LoggedWidget* edited = h.find(h.app().edit->last_name);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->shown, "\u00C9 \uFEE6\uFE91 \uFEAA\uFEE4\uFEA4\uFEE3");
    h.click("Enregistrer les modifications");
    EXPECT_EQ(h.app().fixes["0001"].last_name, "\u0645\u062D\u0645\u062F \u0628\u0646 E\u0301");
}

// Emoji that DejaVu lacks, and the mark a NUL is edited as, get a glyph of
// their own once met, in every family.
TEST(Names, EmojiAndTheNulMarkGetAGlyph) {
    Harness h;
    h.app().error = "\U0001F44D \U0001F389 \U0001F64F \U0001F4C1 \u2400";
    h.idle(3);
    for (const char32_t c : {0x1F44D, 0x1F389, 0x1F64F, 0x1F4C1, 0x2400}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        for (const Family family : {Family::Proportional, Family::Strong, Family::Monospace}) {
            EXPECT_NE(font(family, family == Family::Monospace ? 10.0f : 14.0f)
                          ->FindGlyphNoFallback(static_cast<ImWchar>(c)),
                      nullptr);
        }
    }
}

// A NUL in a name or a NAS is drawn as the mark the edit field shows it as, in
// the table, the finding's badge and message, and the dialog's subtitle; the
// stored text keeps its NUL.
TEST(Names, ANulIsDrawnAsItsMarkWhereverTheTextIsShown) {
    const std::string last("GH\0ILES", 7);
    ScanResult scan;
    EmployeeScan e;
    e.matricule = "0001";
    e.last_name = last;
    e.first_name = "AMINA";
    e.nas = std::string("85\0", 3);
    e.birth_date = "1985-04-15";
    e.years[2024] = {QuarterAgg{6'000'000, 3}, QuarterAgg{6'000'000, 3}, QuarterAgg{6'000'000, 3},
                     QuarterAgg{6'000'000, 3}};
    scan.employees.push_back(e);
    scan.years = {2024};
    scan.company = ScanCompany{"1612345678", "SARL", "ALGER", "1601"};
    Harness h({}, ImVec2(1100, 2400));
    h.deliver(scan);
    h.idle(2);
    h.app().open_edit(0);
    h.idle(3);

    struct Case {
        const char* where;
        std::string label;
        std::string shown;
    };
    const Case cases[] = {
        {"the table's name column", last, "GH\u2400ILES"},
        {"the finding's badge", last + " AMINA \u00B7 0001", "GH\u2400ILES AMINA \u00B7 0001"},
        {"the finding's message",
         "\u26A0  NAS \"" + e.nas +
             "\" contient des caract\u00E8res non num\u00E9riques \u2014 ignor\u00E9s \u00E0 "
             "l'export.",
         "\u26A0  NAS \"85\u2400\" contient des caract\u00E8res non num\u00E9riques \u2014 "
         "ignor\u00E9s \u00E0 l'export."},
        {"the dialog's subtitle", "0001 \u00B7 " + last + " AMINA",
         "0001 \u00B7 GH\u2400ILES AMINA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const LoggedWidget* w = h.find(c.label);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->shown, c.shown);
    }
    EXPECT_EQ(h.app().scan->employees[0].last_name, last) << "stored unchanged";
}

TEST(Export, PackFileNamesEndInSalvbox) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {
        {"/d/pack.salvbox", "/d/pack.salvbox"},
        {"/d/pack.json", "/d/pack.salvbox"},
        {"/d/pack", "/d/pack.salvbox"},
        {"/d/pack.SALVBOX", "/d/pack.salvbox"},
        {"/d/pack.tar.gz", "/d/pack.tar.salvbox"},
        {"/d/.salvbox", "/d/.salvbox.salvbox"},
        {"/d/.pack", "/d/.pack.salvbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(with_salvbox_extension(c.chosen), c.written);
    }
}

// ---- the kit's values ------------------------------------------------------------

TEST(Kit, Tinted) {
    EXPECT_EQ(tinted(ACCENT, 0), (Color{0, 0, 0, 0}));
    EXPECT_EQ(tinted(SURFACE, 0), (Color{0, 0, 0, 0}));
    EXPECT_EQ(tinted(ACCENT, 255), ACCENT);
    EXPECT_EQ(tinted(ACCENT, 38), (Color{4, 12, 32, 38}));  // the light blue of done steps
    EXPECT_EQ(tinted(SURFACE, 128), (Color{128, 128, 128, 128}));
    EXPECT_EQ(straight(tinted(ACCENT, 38)) >> 24, 38u);
}

TEST(Kit, FmtIntGroupsThousandsWithNoBreakSpaces) {
    struct Case {
        std::uint32_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1\u00A0000"},
        {100000, "100\u00A0000"},
        {1234567, "1\u00A0234\u00A0567"},
        {4294967295u, "4\u00A0294\u00A0967\u00A0295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(fmt_int(c.value), c.text);
    }
}

// The windowing library's failures at start-up are told in French; its own
// text stays only as the last line, for a report.
TEST(Kit, StartupFailuresAreToldInFrench) {
    constexpr const char* kWhat = "La fen\u00EAtre de Salvane ne peut pas s'ouvrir.";
    const struct {
        int code;
        const char* description;
        const char* text;
    } cases[] = {
        {0, "", kWhat},
        {GLFW_PLATFORM_ERROR, "X11: The DISPLAY environment variable is missing",
         "La fen\u00EAtre de Salvane ne peut pas s'ouvrir.\n\nCause : aucun affichage graphique "
         "n'est indiqu\u00E9 \u00E0 Salvane (la variable DISPLAY est absente) : lancez-le depuis "
         "une session de bureau.\n\n(Pour un rapport : X11: The DISPLAY environment variable is "
         "missing)"},
        {GLFW_VERSION_UNAVAILABLE, "WGL: OpenGL version 3.0 not supported",
         "La fen\u00EAtre de Salvane ne peut pas s'ouvrir.\n\nCause : la version d'OpenGL "
         "n\u00E9cessaire n'est pas disponible sur ce syst\u00E8me.\n\n(Pour un rapport : WGL: "
         "OpenGL version 3.0 not supported)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(startup_failure_text(kWhat, c.code, c.description), c.text);
    }
}

TEST(Kit, StageTitles) {
    EXPECT_STREQ(stage_title("salaries"), "Lecture du registre du personnel (PERS0.DTA)\u2026");
    EXPECT_STREQ(stage_title("termine"), "Importation finalis\u00E9e avec succ\u00E8s !");
    EXPECT_STREQ(stage_title("relecture"), "Nouvelle lecture du dossier\u2026");
    EXPECT_STREQ(stage_title("SALARIES"), "Lecture du dossier en cours\u2026");
    EXPECT_STREQ(stage_title(""), "Lecture du dossier en cours\u2026");
}

TEST(Kit, RepairUtf8ReplacesInvalidBytes) {
    EXPECT_EQ(repair_utf8("/tmp/donn\u00E9es"), "/tmp/donn\u00E9es");
    EXPECT_EQ(repair_utf8("/tmp/donn\xE9" "es"), "/tmp/donn\uFFFD" "es");
    EXPECT_EQ(repair_utf8("\xC0\xAF"), "\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(repair_utf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate
}

TEST(Kit, FontSizesAreEmSizes) {
    // Plus Jakarta Sans: 1000 units per em, ascender 1038, descender -222.
    EXPECT_NEAR(atlas_size_for_em(14, 1000, 1038, -222), 17.64f, 1e-4);
    Harness h;
    ImFont* body = font(Family::Proportional, 14);
    EXPECT_NEAR(body->FontSize, 17.64f, 1e-3);
    EXPECT_EQ(ImGui::GetIO().FontDefault, body);
    for (char32_t glyph : {U'\u2713', U'\u2715', U'\u26A0', U'\u270E', U'\u21A9', U'\u2192',
                           U'\u2260', U'\u00A0', U'\u2026', U'\u2014', U'\u00AB', U'\uFFFD'}) {
        SCOPED_TRACE(static_cast<std::uint32_t>(glyph));
        for (ImFont* f : {body, font(Family::Strong, 11), font(Family::Monospace, 12)}) {
            EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(glyph)), nullptr);
        }
    }
    EXPECT_TRUE(h.log().font_misses.empty());
}

// What makes the figures doubtful (here a slip table cut short of its
// header) is the first thing on the preview, above the employer card.
TEST(Alerts, ComeBeforeEverythingOnThePreview) {
    TempDir sample;
    ASSERT_TRUE(testing::write_sample_folder(sample.path().string()).has_value());
    {
        std::fstream table(sample.path() / "PAIES.DTA", std::ios::binary | std::ios::in | std::ios::out);
        const char count[4] = {'\x40', '\x09', 0, 0};  // 2 368 slips announced
        table.seekp(4);
        table.write(count, 4);
    }
    Harness h;
    read_folder(h, sample.path().string());
    ASSERT_EQ(h.app().step, Step::Preview);
    ASSERT_EQ(h.app().scan->alerts.size(), 1u);
    const std::string shown = "\u26A0 " + h.app().scan->alerts[0];
    EXPECT_TRUE(shown.find("PAIES.DTA annonce 2\u00A0368 bulletins mais n'en contient que") !=
                std::string::npos)
        << shown;
    h.idle(2);
    const LoggedWidget* alert = h.find(shown);
    const LoggedWidget* employer = h.find("Employeur");
    ASSERT_NE(alert, nullptr);
    ASSERT_NE(employer, nullptr);
    EXPECT_LT(alert->max.y, employer->min.y);
}

// The pages over a folder, `at` called on each once it is drawn: the folder
// page, the preview, the edit dialog over it, the export page.
enum class Page { Folder, Preview, Dialog, Export };
void walk_pages(Harness& h, const std::string& folder, const std::function<void(Page)>& at) {
    at(Page::Folder);
    read_folder(h, folder);
    ASSERT_EQ(h.app().step, Step::Preview);
    h.idle(2);
    at(Page::Preview);
    h.click("\u270E");
    ASSERT_TRUE(h.app().edit.has_value());
    at(Page::Dialog);
    h.press(ImGuiKey_Escape);
    h.click(kContinue);
    ASSERT_EQ(h.app().step, Step::Export);
    at(Page::Export);
}

// Remote desktops and virtual machines offer OpenGL 1.1, whose textures are at
// most 1024 texels wide. An atlas made for such a device holds, at every size
// the screens use, the glyph of every character they draw (walking through the
// sample folder and a folder of Arabic names) that an atlas with no limit
// holds, at 100, 150 and 200 %.
TEST(Kit, AnAtlasForSmallTexturesHoldsEveryGlyphTheScreensDraw) {
    std::set<char32_t> drawn;
    const auto collect = [&drawn](const Harness& h) {
        for (const LoggedWidget& w : h.log().frame) {
            for (const char* p = w.shown.c_str(); *p != '\0';) {
                unsigned int c = 0;
                p += ImTextCharFromUtf8(&c, p, nullptr);
                drawn.insert(c);
            }
        }
    };
    const auto walk = [&collect](const std::string& folder) {
        Harness h({}, ImVec2(1100, 2400));
        walk_pages(h, folder, [&](Page) { collect(h); });
        EXPECT_TRUE(h.log().font_misses.empty());
    };
    TempDir sample;
    ASSERT_TRUE(testing::write_sample_folder(sample.path().string()).has_value());
    walk(sample.path().string());
    TempDir arabic;
    const std::vector<FieldSpec> pers = {{"MATRICULE", 'C', 10}, {"NOM", 'C', 40},
                                         {"PRENOM", 'C', 40}, {"NAISS_DATE", 'C', 12}};
    const std::string bom = "\xEF\xBB\xBF";
    ASSERT_TRUE(testing::write_table(
        (arabic.path() / "PERS0.DTA").string(), pers,
        {{{"0001", bom + "\u0627\u0628\u062A\u062B\u062C\u062D\u062E\u062F\u0630\u0631",
           bom + "\u0632\u0633\u0634\u0635\u0636\u0637\u0638\u0639\u063A", "19850415"}},
         {{"0002", bom + "\u0641\u0642\u0643\u0644\u0645\u0646\u0647\u0648\u064A\u0629",
           bom + "\u0649\u0623\u0625\u0622\u0624\u0626\u0621 \u0644\u0627", "19900101"}}}));
    const std::vector<FieldSpec> slips = {{"MOIS", 'C', 12}, {"MATRICULE", 'C', 10},
                                          {"MONTANTS", 'M', 10}};
    ASSERT_TRUE(testing::write_table((arabic.path() / "PAIES.DTA").string(), slips,
                                     {{{"012024", "0001", "R500 9"}},
                                      {{"012024", "0002", "R500 9"}}}));
    walk(arabic.path().string());
    ASSERT_GT(drawn.size(), 100u);
    ASSERT_GE(std::count_if(drawn.begin(), drawn.end(),
                            [](char32_t c) { return c >= 0xFE70 && c <= 0xFEFF; }),
              30)
        << "the Arabic names drawn joined";

    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        struct Face {
            Family family;
            float points;
            float drawn_size;  // in points
            std::vector<char32_t> glyphs;
        };
        std::vector<Face> unlimited;
        ASSERT_TRUE(install_fonts(io, scale));
        for (const Family family : {Family::Proportional, Family::Strong, Family::Monospace}) {
            for (const float points : baked_sizes(family)) {
                Face face{family, points,
                          font(family, points)->FontSize * io.FontGlobalScale, {}};
                for (const char32_t c : drawn) {
                    if (font(family, points)->FindGlyphNoFallback(static_cast<ImWchar>(c))) {
                        face.glyphs.push_back(c);
                    }
                }
                unlimited.push_back(std::move(face));
            }
        }
        ASSERT_TRUE(install_fonts(io, scale, 1024));
        EXPECT_LE(io.Fonts->TexWidth, 1024);
        EXPECT_LE(io.Fonts->TexHeight, 1024);
        for (const Face& face : unlimited) {
            SCOPED_TRACE(std::to_string(static_cast<int>(face.family)) + "@" +
                         std::to_string(face.points));
            const ImFont* f = font(face.family, face.points);
            // drawn at its size in points
            EXPECT_NEAR(f->FontSize * io.FontGlobalScale, face.drawn_size, 0.01f * face.points);
            for (const char32_t c : face.glyphs) {
                EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << "no glyph for U+" << std::hex << static_cast<std::uint32_t>(c);
            }
        }
    }
    ImGui::DestroyContext(context);
}

// The window bakes its atlas before its device is made, with no texture
// limit, and keeps it for a device that unlimited_atlas_serves: for such a
// device install_fonts bakes the very same texels; the usual devices get it.
TEST(Kit, TheAtlasBakedBeforeTheDeviceIsTheDevicesOwn) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    const auto texels = [&io] {
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
        return std::tuple{width, height,
                          std::vector<unsigned char>(pixels, pixels + std::size_t(width) * height)};
    };
    for (const float scale : {1.0f, 1.5f}) {
        for (const int side : {1024, 2048, 4096, 8192, 16384}) {
            SCOPED_TRACE(std::to_string(scale) + " on " + std::to_string(side));
            ASSERT_TRUE(install_fonts(io, scale, kAnyTextureSide));
            const auto unlimited = texels();
            const bool serves = unlimited_atlas_serves(*io.Fonts, side);
            EXPECT_TRUE(serves || side < 8192);
            ASSERT_TRUE(install_fonts(io, scale, side));
            EXPECT_TRUE(!serves || texels() == unlimited);
        }
    }
    ImGui::DestroyContext(context);
}

// The first window: 1100 × 780 points where the monitor's work area has room
// for them, else the largest size that fits, never below 940 × 600 points
// where the screen allows it; centred on the work area, decorations included.
TEST(Kit, TheFirstWindowFitsTheWorkArea) {
    struct Case {
        const char* name;
        Rect area;
        float scale;
        Frame frame;
        Placement want;
    };
    const Frame none{};
    const Frame win10{8, 31, 8, 8};  // a Windows 10 frame and title bar at 100 %
    const Case cases[] = {
        {"1920×1080 at 100 %, taskbar below", {0, 0, 1920, 1040}, 1.0f, none,
         {{410, 130, 1100, 780}, 940, 600}},
        {"1920×1080 at 100 %, with decorations", {0, 0, 1920, 1040}, 1.0f, win10,
         {{410, 141, 1100, 780}, 940, 600}},
        {"1920×1080 at 150 %: 1650 × 1170 is too tall", {0, 0, 1920, 1032}, 1.5f, none,
         {{135, 0, 1650, 1032}, 1410, 900}},
        {"1366×768 at 100 %: 780 is taller than its work area", {0, 0, 1366, 728}, 1.0f, win10,
         {{133, 31, 1100, 689}, 940, 600}},
        {"1280×720 at 125 %: below the minimum height", {0, 0, 1280, 680}, 1.25f, none,
         {{0, 0, 1280, 680}, 1175, 680}},
        {"a work area off the origin (second monitor, panel on the left)",
         {1920 + 64, 0, 1856, 1200}, 1.0f, none, {{1920 + 64 + 378, 210, 1100, 780}, 940, 600}},
        {"800×600", {0, 0, 800, 560}, 1.0f, none, {{0, 0, 800, 560}, 800, 560}},
        {"144 DPI on a 1280×800 screen", {0, 0, 1280, 800}, 1.5f, win10,
         {{8, 31, 1264, 761}, 1264, 761}},
        {"a tiny screen", {0, 0, 320, 240}, 2.0f, none, {{0, 0, 320, 240}, 320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Placement got =
            first_placement(c.area, c.scale, c.frame, {1100, 780}, {940, 600});
        EXPECT_EQ(got.client.x, c.want.client.x);
        EXPECT_EQ(got.client.y, c.want.client.y);
        EXPECT_EQ(got.client.width, c.want.client.width);
        EXPECT_EQ(got.client.height, c.want.client.height);
        EXPECT_EQ(got.min_width, c.want.min_width);
        EXPECT_EQ(got.min_height, c.want.min_height);
    }
}

TEST(Kit, ReactBtnSizes) {
    Harness h;
    ImGui::NewFrame();
    ImGui::Begin("kit");
    const ImVec2 label = text_size("OK", 14, Family::Strong);
    struct Case {
        const char* name;
        float min_w, min_h;
        ImVec2 size;
    };
    const Case cases[] = {
        {"no minimum", kAuto, 0, ImVec2(label.x + 32, 34)},
        {"minimums win", 300, 48, ImVec2(300, 48)},
        {"label wins", 10, 20, ImVec2(label.x + 32, 34)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImGui::PushID(c.name);
        const Response r = react_btn(c.min_w, c.min_h, 14, "OK", false, true);
        ImGui::PopID();
        EXPECT_FLOAT_EQ(r.max.x - r.min.x, c.size.x);
        EXPECT_FLOAT_EQ(r.max.y - r.min.y, c.size.y);
    }
    const Response disabled = react_btn(kAuto, 0, 14, "Non", false, false);
    EXPECT_FALSE(disabled.clicked);
    ImGui::End();
    ImGui::Render();
}

TEST(Kit, BandTopsAreThoseOfLayingEveryBandOut) {
    struct Case {
        const char* name;
        float y0, height, spacing;
        std::size_t count;
    };
    const Case cases[] = {
        {"table rows", 100, 28, 0, 400},
        {"table scrolled to a fractional end", -3000.5f, 28, 0, 400},
        {"findings crossing the top edge", -50000.25f, 25.12f, 8, 20000},
        {"findings far below", 1024.75f, 25.12f, 8, 20000},
        {"tall rows", -700.5f, 37.8f, 8, 300},
        {"sums that nearly reach an integer, far up", -400000.5f, 24.9999f, 8, 20000},
        {"one band", 12.5f, 28, 0, 1},
        {"no band", 12.5f, 28, 0, 0},
    };
    Harness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // what the toolkit does, band after band
        ImGui::NewFrame();
        ImGui::Begin("bands");
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, c.spacing));
        ImGui::SetCursorScreenPos(ImVec2(20, c.y0));
        std::vector<float> laid{c.y0};
        for (std::size_t i = 0; i < c.count; ++i) {
            end_band(ImVec2(20, laid.back()), ImVec2(100, c.height));
            laid.push_back(ImGui::GetCursorScreenPos().y);
        }
        ImGui::PopStyleVar();
        ImGui::End();
        ImGui::Render();

        const BandTops tops(c.y0, c.height, c.spacing, c.count);
        ASSERT_EQ(tops.count(), c.count);
        for (std::size_t i = 0; i <= c.count; ++i) {
            ASSERT_EQ(tops.top(i), laid[i]) << "band " << i;
        }
        const std::pair<float, float> clips[] = {
            {0, 320}, {-1e9f, 1e9f}, {c.y0 + 5, c.y0 + 6}, {1e6f, 2e6f}, {laid.back(), 1e9f}};
        for (const auto& [lo, hi] : clips) {
            std::size_t first = c.count, last = c.count;
            for (std::size_t i = 0; i < c.count; ++i) {
                const ImRect band(ImVec2(20, laid[i]), ImVec2(120, laid[i] + c.height));
                if (!band.Overlaps(ImRect(ImVec2(0, lo), ImVec2(200, hi)))) continue;
                if (first == c.count) first = i;
                last = i + 1;
            }
            if (first == c.count) {
                EXPECT_EQ(tops.meeting(lo, hi).first, tops.meeting(lo, hi).second) << lo;
            } else {
                EXPECT_EQ(tops.meeting(lo, hi), std::make_pair(first, last)) << lo;
            }
        }
    }
}

TEST(Kit, AFrameIsDrawnAgainOnlyWhenItsPixelsWouldChange) {
    Harness h;
    ShownFrame shown;
    const auto same = [&shown](int width = 1100, int height = 780) {
        return shown.same(*ImGui::GetDrawData(), width, height);
    };
    EXPECT_FALSE(same()) << "nothing on screen yet";
    h.frame();
    EXPECT_TRUE(same()) << "a frame like the last one";
    EXPECT_FALSE(same(1100, 781)) << "another framebuffer";
    EXPECT_TRUE(same(1100, 781));

    // the pointer over the main button changes its colour, then leaves it
    const LoggedWidget* button = h.find(kChoose);
    ASSERT_NE(button, nullptr);
    ImGui::GetIO().MousePos = ImVec2(button->min.x + 5, button->min.y + 5);
    h.frame();
    EXPECT_FALSE(same(1100, 781));
    h.frame();
    EXPECT_TRUE(same(1100, 781));
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    h.frame();
    EXPECT_FALSE(same(1100, 781));

    shown.forget();
    EXPECT_FALSE(same(1100, 781)) << "the window was exposed";
}

// ---- what the frame paints: its draw lists ------------------------------------------

// One vertex of the last frame's draw data, with the clip rectangle of its
// command and the name of the window whose list holds it.
struct Painted {
    ImVec2 pos;
    ImU32 col;
    ImRect clip;
    std::string window;
};

// Calls `visit(vertices, owner, clip)` for each command of the last frame's
// draw data, `vertices` giving the command's i-th vertex in drawing order.
template <typename Visit>
void each_command(Visit&& visit) {
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        const std::string owner = list->_OwnerName != nullptr ? list->_OwnerName : "";
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const auto vertex = [&](unsigned i) -> const ImDrawVert& {
                return list->VtxBuffer[static_cast<int>(
                    cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)])];
            };
            visit(vertex, cmd.ElemCount, owner,
                  ImRect(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w));
        }
    }
}

std::vector<Painted> painted() {
    std::vector<Painted> out;
    each_command([&](const auto& vertex, unsigned count, const std::string& owner,
                     const ImRect& clip) {
        for (unsigned i = 0; i < count; ++i) {
            out.push_back(Painted{vertex(i).pos, vertex(i).col, clip, owner});
        }
    });
    return out;
}

// Whether a window is the child window `area` ("/emp_table_"), its name being
// its parent's name, "/", the child's identity, "_" and a number.
bool is_area(std::string_view window, std::string_view area) {
    const std::size_t at = window.rfind(area);
    return at != std::string_view::npos && window.find('/', at + 1) == std::string_view::npos;
}

// The bounding box of what is seen of the vertices of one colour (each kept
// within its clip rectangle), in the child window `area` (every window when
// empty); nothing when there are none.
std::optional<ImRect> seen(ImU32 col, std::string_view area = {}) {
    std::optional<ImRect> box;
    for (const Painted& p : painted()) {
        if (p.col != col || (!area.empty() && !is_area(p.window, area))) continue;
        const ImVec2 q = ImClamp(p.pos, p.clip.Min, p.clip.Max);
        if (!box) box = ImRect(q, q);
        box->Add(q);
    }
    return box;
}

// A straight-alpha colour as it shows over white.
Color over_white(ImU32 col) {
    const unsigned a = col >> 24;
    const auto channel = [a](unsigned v) {
        return static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
    };
    return Color{channel(col & 0xFF), channel((col >> 8) & 0xFF), channel((col >> 16) & 0xFF), 255};
}

// Draws `body` alone in a window covering the display: one frame.
void kit_frame(const std::function<void()>& body) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("kit", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(40, 40));
    body();
    ImGui::End();
    ImGui::Render();
}

TEST(Pixels, HoveredBorders) {
    struct Case {
        const char* name;
        std::function<Response()> draw;
        Color at_rest;
        Color hovered;  // as it shows over white
    };
    std::string field;
    const Case cases[] = {
        {"secondary button", [] { return react_btn(kAuto, 0, 14, "Retour", true, true); }, LINE,
         rgb(0xB1B9C5)},
        {"text field", [&field] { return input_ui(field, "ex. BENALI", 200); }, LINE,
         kFieldHoverBorder},
    };
    Harness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Response r;
        const auto shows = [&](Color expected) {
            for (const Painted& p : painted()) {
                if (p.window == "kit" && p.col >> 24 != 0 && over_white(p.col) == expected &&
                    ImRect(r.min, r.max).Contains(p.pos)) {
                    return true;
                }
            }
            return false;
        };
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        kit_frame([&] { r = c.draw(); });
        kit_frame([&] { r = c.draw(); });
        EXPECT_TRUE(shows(c.at_rest));
        EXPECT_FALSE(shows(c.hovered));
        ImGui::GetIO().MousePos = (r.min + r.max) * 0.5f;
        kit_frame([&] { r = c.draw(); });
        kit_frame([&] { r = c.draw(); });
        ASSERT_TRUE(r.hovered);
        EXPECT_TRUE(shows(c.hovered));
    }
}

TEST(Pixels, FooterSeparatorIsOneSharpRowOfPixels) {
    struct Case {
        float height;  // points
        float scale;   // pixels per point
    };
    const Case cases[] = {{780, 1},    {781, 1},    {600, 1},     {899, 1},
                          {780, 2},    {601, 2},    {781, 1.25f}, {780, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.height << " points at " << c.scale);
        Harness h({}, ImVec2(1100, c.height));
        ImGui::GetIO().DisplayFramebufferScale = ImVec2(c.scale, c.scale);
        h.frame();
        // its edges on whole pixels: one row (two at 200 %) wholly painted
        std::vector<float> ys;
        for (const Painted& p : painted()) {
            if (p.col == im(Color{190, 190, 190, 255}) && p.pos.y > c.height / 2) {
                ys.push_back(p.pos.y);
            }
        }
        ASSERT_FALSE(ys.empty());
        for (const float y : ys) {
            EXPECT_NEAR(y * c.scale, std::round(y * c.scale), 0.01f) << y;
        }
        const auto [low, high] = std::minmax_element(ys.begin(), ys.end());
        EXPECT_NEAR((*high - *low) * c.scale, std::max(std::floor(c.scale), 1.0f), 0.01f);
    }
}

// One triangle of the last frame's draw data, in the window whose list holds it.
struct Triangle {
    ImDrawVert v[3];
    std::string window;
};

std::vector<Triangle> triangles() {
    std::vector<Triangle> out;
    each_command([&](const auto& vertex, unsigned count, const std::string& owner,
                     const ImRect&) {
        for (unsigned i = 0; i + 2 < count; i += 3) {
            out.push_back(Triangle{{vertex(i), vertex(i + 1), vertex(i + 2)}, owner});
        }
    });
    return out;
}

// The shapes painted in one colour within a rectangle, as the screen shows
// them at `scale` pixels per point: their triangles (untextured, in the
// colour at its own opacity or faded to none by the anti-aliased fringe) that
// lie wholly inside the rectangle grown by 4 pixels.
class Shapes {
public:
    Shapes(const std::vector<Triangle>& all, ImU32 col, const ImRect& points, float scale)
        : alpha_(static_cast<float>(col >> 24)) {
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        ImRect box(points.Min * scale, points.Max * scale);
        box.Expand(4);
        for (const Triangle& t : all) {
            bool kept = true;
            std::array<ImVec2, 3> p;
            std::array<float, 3> a;
            for (int k = 0; k < 3 && kept; ++k) {
                const ImDrawVert& v = t.v[k];
                p[k] = v.pos * scale;
                a[k] = static_cast<float>(v.col >> 24) / alpha_;
                kept = v.uv.x == white.x && v.uv.y == white.y &&
                       (v.col & 0xFFFFFF) == (col & 0xFFFFFF) && (v.col >> 24) <= (col >> 24) &&
                       box.Contains(p[k]);
            }
            if (kept) shapes_.push_back({p, a});
        }
    }
    bool empty() const { return shapes_.empty(); }

    // The opacity shown at a point in pixels (0 to 1): the greatest of the
    // triangles covering it, each interpolating its corners' opacity.
    float at(ImVec2 q) const {
        float best = 0;
        for (const Shape& s : shapes_) {
            const ImVec2 a = s.p[0], b = s.p[1], c = s.p[2];
            const double area = (double(b.x) - a.x) * (double(c.y) - a.y) -
                                (double(c.x) - a.x) * (double(b.y) - a.y);
            if (std::abs(area) < 1e-9) continue;
            const double l1 = ((double(q.x) - a.x) * (double(c.y) - a.y) -
                               (double(c.x) - a.x) * (double(q.y) - a.y)) / area;
            const double l2 = ((double(b.x) - a.x) * (double(q.y) - a.y) -
                               (double(q.x) - a.x) * (double(b.y) - a.y)) / area;
            const double l0 = 1 - l1 - l2;
            if (l0 < -1e-6 || l1 < -1e-6 || l2 < -1e-6) continue;
            best = std::max(best, static_cast<float>(l0 * s.a[0] + l1 * s.a[1] + l2 * s.a[2]));
        }
        return best;
    }

private:
    struct Shape {
        std::array<ImVec2, 3> p;
        std::array<float, 3> a;
    };
    float alpha_;
    std::vector<Shape> shapes_;
};

// Across one straight edge of a painted rectangle, along the line of pixel
// centres through `from` in the direction `step` (one pixel): where the paint
// starts or stops (its opacity crossing one half, between the fringe's
// vertices) and how opaque it is at each pixel centre met.
struct EdgeProfile {
    std::vector<float> edges;    // pixels from `from`
    std::vector<float> centres;  // opacity at from + (k + ½) step, k = -4 … 3
};

EdgeProfile across(const Shapes& shapes, ImVec2 from, ImVec2 step) {
    EdgeProfile out;
    constexpr int kFine = 32;
    float before = shapes.at(from - step * 4.0f);
    for (int i = -4 * kFine + 1; i <= 4 * kFine; ++i) {
        const float d = static_cast<float>(i) / kFine;
        const float now = shapes.at(from + step * d);
        if ((before < 0.5f) != (now < 0.5f)) {
            out.edges.push_back(d - (now - 0.5f) / (now - before) / kFine);
        }
        before = now;
    }
    for (int k = -4; k < 4; ++k) {
        out.centres.push_back(shapes.at(from + step * (static_cast<float>(k) + 0.5f)));
    }
    return out;
}

// The kit's rectangles — text fields, buttons of every kind, badges and
// framed groups — are painted on whole device pixels at every scale of the
// screen: along each straight edge the paint starts and stops on a pixel
// boundary, a border covers whole rows of pixels, and every pixel is either
// fully painted or not at all (no half-tone row beside a sharp one).
TEST(Pixels, KitRectanglesLieOnWholePixelsAtEveryScale) {
    struct Case {
        const char* name;
        std::string label;  // the logged widget or text the rectangle is drawn around
        int nth = 0;
        Margin around;      // from the logged rectangle out to the painted one
        float radius = 0;
        std::optional<Color> fill;
        std::optional<Color> border;
    };
    const std::string modify = "\u270E Modifier";
    const std::vector<Case> folder = {
        {"by morvel badge", "by morvel", 0, Margin{6, 6, 2, 2}, 6, std::nullopt, LINE},
        {"offline badge", "Hors ligne \u00B7 donn\u00E9es locales", 0, Margin{8, 8, 2, 2}, 10,
         ACCENT_TINT, std::nullopt},
        {"main button", kChoose, 0, {}, 8, ACCENT, std::nullopt},
    };
    const std::vector<Case> preview = {
        {"employer field", "10 chiffres", 0, {}, 8, SURFACE, LINE},
        {"secondary button", "Changer de dossier", 0, {}, 8, SURFACE, LINE},
        {"chosen year", "2025", 0, {}, 8, ACCENT, ACCENT},
        {"other year", "2024", 0, {}, 8, SURFACE, LINE},
        {"edit button of a finding", modify, 0, Margin{10, 10, 5, 5}, 6, tinted(SURFACE, 230),
         tinted(DANGER, 77)},
        {"search field", kSearchHint, 0, {}, 8, SURFACE, LINE},
        {"NO_CNAS toggle", "NO_CNAS exclus \u2014 cliquer pour inclure", 0, Margin{12, 12, 4, 4},
         12, tinted(SUBTLE, 153), LINE},
        {"a finding's badge", "TIGZIRI \u00B7 00106", 0, Margin{6, 6, 2, 2}, 4, tinted(INK, 13),
         std::nullopt},
    };
    const std::vector<Case> dialog = {
        {"dialog field", "10 ou 12 chiffres", -1, {}, 8, SURFACE, LINE},
        {"dialog's secondary button", "Annuler", 0, {}, 8, SURFACE, LINE},
    };
    const std::vector<Case> exporting = {
        {"back button", "\u2190 Retour", 0, {}, 8, SURFACE, LINE},
        {"edit button of the export page", modify, 0, Margin{10, 10, 5, 5}, 6,
         tinted(SURFACE, 230), tinted(DANGER, 77)},
    };

    TempDir sample;
    ASSERT_TRUE(testing::write_sample_folder(sample.path().string()).has_value());
    for (const float scale : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f}) {
        SCOPED_TRACE(::testing::Message() << scale * 100 << " %");
        Harness h({}, ImVec2(1100, 2400), scale);
        const auto check = [&](const std::vector<Case>& cases) {
            ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);  // nothing hovered
            h.idle(30);  // the page has ended its slide
            const std::vector<Triangle> all = triangles();
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                const LoggedWidget* w = h.find(c.label, c.nth);
                ASSERT_NE(w, nullptr);
                const ImRect r(w->min - ImVec2(c.around.left, c.around.top),
                               w->max + ImVec2(c.around.right, c.around.bottom));
                const ImVec2 mid = r.GetCenter() * scale;
                const ImVec2 centre(std::floor(mid.x) + 0.5f, std::floor(mid.y) + 0.5f);
                struct Edge {
                    const char* name;
                    ImVec2 from, step;  // from the laid-out edge, outwards
                };
                std::vector<Edge> edges = {
                    {"top", ImVec2(centre.x, r.Min.y * scale), ImVec2(0, -1)},
                    {"bottom", ImVec2(centre.x, r.Max.y * scale), ImVec2(0, 1)},
                };
                if (r.GetHeight() - 2 * c.radius >= 4) {  // no straight side on a pill
                    edges.push_back({"left", ImVec2(r.Min.x * scale, centre.y), ImVec2(-1, 0)});
                    edges.push_back({"right", ImVec2(r.Max.x * scale, centre.y), ImVec2(1, 0)});
                }
                const std::pair<const char*, std::optional<Color>> paints[] = {
                    {"fill", c.fill}, {"border", c.border}};
                for (const auto& [part, col] : paints) {
                    if (!col) continue;
                    SCOPED_TRACE(part);
                    const Shapes shapes(all, im(*col), r, scale);
                    ASSERT_FALSE(shapes.empty());
                    for (const Edge& e : edges) {
                        SCOPED_TRACE(e.name);
                        // the pixel line through the laid-out edge
                        const ImVec2 from = e.step.x != 0
                                                ? ImVec2(std::round(e.from.x), e.from.y)
                                                : ImVec2(e.from.x, std::round(e.from.y));
                        const EdgeProfile p = across(shapes, from, e.step);
                        ASSERT_FALSE(p.edges.empty());
                        const float position = e.step.x != 0 ? from.x : from.y;
                        const float sign = e.step.x + e.step.y;
                        for (const float edge : p.edges) {
                            const float at = position + sign * edge;
                            EXPECT_NEAR(at, std::round(at), 0.05f) << "an edge at " << at;
                        }
                        for (std::size_t k = 0; k < p.centres.size(); ++k) {
                            const float a = p.centres[k];
                            EXPECT_TRUE(a < 0.02f || a > 0.98f)
                                << "a pixel " << k << " - 3.5 from the laid-out edge at "
                                << position << " is painted at " << a;
                        }
                    }
                }
            }
        };
        walk_pages(h, sample.path().string(), [&](Page page) {
            check(page == Page::Folder    ? folder
                  : page == Page::Preview ? preview
                  : page == Page::Dialog  ? dialog
                                          : exporting);
        });
    }
}

// The rules across the page (under the header, over the footer, between the
// table's rows) lie on whole pixel rows at every scale, one row thick at most
// scales and never spread over two half-tone rows.
TEST(Pixels, RulesLieOnWholePixelRows) {
    TempDir sample;
    ASSERT_TRUE(testing::write_sample_folder(sample.path().string()).has_value());
    const Color separator{190, 190, 190, 255};
    for (const float scale : {1.25f, 1.5f, 1.75f}) {
        SCOPED_TRACE(::testing::Message() << scale * 100 << " %");
        Harness h({}, ImVec2(1100, 2400), scale);
        read_folder(h, sample.path().string());
        ASSERT_EQ(h.app().step, Step::Preview);
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        h.idle(30);
        int rules = 0;
        for (const Triangle& t : triangles()) {
            float x0 = FLT_MAX, x1 = -FLT_MAX;
            bool painted = false;
            for (const ImDrawVert& v : t.v) {
                x0 = std::min(x0, v.pos.x);
                x1 = std::max(x1, v.pos.x);
                painted = painted || v.col == im(separator) || v.col == im(SUBTLE);
            }
            if (!painted || x1 - x0 < 500) continue;
            ++rules;
            for (const ImDrawVert& v : t.v) {
                EXPECT_NEAR(v.pos.y * scale, std::round(v.pos.y * scale), 0.01f)
                    << "a rule's edge at " << v.pos.y * scale << " px";
            }
        }
        EXPECT_GE(rules, 2 * 3) << "the header's, the footer's and the rows' rules";
        // the row of pixels under the header's rule is painted with the canvas
        float rule_bottom = 0;
        const auto inside = [](const Triangle& t, ImVec2 p) {
            const auto side = [&](const ImVec2& a, const ImVec2& b) {
                return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            };
            const float d0 = side(t.v[0].pos, t.v[1].pos), d1 = side(t.v[1].pos, t.v[2].pos),
                        d2 = side(t.v[2].pos, t.v[0].pos);
            return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
        };
        const std::vector<Triangle> all = triangles();
        for (const Triangle& t : all) {
            for (const ImDrawVert& v : t.v) {
                if (v.col == im(separator) && v.pos.y < 100) {
                    rule_bottom = std::max(rule_bottom, v.pos.y * scale);
                }
            }
        }
        const ImVec2 below(300.5f / scale, (rule_bottom + 0.5f) / scale);
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Triangle& t) {
            return t.v[0].col == im(CANVAS) && inside(t, below);
        })) << "nothing painted in the row of pixels under the header at " << rule_bottom;
    }
}

// An amount column too narrow for its widest amount at the smallest size the
// screens use draws every amount at the half point that fits, from a face
// baked at that size: each glyph's texels fall one to one on the screen's
// pixels, not shrunk from a larger face. The atlas is baked for it once, not
// on every frame.
TEST(Pixels, QuartersAreDrawnFromAFaceOfTheirOwnSize) {
    TempDir sample;
    ASSERT_TRUE(testing::write_sample_folder(sample.path().string()).has_value());
    for (const float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(::testing::Message() << scale * 100 << " %");
        Harness h({}, ImVec2(1100, 2400), scale);
        read_folder(h, sample.path().string());
        ASSERT_EQ(h.app().step, Step::Preview);
        h.idle(2);
        const std::uint64_t bakes = atlas_bakes();
        h.idle(5);
        EXPECT_EQ(atlas_bakes(), bakes) << "the atlas is baked again and again";

        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        const float texels = static_cast<float>(ImGui::GetIO().Fonts->TexHeight);
        const float smallest = text_size("0", baked_sizes(Family::Monospace).back(),
                                         Family::Monospace).y;
        const std::vector<Triangle> all = triangles();
        int cells = 0, glyphs = 0;
        for (const LoggedWidget& w : h.log().frame) {
            if (w.label.find("m \u00B7 ") == std::string::npos) continue;
            SCOPED_TRACE(w.label);
            ++cells;
            // smaller than any size the screens draw at
            EXPECT_LT(w.max.y - w.min.y, smallest - 0.1f);
            ImRect cell(w.min, w.max);
            cell.Expand(1);
            for (const Triangle& t : all) {
                if (!is_area(t.window, "/emp_table_") || t.v[0].uv.x == white.x) continue;
                if (!cell.Contains(t.v[0].pos) || !cell.Contains(t.v[1].pos) ||
                    !cell.Contains(t.v[2].pos)) {
                    continue;
                }
                float top = FLT_MAX, bottom = -FLT_MAX, v0 = FLT_MAX, v1 = -FLT_MAX;
                for (const ImDrawVert& v : t.v) {
                    top = std::min(top, v.pos.y);
                    bottom = std::max(bottom, v.pos.y);
                    v0 = std::min(v0, v.uv.y);
                    v1 = std::max(v1, v.uv.y);
                }
                if (v1 <= v0) continue;
                ++glyphs;
                EXPECT_NEAR((bottom - top) * scale / ((v1 - v0) * texels), 1.0f, 0.01f)
                    << "pixels per texel";
            }
        }
        EXPECT_GE(cells, 8) << "the rows the table shows";
        EXPECT_GE(glyphs, 8 * cells);
    }
}

TEST(Pixels, ScrollBarsFloatOverTheContentAndThePageStaysPut) {
    Harness h({}, ImVec2(1100, 1000));
    const LoggedWidget* folder_title = h.find("Votre dossier de paie");
    ASSERT_NE(folder_title, nullptr);
    const float folder_left = folder_title->min.x;
    h.deliver(employees_in_error(30));
    h.idle(30);
    const LoggedWidget* preview_title = h.find("Employeur");
    ASSERT_NE(preview_title, nullptr);
    EXPECT_EQ(preview_title->min.x, folder_left) << "the column moved with the scroll bar";
    EXPECT_EQ(folder_left, (1100 - 4 - 1024) / 2 + 24);

    // to the end of the page, where the findings, the table and the buttons show
    ImGui::GetIO().MousePos = ImVec2(1090, 400);
    for (int turn = 0; turn < 3; ++turn) {
        h.frame();
        ImGui::GetIO().MouseWheel = -1000;
        h.frame();
    }
    h.idle(2);

    // every area taller than it shows has an 8-point grab along its right edge
    const ImU32 grab = ImGui::GetColorU32(ImGuiCol_ScrollbarGrab);
    for (const char* area :
         {"/central_", "/emp_table_", "/\u00C0 corriger avant de g\u00E9n\u00E9rer_"}) {
        SCOPED_TRACE(area);
        std::string name;
        for (const Painted& p : painted()) {
            if (is_area(p.window, area)) name = p.window;
        }
        const ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
        ASSERT_NE(window, nullptr);
        const std::optional<ImRect> box = seen(grab, area);
        ASSERT_TRUE(box.has_value()) << "no grab painted";
        // a filled shape's opaque vertices stand half a point inside its edge
        EXPECT_NEAR(box->Max.x + 0.5f, window->Rect().Max.x, 0.01);
        EXPECT_NEAR(box->GetWidth() + 1, 8, 0.01);
    }

    // the last card meets the footer: no gap below it
    const LoggedWidget* back = h.find("Retour");
    const LoggedWidget* footer = h.find(
        "SALVANE \u2014 un produit morvel \u00B7 Fonctionne hors ligne \u2014 vos donn\u00E9es de "
        "paie restent sur ce poste.");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(footer, nullptr);
    EXPECT_FLOAT_EQ(back->max.y + 24, footer->min.y - 12 - 1)
        << "card margin, footer margin and separator";
}

// A list short enough for its box shows every row whole, with no inner scroll
// bar, wherever the page has scrolled the box (partly above the window's top,
// at a fraction of a point); a label too long for the box is cut so that
// "✎ Modifier" stays inside; left-out findings are said in a last line.
TEST(IssueList, RowsStayWholeAndInsideTheBox) {
    struct Case {
        const char* name;
        float top;
        std::string label;
        std::optional<std::string_view> footer;
        int laid_out = 4;  // the rows in the window, each with its "✎ Modifier"
    };
    const Case cases[] = {
        {"box at rest", 40, "BENALI MOHAMED \u00B7 0042", std::nullopt},
        {"partly above the top", -37.3f, "BENALI MOHAMED \u00B7 0042", std::nullopt},
        {"further above, on a whole point", -61, "BENALI MOHAMED \u00B7 0042", std::nullopt},
        // the first row above the window; a box as tall as the rows' heights
        // added up, not as the bands are laid out, grows a 1-point bar here
        {"most of it above the top", -90.7f, "BENALI MOHAMED \u00B7 0042", std::nullopt, 3},
        {"a long label", 40, std::string(120, 'X') + " \u00B7 0042", std::nullopt},
        {"findings left out", 40, "BENALI \u00B7 0042", "Afficher les 24 avertissements"},
    };
    Harness h({}, ImVec2(700, 600));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Issue> issues;
        for (std::size_t row = 0; row < 4; ++row) {
            issues.push_back(Issue{row,
                                   "Salaire sous le SNMG au T" + std::to_string(row + 1) +
                                       " (NO_CNAS inclus).",
                                   Severity::Warning});
        }
        IssueListMemo memo;
        ImRect box;
        const auto draw = [&] {
            ImGui::SetCursorScreenPos(ImVec2(40, c.top));
            issue_list("Avertissements", issues, WARN, WARN_TINT,
                       [&](const Issue&) { return std::optional<std::string_view>(c.label); },
                       std::nullopt, {}, memo, 0,
                       c.footer ? std::optional<ListFooter>(ListFooter{std::string(*c.footer), {}})
                                : std::nullopt);
            box = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        };
        for (int i = 0; i < 3; ++i) {
            h.clear_log();
            kit_frame(draw);
        }
        const ImGuiWindow* area = nullptr;
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (is_area(w->Name, "/Avertissements_")) area = w;
        }
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->ScrollMax.y, 0) << "no inner scroll bar";
        EXPECT_LE(area->ContentSize.y, area->Size.y);
        int modify = 0;
        for (const LoggedWidget& w : h.log().frame) {
            if (w.label != "\u270E Modifier") continue;
            ++modify;
            EXPECT_LE(w.max.x, box.Max.x - 16) << "inside the box's margin";
            EXPECT_LE(w.max.y, area->Pos.y + area->Size.y) << "not clipped at the bottom";
        }
        EXPECT_EQ(modify, c.laid_out);
        const LoggedWidget* more = nullptr;
        for (const LoggedWidget& w : h.log().frame) {
            if (c.footer && w.label == *c.footer) more = &w;
        }
        EXPECT_EQ(more != nullptr, c.footer.has_value());
        if (more) {
            EXPECT_GE(more->min.y, area->Pos.y + area->Size.y);
        }
    }
}

// A tooltip keeps room between its text and its border.
TEST(Pixels, TooltipsKeepRoomAroundTheirText) {
    Harness h;
    const std::string cut = "Salaire annuel au-dessous du SNMG pour quelques trimestres (gjpq)";
    ImGui::GetIO().MousePos = ImVec2(45, 45);
    for (int i = 0; i < 3; ++i) {
        kit_frame([&] { ellipsis_text(ImVec2(40, 40), 120, cut, 12, INK); });
    }
    const ImGuiWindow* tip = nullptr;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(w->Name).starts_with("##Tooltip") && w->Active) tip = w;
    }
    ASSERT_NE(tip, nullptr);
    const ImVec2 t = text_size(cut, 14);  // the tooltip's text is the body's
    EXPECT_GE(tip->Size.y, t.y + 2 * kTooltipPadding.y - 1);  // lines start on whole points
    EXPECT_GE(tip->Size.x, t.x + 2 * kTooltipPadding.x - 1);
}

TEST(IssueList, AnEmptyListDrawsOnlyItsFrameTitleAndHint) {
    struct Case {
        const char* name;
        std::optional<std::string_view> hint;
    };
    const Case cases[] = {{"no hint", std::nullopt}, {"hint", "Cliquez pour filtrer"}};
    Harness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IssueListMemo memo;
        ImVec2 size;
        kit_frame([&] {
            issue_list("Avertissements", {}, WARN, WARN_TINT, {}, c.hint, {}, memo, 0);
            size = ImGui::GetItemRectSize();
        });
        float inside = text_size("Avertissements", 14).y;
        if (c.hint) inside += ImGui::GetStyle().ItemSpacing.y + text_size(*c.hint, 11).y;
        // (the toolkit starts each line on a whole point)
        EXPECT_NEAR(size.y, 16 + inside + 16, 2);
    }
}

TEST(Table, LongNamesBadgesAndAmountsStayInTheirColumns) {
    ScanResult scan;
    const auto employee = [&scan](std::string matricule, std::string last, std::string first) {
        EmployeeScan e;
        e.matricule = std::move(matricule);
        e.last_name = std::move(last);
        e.first_name = std::move(first);
        e.nas = with_key("85" + std::to_string(10000000 + scan.employees.size()));
        e.birth_date = "1985-04-15";
        e.years[2024] = {QuarterAgg{6'000'000, 3}, QuarterAgg{6'000'000, 3},
                         QuarterAgg{6'000'000, 3}, QuarterAgg{100, 1}};
        scan.employees.push_back(e);
        return &scan.employees.back();
    };
    // one amount far wider than the others sets the size of its whole column
    employee("L1", "BOUMEDIENE-KHALDI ABDELKADER", "MOHAMED-AMINE")->paies_only = true;
    scan.employees.back().no_cnas = true;
    scan.employees.back().years[2024][1] = QuarterAgg{99'999'999'999, 12};
    employee("L2", "ABDELKADER-BOUMEDIENE", "NOUR")->paies_only = true;
    employee("C1", "ZERROUKI", "KARIM")->nas_shortened = true;
    for (int i = 0; i < 15; ++i) employee("F" + std::to_string(i), "NOM", "PRENOM");
    scan.years = {2024};
    scan.company = ScanCompany{"1612345678", "SARL", "ALGER", "1601"};
    Harness h({}, ImVec2(1100, 2400));
    h.deliver(scan);
    h.idle(2);

    const LoggedWidget* title = h.find("N\u00B0 SS");
    ASSERT_NE(title, nullptr);
    const float x0 = title->min.x - 12;
    const float column2_end = x0 + 380;

    struct NameCase {
        const char* full;
        std::vector<const char*> badges;
    };
    const NameCase names[] = {
        {"BOUMEDIENE-KHALDI ABDELKADER MOHAMED-AMINE", {"PAIES seul", "NO_CNAS"}},
        {"ABDELKADER-BOUMEDIENE NOUR", {"PAIES seul"}},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.full);
        const LoggedWidget* name = h.find(c.full);
        ASSERT_NE(name, nullptr) << "the names are drawn cut, as one text";
        EXPECT_LT(name->max.x - name->min.x, text_size(c.full, 14).x);
        float left = name->max.x;
        for (const char* label : c.badges) {
            const LoggedWidget* badge = nullptr;
            for (int i = 0; const LoggedWidget* w = h.find(label, i); ++i) {
                if (w->min.y < name->max.y && w->max.y > name->min.y) badge = w;
            }
            ASSERT_NE(badge, nullptr) << label;
            EXPECT_GE(badge->min.x, left + 4) << label;
            EXPECT_LE(badge->max.x, column2_end) << label;
            left = badge->max.x;
        }
        // the whole name in a tooltip
        ImGui::GetIO().MousePos = name->min + ImVec2(5, 5);
        h.idle(2);
        bool tooltip = false;
        for (const Painted& p : painted()) tooltip = tooltip || p.window.starts_with("##Tooltip");
        EXPECT_TRUE(tooltip);
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        h.idle(2);
    }

    // "corrigé" beside a whole twelve-digit NAS, clear of the name
    const LoggedWidget* nas = h.find(scan.employees[2].nas);
    const LoggedWidget* corrected = h.find("corrig\u00E9");
    const LoggedWidget* zerrouki = h.find("ZERROUKI");
    ASSERT_NE(nas, nullptr);
    ASSERT_NE(corrected, nullptr);
    ASSERT_NE(zerrouki, nullptr);
    EXPECT_FLOAT_EQ(nas->max.x - nas->min.x,
                    text_size(scan.employees[2].nas, 12, Family::Monospace).x);
    EXPECT_GE(corrected->min.x, nas->max.x + 4);
    EXPECT_LE(corrected->max.x + 4, zerrouki->min.x);

    // each quarter column at one size, within the column: 12 points where
    // its widest amount fits
    const float amount_12 = text_size("0", 12, Family::Monospace).y;
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q + 1);
        const float left = x0 + 500 + 90 * static_cast<float>(q);
        std::vector<const LoggedWidget*> cells;
        for (const LoggedWidget& w : h.log().frame) {
            if (w.min.x >= left - 60 && w.max.x <= left + 90 &&
                w.label.find("m \u00B7 ") != std::string::npos) {
                cells.push_back(&w);
            }
        }
        ASSERT_GE(cells.size(), 10u) << "the rows the body shows";
        for (const LoggedWidget* w : cells) {
            EXPECT_NEAR(w->max.y - w->min.y, cells.front()->max.y - cells.front()->min.y, 0.01)
                << w->label;
            EXPECT_GE(w->min.x, left) << w->label;
            EXPECT_FLOAT_EQ(w->max.x, left + 90 - 12) << w->label;
        }
        const bool fits = q == 3;  // "1m · 1.00" only
        EXPECT_EQ(std::abs(cells.front()->max.y - cells.front()->min.y - amount_12) < 0.01, fits);
    }

    // row fills and lines run to the header's right end, under the scroll bar
    const std::optional<ImRect> fill = seen(im(tinted(WARN_TINT, 102)), "/emp_table_");
    ASSERT_TRUE(fill.has_value());
    EXPECT_FLOAT_EQ(fill->Max.x, x0 + 960);
    const std::optional<ImRect> lines = seen(im(SUBTLE), "/emp_table_");
    ASSERT_TRUE(lines.has_value());
    EXPECT_GE(lines->Max.x, x0 + 960);
}

TEST_F(PreviewTest, EditDialogHeaderFollowsItsCornersAndTheBackdropEndsAtFullStrength) {
    SalvboxApp& app = h_.app();
    app.open_edit(0);
    // no input from here on: the frames the dialog asks for are all it gets
    int frames = 0;
    do {
        h_.frame();
        ++frames;
    } while (app.repaint_requested && frames < 100);
    EXPECT_GT(frames, 2) << "the fade asked for frames";
    EXPECT_FALSE(app.repaint_requested) << "and stopped asking";
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const std::optional<ImRect> backdrop = seen(im(tinted(INK, 102)));
    ASSERT_TRUE(backdrop.has_value()) << "the backdrop at 102/255";
    EXPECT_EQ(backdrop->Min.x, 0);
    EXPECT_EQ(backdrop->Min.y, 0);
    EXPECT_EQ(backdrop->Max.x, display.x);
    EXPECT_EQ(backdrop->Max.y, display.y);

    // the header band's fill stays inside the dialog's rounded upper corners
    const ImGuiWindow* dialog = ImGui::FindWindowByName("edit_emp");
    ASSERT_NE(dialog, nullptr);
    const ImRect box = dialog->Rect();
    int in_corners = 0;
    for (const Painted& p : painted()) {
        if (p.col != im(tinted(SUBTLE, 128)) || p.pos.y > box.Min.y + 16) continue;
        for (const float cx : {box.Min.x + 16, box.Max.x - 16}) {
            if (std::abs(p.pos.x - cx) > 16 || (cx < box.GetCenter().x) != (p.pos.x < cx)) {
                continue;  // not in this corner's square
            }
            ++in_corners;
            EXPECT_LE(std::sqrt(ImLengthSqr(p.pos - ImVec2(cx, box.Min.y + 16))), 16.01f)
                << p.pos.x << "," << p.pos.y;
        }
    }
    EXPECT_GT(in_corners, 0);
}

// ---- the keyboard alone -----------------------------------------------------------

// Tab (Shift+Tab when `back`) until the widget labelled `label` holds the
// keyboard focus: false when it does not within `most` presses.
bool tab_to(Harness& h, std::string_view label, bool back = false, int most = 300) {
    for (int i = 0; i < most && h.focused_label() != label; ++i) {
        h.key(ImGuiKey_Tab, back ? ImGuiKeyModFlags_Shift : ImGuiKeyModFlags_None);
    }
    return h.focused_label() == label;
}

// The vertices painted in the focus ring's light band, within `reach` points
// of a widget's rectangle.
int ring_vertices(const LoggedWidget& w, float reach = 6) {
    ImRect near(w.min, w.max);
    near.Expand(reach);
    int n = 0;
    for (const Painted& p : painted()) {
        if (p.col == im(tinted(ACCENT, 38)) && near.Contains(p.pos)) ++n;
    }
    return n;
}

// A user who never takes the mouse: the sample folder chosen, its employees
// in error excluded, the pack and its summary saved, with Tab, Shift+Tab and
// Enter alone, the window as tall as it opens (the page scrolls).
TEST(Keyboard, AFolderIsCheckedAndItsPackSavedWithoutTheMouse) {
    TempDir sample, out;
    ASSERT_TRUE(testing::write_sample_folder(sample.path().string()).has_value());
    Harness h;
    SalvboxApp& app = h.app();
    h.dialogs().next_folder = sample.path().string();
    h.dialogs().next_save = (out.path() / "declaration.salvbox").string();

    // the folder page starts on its button
    h.frame();
    ASSERT_EQ(h.focused_label(), kChoose);
    EXPECT_FALSE(h.ring_shown()) << "no key pressed yet";
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(h.dialogs().folder_calls, 1);
    h.finish_scan();
    h.idle(2);
    ASSERT_EQ(app.step, Step::Preview);
    EXPECT_EQ(h.focused_label(), "Changer de dossier") << "a new page starts at its first widget";

    // the errors-only filter, then each row left in error excluded with its ✕
    const std::size_t errors = app.issues().errors.size();
    ASSERT_GT(errors, 0u);
    ASSERT_TRUE(tab_to(h, std::to_string(app.shown_findings()->error_rows.size()) + " en erreur"));
    h.key(ImGuiKey_Enter);
    ASSERT_TRUE(app.only_errors);
    for (std::size_t n = 0; !app.issues().errors.empty(); ++n) {
        ASSERT_LT(n, errors) << "an exclusion left its error";
        ASSERT_TRUE(tab_to(h, "\u2715"));
        const LoggedWidget* at = h.focused();
        EXPECT_TRUE(at->min.y >= 0 && at->max.y <= 780) << "brought into view";
        const std::size_t before = app.excluded.size();
        h.key(ImGuiKey_Enter);
        EXPECT_EQ(app.excluded.size(), before + 1);
    }
    EXPECT_FALSE(app.only_errors) << "the filter went with the last error";

    ASSERT_TRUE(tab_to(h, kContinue));
    const LoggedWidget* go = h.focused();
    EXPECT_TRUE(go->min.y >= 0 && go->max.y <= 780) << "brought into view";
    EXPECT_TRUE(h.ring_shown());
    h.key(ImGuiKey_Enter);
    ASSERT_EQ(app.step, Step::Export);
    EXPECT_EQ(h.focused_label(), kSave);
    h.key(ImGuiKey_Enter);
    ASSERT_TRUE(app.saved_path.has_value());
    EXPECT_TRUE(fs::exists(out.path() / "declaration.salvbox"));
    EXPECT_EQ(h.dialogs().messages.size(), 1u);

    // the success panel's button takes the focus the save button leaves
    EXPECT_EQ(h.focused_label(), kSummary);
    h.key(ImGuiKey_Space);
    EXPECT_TRUE(fs::exists(out.path() / "declaration.pdf"));
    ASSERT_TRUE(tab_to(h, "\u2190 Retour"));
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(app.step, Step::Preview);
}

// The edit dialog keeps the keyboard while it is open, opened with Enter
// on a row's ✎ and closed with « Annuler » or Escape, and gives the focus
// back to that ✎.
TEST_F(PreviewTest, TheEditDialogIsWalkedAndLeftWithTheKeyboard) {
    SalvboxApp& app = h_.app();
    ASSERT_TRUE(tab_to(h_, "\u270E"));  // the first row's: BENALI
    const float row_y = h_.focused()->min.y;
    h_.key(ImGuiKey_Enter);
    ASSERT_TRUE(app.edit.has_value());
    EXPECT_EQ(app.edit->matricule, "0001");
    EXPECT_EQ(h_.focused_label(), "ex. BENALI") << "the first field, ready for typing";
    h_.type("Z");
    EXPECT_EQ(app.edit->last_name, "Z") << "typing replaces the text Tab selected";

    // Tab goes round the dialog alone, in reading order
    const std::vector<std::string> round = {"ex. MOHAMED",
                                            "JJ/MM/AAAA ou AAAA-MM-JJ",  // birth
                                            "10 ou 12 chiffres",
                                            "JJ/MM/AAAA ou AAAA-MM-JJ",  // entry
                                            "Optionnel",
                                            "ex. CHAUFFEUR, INGENIEUR...",
                                            "Annuler",
                                            "Enregistrer les modifications",
                                            "\u2715",  // the header's close glyph
                                            "ex. BENALI"};
    for (const std::string& next : round) {
        h_.key(ImGuiKey_Tab);
        EXPECT_EQ(h_.focused_label(), next);
    }
    h_.key(ImGuiKey_Tab, ImGuiKeyModFlags_Shift);
    EXPECT_EQ(h_.focused_label(), "\u2715");
    ASSERT_TRUE(tab_to(h_, "Annuler", true));
    h_.key(ImGuiKey_Enter);
    EXPECT_FALSE(app.edit.has_value());
    EXPECT_TRUE(app.fixes.empty()) << "Annuler drops the typing";
    EXPECT_EQ(h_.focused_label(), "\u270E");
    EXPECT_EQ(h_.focused()->min.y, row_y) << "back on the row that opened it";
    EXPECT_TRUE(h_.ring_shown());

    h_.key(ImGuiKey_Enter);
    ASSERT_TRUE(app.edit.has_value());
    h_.type("Y");
    h_.key(ImGuiKey_Escape);
    EXPECT_FALSE(app.edit.has_value());
    EXPECT_TRUE(app.fixes.empty());
    EXPECT_EQ(h_.focused_label(), "\u270E");
    EXPECT_EQ(h_.focused()->min.y, row_y);

    // opened with a click, the dialog waits for a click or Tab: the first
    // Tab goes to its first field
    h_.click("\u270E");
    ASSERT_TRUE(app.edit.has_value());
    EXPECT_EQ(app.edit->last_name, "BENALI") << "no field took the typing";
    h_.type("W");
    EXPECT_EQ(app.edit->last_name, "BENALI");
    h_.key(ImGuiKey_Tab);
    EXPECT_EQ(h_.focused_label(), "ex. BENALI");
    h_.type("W");
    EXPECT_EQ(app.edit->last_name, "W");
    h_.key(ImGuiKey_Escape);
    EXPECT_FALSE(app.edit.has_value());
}

// Enter and Space on the focused widget act exactly as a click on it.
TEST_F(PreviewTest, EnterAndSpaceClickTheFocusedWidget) {
    SalvboxApp& app = h_.app();
    struct Case {
        const char* widget;
        ImGuiKey key;
        std::function<bool(const SalvboxApp&)> done;
    };
    const Case cases[] = {
        {"2023", ImGuiKey_Space, [](const SalvboxApp& a) { return a.year == 2023; }},
        {"2024", ImGuiKey_Enter, [](const SalvboxApp& a) { return a.year == 2024; }},
        {"2 en erreur", ImGuiKey_Space, [](const SalvboxApp& a) { return a.only_errors; }},
        {"NO_CNAS exclus \u2014 cliquer pour inclure", ImGuiKey_Enter,
         [](const SalvboxApp& a) { return a.include_no_cnas; }},
        {kHadjError, ImGuiKey_Enter, [](const SalvboxApp& a) { return a.search == "HADJ AMINA"; }},
        {"\u2715", ImGuiKey_Enter,
         [](const SalvboxApp& a) { return a.excluded == Exclusions{"0002"}; }},
        {"Continuer vers l'export \u2192", ImGuiKey_Space,
         [](const SalvboxApp& a) { return a.step == Step::Export; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        ASSERT_TRUE(tab_to(h_, c.widget));
        EXPECT_FALSE(c.done(app));
        h_.key(c.key);
        EXPECT_TRUE(c.done(app));
    }
}

// A widget that goes leaves the focus to the one taking its place: a toggle
// under its new label, the next row's ✕ once a row left the table.
TEST_F(PreviewTest, TheFocusStaysWhereAWidgetWasReplaced) {
    SalvboxApp& app = h_.app();
    ASSERT_TRUE(tab_to(h_, "2 en erreur"));
    h_.key(ImGuiKey_Enter);
    ASSERT_TRUE(app.only_errors);
    EXPECT_EQ(h_.focused_label(), "2 en erreur \u2014 filtr\u00E9");
    ASSERT_TRUE(tab_to(h_, "\u2715"));  // HADJ's, over 0003's row
    h_.key(ImGuiKey_Enter);
    EXPECT_EQ(app.excluded, Exclusions{"0002"});
    ASSERT_EQ(h_.focused_label(), "\u2715");
    const LoggedWidget* at = h_.focused();
    bool in_row = false;  // 0003 has no names: its row shows the matricule
    for (int i = 0; const LoggedWidget* w = h_.find("0003", i); ++i) {
        in_row = in_row || (w->min.y < at->max.y && w->max.y > at->min.y && w->min.x < at->min.x);
    }
    EXPECT_TRUE(in_row) << "0003's row took HADJ's place, and its ✕ the focus";
    h_.key(ImGuiKey_Enter);
    EXPECT_EQ(app.excluded, (Exclusions{"0002", "0003"}));
}

// The ring shows once the keyboard moves the focus, in the band the text
// fields' focus ring takes, and a click hides it again.
TEST_F(PreviewTest, TheFocusRingShowsAfterTabAndGoesWithAClick) {
    EXPECT_FALSE(h_.ring_shown()) << "the folder was chosen with a click";
    h_.key(ImGuiKey_Tab);
    EXPECT_EQ(h_.focused_label(), "Changer de dossier")
        << "the first Tab shows where the page starts";
    EXPECT_TRUE(h_.ring_shown());
    ASSERT_TRUE(tab_to(h_, "2023"));
    h_.frame();
    ASSERT_TRUE(h_.ring_shown());
    const LoggedWidget year = *h_.focused();
    EXPECT_GT(ring_vertices(year), 0);
    // the band: the button's rectangle grown by 2 points, 3 points wide
    std::optional<ImRect> band;
    for (const Painted& p : painted()) {
        ImRect near(year.min, year.max);
        near.Expand(8);
        if (p.col != im(tinted(ACCENT, 38)) || !near.Contains(p.pos)) continue;
        if (!band) band = ImRect(p.pos, p.pos);
        band->Add(p.pos);
    }
    ASSERT_TRUE(band.has_value());
    EXPECT_NEAR(band->Min.x, year.min.x - 3.5f, 1.01f);
    EXPECT_NEAR(band->Max.y, year.max.y + 3.5f, 1.01f);

    h_.click("Employeur");  // no widget there: the focus stays, unseen
    EXPECT_FALSE(h_.ring_shown());
    EXPECT_EQ(h_.focused_label(), "2023");
    EXPECT_EQ(ring_vertices(year), 0);
    h_.key(ImGuiKey_Tab, ImGuiKeyModFlags_Shift);
    EXPECT_TRUE(h_.ring_shown());
    EXPECT_EQ(h_.focused_label(), "2024");

    // a click on a widget takes the focus there, without the ring
    h_.click("2023");
    EXPECT_EQ(h_.focused_label(), "2023");
    EXPECT_FALSE(h_.ring_shown());
    EXPECT_EQ(ring_vertices(*h_.focused()), 0);
}

// The table lays out only the rows it shows; Tab still reaches every row in
// turn, each brought into view in the body, then the page's buttons, and
// Shift+Tab comes back in at the last row.
TEST(Keyboard, TabWalksEveryRowOfALongTable) {
    constexpr int kRows = 40;
    const ScanResult scan = numbered_employees(kRows);
    Harness h;
    h.deliver(scan);
    ASSERT_TRUE(tab_to(h, kSearchHint));
    // the row a focused widget stands in, read from its name beside it
    const auto row_of = [&h](const LoggedWidget& w) {
        for (int i = 0; i < kRows; ++i) {
            const LoggedWidget* name = h.find("NOM" + std::to_string(1000 + i));
            if (name != nullptr && name->min.y < w.max.y && name->max.y > w.min.y) return i;
        }
        return -1;
    };
    for (int i = 0; i < kRows; ++i) {
        SCOPED_TRACE(i);
        for (const char* action : {"\u270E", "\u2715"}) {
            h.key(ImGuiKey_Tab);
            ASSERT_EQ(h.focused_label(), action);
            const LoggedWidget* at = h.focused();
            EXPECT_EQ(row_of(*at), i);
            const LoggedWidget* header = h.find("N\u00B0 SS");
            ASSERT_NE(header, nullptr);
            EXPECT_GE(at->min.y, header->max.y) << "below the column titles";
            EXPECT_LE(at->max.y, 780 - 40) << "above the footer";
        }
    }
    h.key(ImGuiKey_Tab);
    EXPECT_EQ(h.focused_label(), "Retour");
    ASSERT_TRUE(tab_to(h, kSearchHint));  // round the page: the table back at its top
    h.key(ImGuiKey_Tab);
    EXPECT_EQ(row_of(*h.focused()), 0);

    // the wheel takes the body away from the focused row: Tab goes on from it
    const ImVec2 over = h.focused()->min + ImVec2(-200, 5);
    for (int turn = 0; turn < 2; ++turn) {
        ImGui::GetIO().MousePos = over;
        h.frame();
        ImGui::GetIO().MouseWheel = -1000;
        h.frame();
    }
    h.idle(2);
    const LoggedWidget* first = h.find("NOM1000");  // still drawn, as the focus's row
    ASSERT_TRUE(first != nullptr && h.find("N\u00B0 SS") != nullptr);
    ASSERT_LT(first->max.y, h.find("N\u00B0 SS")->min.y) << "scrolled away above the titles";
    h.key(ImGuiKey_Tab);
    EXPECT_EQ(h.focused_label(), "\u2715");
    EXPECT_EQ(row_of(*h.focused()), 0) << "brought back into view";

    ASSERT_TRUE(tab_to(h, "Retour"));
    h.key(ImGuiKey_Tab, ImGuiKeyModFlags_Shift);
    EXPECT_EQ(h.focused_label(), "\u2715");
    EXPECT_EQ(row_of(*h.focused()), kRows - 1);
}

// ---- the input queue ----------------------------------------------------------

TEST(InputQueue, AFrameTakesOnePressOrReleasePerKeyAndCharactersBeforeKeys) {
    const auto key = [](unsigned k, bool down) { return InputEvent::key(k, down); };
    const auto button = [](unsigned b, bool down) { return InputEvent::button(b, down, {3, 4}); };
    const auto ch = [](char c) { return InputEvent::character(static_cast<unsigned>(c)); };
    constexpr unsigned kBack = 259, kA = 65, kShift = 340, kCtrl = 341;
    constexpr int kCtrlFlag = ImGuiKeyModFlags_Ctrl;
    using Frames = std::vector<std::vector<InputEvent>>;
    struct Case {
        const char* name;
        std::vector<InputEvent> events;
        Frames frames;
    };
    const Case cases[] = {
        {"a tap within one poll",
         {key(kBack, true), key(kBack, false)},
         {{key(kBack, true)}, {key(kBack, false)}}},
        {"two taps",
         {key(kBack, true), key(kBack, false), key(kBack, true), key(kBack, false)},
         {{key(kBack, true)}, {key(kBack, false)}, {key(kBack, true)}, {key(kBack, false)}}},
        {"different keys share a frame",
         {key(kShift, true), key(kA, true), key(kA, false), key(kShift, false)},
         {{key(kShift, true), key(kA, true)}, {key(kA, false), key(kShift, false)}}},
        {"a letter: its character waits for the frame after its key",
         {key(kA, true), ch('a'), key(kA, false), key(kA, true), ch('a'), key(kA, false)},
         {{key(kA, true)}, {ch('a'), key(kA, false)}, {key(kA, true)}, {ch('a'), key(kA, false)}}},
        {"characters go with the keys that follow them",
         {ch('x'), ch('y'), key(kBack, true), ch('z')},
         {{ch('x'), ch('y'), key(kBack, true)}, {ch('z')}}},
        {"a release lets characters through",
         {key(kA, false), ch('b')},
         {{key(kA, false), ch('b')}}},
        {"a double click",
         {button(0, true), button(0, false), button(0, true), button(0, false)},
         {{button(0, true)}, {button(0, false)}, {button(0, true)}, {button(0, false)}}},
        {"a click, then typing into what it focused",
         {button(0, true), button(1, true), ch('q'), button(0, false)},
         {{button(0, true), button(1, true)}, {ch('q'), button(0, false)}}},
        {"a key pressed, then a modifier: the key goes alone",
         {key(kA, true), InputEvent::key(kCtrl, true, kCtrlFlag), key(kA, false)},
         {{key(kA, true)}, {InputEvent::key(kCtrl, true, kCtrlFlag)}, {key(kA, false)}}},
        {"Ctrl+A within one poll",
         {InputEvent::key(kCtrl, true, kCtrlFlag), InputEvent::key(kA, true, kCtrlFlag),
          InputEvent::key(kA, false, kCtrlFlag), key(kCtrl, false)},
         {{InputEvent::key(kCtrl, true, kCtrlFlag), InputEvent::key(kA, true, kCtrlFlag)},
          {InputEvent::key(kA, false, kCtrlFlag), key(kCtrl, false)}}},
        {"keys and buttons of the same number are not the same",
         {key(0, true), button(0, true)},
         {{key(0, true), button(0, true)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputQueue queue;
        for (const InputEvent& e : c.events) queue.push(e);
        Frames frames;
        while (!queue.empty() && frames.size() <= c.events.size()) frames.push_back(queue.next_frame());
        EXPECT_EQ(frames, c.frames);
        EXPECT_TRUE(queue.next_frame().empty());
    }
}

TEST(InputQueue, FedButtonsStayDownAndTheirPointerIsKept) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    InputQueue queue;
    queue.push(InputEvent::button(0, true, {10, 20}));
    queue.push(InputEvent::key(259, true));
    queue.push(InputEvent::button(0, false, {30, 40}));
    EXPECT_TRUE(queue.feed(io));
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_TRUE(io.KeysDown[259]);
    EXPECT_EQ(io.MousePos.x, 10);
    io.MouseDown[0] = false;  // what the platform layer writes at each frame
    io.MousePos = ImVec2(0, 0);
    EXPECT_TRUE(queue.feed(io));
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_EQ(io.MousePos.y, 40);
    io.MouseDown[0] = true;
    EXPECT_FALSE(queue.feed(io));
    EXPECT_FALSE(io.MouseDown[0]) << "the queue's state, not the platform's";
    EXPECT_TRUE(io.KeysDown[259]);
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace salvane
