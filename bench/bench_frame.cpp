// The cost of one frame of the window, headless: a toolkit context with its
// font atlas built and no GL, the real update() between NewFrame and Render.
// Three companies: the sample folder (45 employees), and generated folders of
// 10 000 and 30 000 employees where half the employees have a finding: 5 000
// (500 errors) and 15 000 (1 500 errors). Each is scanned once, then measured
// on the preview page, the display tall enough to show the whole page:
//   BM_PreviewFrame    a frame of the settled preview, no search;
//   BM_SearchFrame     a frame of the preview with a search typed in the table;
//   BM_SearchKeyFrame  the frame after a key changed the search, which works
//                      out the table's rows again;
//   BM_EmployerKeyFrame  the frame after a key changed the employer's number,
//                      which works out the findings again;
//   BM_ArabicPreviewFrame  BM_PreviewFrame with every other employee named in
//                      Arabic, whose names are drawn joined and right to left.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "system/channel.hpp"
#include "dbf_writer.hpp"
#include "kit/fonts.hpp"
#include "pcpaie.hpp"
#include "screens/salvbox_app.hpp"
#include "sample_folder.hpp"
#include "validate.hpp"

namespace {

namespace fs = std::filesystem;
using salvane::testing::FieldSpec;

constexpr const char* kLastNames[] = {"AÏT AHMED", "BENAÏSSA", "BOUCHÈNE", "CHÉRIF",   "LAÏDI",
                                      "HADJ-SAÏD", "MÉBARKI",  "FÉRAOUN",  "AMROUCHE", "OUALI",
                                      "ZERROUKI",  "KACI",     "SAÂDI",    "DJEBBAR",  "RAHMANI"};
constexpr const char* kFirstNames[] = {"Mohamed", "Saïd",  "Fatiha", "Rachida", "Karim",
                                       "Nadia",   "Amar",  "Lounès", "Idir",    "Yasmine",
                                       "Hélène",  "Farès", "Kahina", "Aksel",   "Brahim"};

std::string padded(unsigned value, std::size_t width) {
    std::string s = std::to_string(value);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

// A company of `employees` paid every month of 2025 at 35 000 DA. Every NAS
// carries its key and the birth year as prefix, so only the planted problems
// make findings: one employee in twenty has the birth date "15/04/85" (an
// error), nine in twenty have no NAS (a warning and the table's NAS editor).
std::expected<void, std::string> write_company(const std::string& dir, unsigned employees) {
    const std::vector<FieldSpec> pers = {{"MATRICULE", 'C', 6},   {"NOM", 'C', 30},
                                         {"PRENOM", 'C', 30},     {"N_SECU_SLE", 'C', 20},
                                         {"NAISS_DATE", 'C', 10}, {"DTE_ENTREE", 'C', 8},
                                         {"NO_CNAS", 'L', 1},     {"FONCTION", 'C', 30}};
    auto table = salvane::testing::DbfWriter::create(dir + "/PERS0.DTA", pers);
    if (!table) return std::unexpected(table.error());
    for (unsigned i = 0; i < employees; ++i) {
        const std::string base = "85" + padded(1 + i % 9999, 4) + padded(1 + i / 9999, 4);
        const auto key = salvane::compute_cnas_key(base);
        if (!key) return std::unexpected("no key for " + base);
        const bool no_nas = i % 2 == 1 && i % 20 != 3;
        const std::string nas = no_nas ? "" : base + padded(*key, 2);
        const std::string birth = i % 20 == 3 ? "15/04/85" : "19850415";
        table->add({padded(100000 + i, 6), salvane::testing::to_cp1252(kLastNames[i % 15]),
                    salvane::testing::to_cp1252(kFirstNames[(i / 15) % 15]), nas, birth, "20100101",
                    "F", "Ouvrier"});
    }
    if (auto done = table->finish(); !done) return done;

    const std::vector<FieldSpec> slips = {
        {"MOIS", 'C', 8}, {"MATRICULE", 'C', 6}, {"MONTANTS", 'M', 10}};
    auto paies = salvane::testing::DbfWriter::create(dir + "/PAIES.DTA", slips);
    if (!paies) return std::unexpected(paies.error());
    for (unsigned month = 1; month <= 12; ++month) {
        for (unsigned i = 0; i < employees; ++i) {
            paies->add({padded(month, 2) + "2025", padded(100000 + i, 6), "R500 35000"});
        }
    }
    if (auto done = paies->finish(); !done) return done;

    const std::vector<FieldSpec> dossier = {
        {"DOSS_NOM", 'C', 30}, {"DOSS_RUE", 'C', 30}, {"DOSS_NSECU", 'C', 20}};
    return salvane::testing::write_table(dir + "/DOSSIER.DTA", dossier,
                                         {{{"SARL ATLAS", "12 rue Didouche", "1612345678"}}});
}

// The scan of each company, made once.
std::map<unsigned, salvane::ScanResult> g_scans;

const salvane::ScanResult& company(unsigned employees) {
    if (auto it = g_scans.find(employees); it != g_scans.end()) return it->second;
    const fs::path dir =
        fs::temp_directory_path() /
        ("salvane-bench-frame-" + std::to_string(::getpid()) + "-" + std::to_string(employees));
    fs::create_directories(dir);
    const auto written = employees == 45 ? salvane::testing::write_sample_folder(dir.string())
                                         : write_company(dir.string(), employees);
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        std::exit(1);
    }
    auto scanned = salvane::scan_pcpaie_folder(dir.string(), {});
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (!scanned) {
        std::fprintf(stderr, "%s\n", scanned.error().c_str());
        std::exit(1);
    }
    return g_scans.emplace(employees, std::move(*scanned)).first->second;
}

constexpr const char* kArabicLastNames[] = {
    "\u0628\u0646 \u0639\u0644\u064A", "\u0645\u0646\u0635\u0648\u0631\u064A",
    "\u0628\u0648\u0632\u064A\u062F", "\u0633\u0639\u062F\u064A",
    "\u0642\u0627\u0633\u0645\u064A", "\u0644\u0639\u0631\u0628\u064A",
    "\u062D\u062F\u0627\u062F", "\u0634\u0631\u064A\u0641"};
constexpr const char* kArabicFirstNames[] = {
    "\u0645\u062D\u0645\u062F", "\u0641\u0627\u0637\u0645\u0629",
    "\u0643\u0631\u064A\u0645", "\u0646\u0627\u062F\u064A\u0629",
    "\u0639\u0628\u062F \u0627\u0644\u0644\u0647", "\u064A\u0627\u0633\u0645\u064A\u0646\u0629",
    "\u0633\u0639\u064A\u062F"};

// The company with every other employee named in Arabic.
const salvane::ScanResult& arabic_company(unsigned employees) {
    static std::map<unsigned, salvane::ScanResult> scans;
    if (auto it = scans.find(employees); it != scans.end()) return it->second;
    salvane::ScanResult scan = company(employees);
    for (std::size_t i = 0; i < scan.employees.size(); i += 2) {
        scan.employees[i].last_name = kArabicLastNames[(i / 2) % 8];
        scan.employees[i].first_name = kArabicFirstNames[(i / 2) % 7];
    }
    return scans.emplace(employees, std::move(scan)).first->second;
}

class NoDialogs final : public salvane::Dialogs {
public:
    std::optional<std::string> pick_folder(const std::string&) override { return std::nullopt; }
    std::optional<std::string> save_file(const salvane::SaveRequest&) override {
        return std::nullopt;
    }
    void message_box(const std::string&, const std::string&) override {}
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
};

// A toolkit context without a window and the application on the preview of a company.
class Window {
public:
    explicit Window(const salvane::ScanResult& scan) {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1100, 2400);
        io.DeltaTime = 1.0f / 60;
        salvane::install_fonts(io, 1.0f);
        salvane::apply_theme(ImGui::GetStyle());
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        app_ = std::make_unique<salvane::SalvboxApp>(std::make_unique<NoDialogs>());
        auto [tx, rx] = salvane::ScanChannel::make();
        app_->scan_rx.emplace(std::move(rx));
        tx.send(salvane::ScanMsg{salvane::ScanMsg::Done{scan}});
        for (int i = 0; i < 30; ++i) frame();  // the page slides in and settles
    }
    ~Window() {
        app_.reset();
        ImGui::DestroyContext(context_);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    salvane::SalvboxApp& app() { return *app_; }
    void frame() {
        if (salvane::fonts_lack_drawn_glyphs()) {  // as the window does between frames
            ImGuiIO& io = ImGui::GetIO();
            salvane::install_fonts(io, 1.0f);
            unsigned char* pixels = nullptr;
            int w = 0, h = 0;
            io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        }
        ImGui::NewFrame();
        app_->update();
        ImGui::Render();
    }

private:
    ImGuiContext* context_ = nullptr;
    std::unique_ptr<salvane::SalvboxApp> app_;
};

void BM_PreviewFrame(benchmark::State& state) {
    Window window(company(static_cast<unsigned>(state.range(0))));
    if (window.app().step != salvane::Step::Preview) state.SkipWithError("not on the preview");
    for (auto _ : state) window.frame();
    const salvane::Findings found = window.app().issues();
    state.counters["errors"] = static_cast<double>(found.errors.size());
    state.counters["warnings"] = static_cast<double>(found.warnings.size());
}

void BM_ArabicPreviewFrame(benchmark::State& state) {
    Window window(arabic_company(static_cast<unsigned>(state.range(0))));
    if (window.app().step != salvane::Step::Preview) state.SkipWithError("not on the preview");
    for (auto _ : state) window.frame();
}

void BM_SearchFrame(benchmark::State& state) {
    Window window(company(static_cast<unsigned>(state.range(0))));
    window.app().search = "ka";
    window.frame();
    window.frame();
    for (auto _ : state) window.frame();
}

void BM_SearchKeyFrame(benchmark::State& state) {
    Window window(company(static_cast<unsigned>(state.range(0))));
    const std::string searches[] = {"ka", "kar"};
    window.app().search = searches[1];
    window.frame();
    std::size_t n = 0;
    for (auto _ : state) {
        window.app().search = searches[n++ % 2];
        window.frame();
    }
}

void BM_EmployerKeyFrame(benchmark::State& state) {
    Window window(company(static_cast<unsigned>(state.range(0))));
    const std::string numbers[] = {"123456789", "1234567895"};
    window.app().employer_number = numbers[1];
    window.frame();
    std::size_t n = 0;
    for (auto _ : state) {
        window.app().employer_number = numbers[n++ % 2];
        window.frame();
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("employees")->Arg(45)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PreviewFrame)->Apply(sizes);
BENCHMARK(BM_SearchFrame)->Apply(sizes);
BENCHMARK(BM_SearchKeyFrame)->Apply(sizes);
BENCHMARK(BM_EmployerKeyFrame)->Apply(sizes);
BENCHMARK(BM_ArabicPreviewFrame)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
