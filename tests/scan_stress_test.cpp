// The window's folder step driven headless through many scans back to back,
// with the real scan worker: folders whose tables another program holds
// (Windows), a damaged one and ordinary ones in turn. Each scan ends with its
// result or its banner, and the program stays standing: a scan that fails at
// once ends its worker while the window lets go of its channel, which is
// where an ending scan once brought the program down.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hold_file.hpp"
#include "platform/files.hpp"
#include "sample_folder.hpp"
#include "temp_dir.hpp"
#include "ui_harness.hpp"

namespace salvane {
namespace {

namespace fs = std::filesystem;
using testing::Harness;

constexpr int kScans = 200;

// One folder the scans visit: its path, and either the banner its scan ends
// with or the employees it reads.
struct Visit {
    std::string name;
    std::string folder;
    std::string banner;          // empty: the scan succeeds
    std::size_t employees = 0;
    std::shared_ptr<void> held;  // the hold on one of its files, if any
};

std::string in_use(const std::string& table) {
    return "Lecture impossible : " + table +
           " ne peut pas \u00EAtre ouvert \u2014 le fichier est utilis\u00E9 par un autre "
           "programme. Fermez PCPAIE puis r\u00E9essayez.";
}

TEST(ScanStress, ScansBackToBackEachEndWithTheirResultOrTheirBanner) {
    testing::TempDir root;
    std::vector<Visit> visits;
    const auto sample = [&](const std::string& name, unsigned employees) {
        const std::string folder = root.file(name);
        testing::SampleOptions options;
        options.employees = employees;
        EXPECT_TRUE(testing::write_sample_folder(folder, options).has_value());
        return folder;
    };
    visits.push_back({"ordinary", sample("ordinary", 45), "", 45, nullptr});
    visits.push_back({"small", sample("small", 3), "", 3, nullptr});
    {
        const std::string folder = sample("damaged", 5);
        fs::resize_file(fs::path(root.at("damaged")) / "PAIES.DTA", 20);
        visits.push_back({"damaged", folder,
                          "Lecture impossible : PAIES.DTA est tronqu\u00E9 \u2014 le fichier "
                          "s'arr\u00EAte avant la fin de son en-t\u00EAte. Si PCPAIE est ouvert, il "
                          "est peut-\u00EAtre en train de l'\u00E9crire : fermez PCPAIE puis "
                          "r\u00E9essayez.",
                          0, nullptr});
    }
    // Only Windows has holds; elsewhere these folders are left out.
    for (const char* table : {"PAIES.DTA", "PERS0.DTA", "PAIES.DBT"}) {
        const std::string name = std::string("held ") + table;
        const std::string folder = sample(name, 5);
        if (auto held = testing::hold_file(platform::join_path(folder, table)))
            visits.push_back({name, folder, in_use(table), 0, std::move(held)});
    }
    // The held folders most often: their scans end at once.
    std::vector<const Visit*> order;
    for (const Visit& v : visits) order.push_back(&v);
    for (const Visit& v : visits)
        if (v.held) order.insert(order.end(), 2, &v);

    // With a folder already loaded, the banner names the folder that failed
    // and the one the pages still show.
    const auto banner_after = [](const Visit& v, const std::optional<std::string>& loaded) {
        if (!loaded) return v.banner;
        const std::string prefix = "Lecture impossible : ";
        return "Lecture impossible de \u00AB\u00A0" + v.folder + "\u00A0\u00BB : " +
               v.banner.substr(prefix.size()) +
               " Les donn\u00E9es affich\u00E9es restent celles de \u00AB\u00A0" + *loaded +
               "\u00A0\u00BB.";
    };
    std::optional<std::string> loaded;

    Harness h;
    SalvboxApp& app = h.app();
    for (int scan = 0; scan < kScans; ++scan) {
        const Visit& v = *order[static_cast<std::size_t>(scan) % order.size()];
        SCOPED_TRACE(::testing::Message() << "scan " << scan << ", " << v.name);
        h.dialogs().next_folder = v.folder;
        h.click(testing::kChoose);
        h.finish_scan();
        if (v.banner.empty()) {
            ASSERT_EQ(app.step, Step::Preview) << app.error.value_or("");
            ASSERT_TRUE(app.scan.has_value());
            EXPECT_EQ(app.scan->employees.size(), v.employees);
            h.click("Changer de dossier");
            ASSERT_EQ(app.step, Step::Folder);
            loaded = v.folder;
        } else {
            const std::string banner = banner_after(v, loaded);
            ASSERT_EQ(app.error, banner);
            ASSERT_TRUE(h.shows(banner));
            ASSERT_EQ(app.step, Step::Folder);
        }
    }
    EXPECT_EQ(h.dialogs().folder_calls, kScans);
}

}  // namespace
}  // namespace salvane
