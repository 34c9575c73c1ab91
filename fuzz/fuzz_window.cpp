// Fuzz target: the window's real SalvboxApp::update() driven headless, as
// tests/ui_test.cpp's harness does (a toolkit context with no window and no
// GL, the fonts installed and the atlas built, NewFrame, update, Render),
// with the input read as events (window_input.hpp): the pointer, clicks on
// the labelled widgets of the last frame, keys with modifiers, typed text,
// the clipboard, resizes down to the smallest window, the focus and frames.
// Keys, buttons and characters reach the toolkit through the window's own
// input queue. The dialogs answer from the input: folders written once at
// start-up (the sample folder, names in Arabic, UTF-16 and broken UTF-8,
// failing folders, the scan target's seeds), paths under this process's own
// temporary folder.
//
// After every frame: the toolkit's stacks are balanced (its IM_ASSERT stops
// the run too, see salvane_fuzz_imconfig.h), every text drawn and every text
// handed to a dialog is UTF-8, no vertex lies at a non-finite position, and
// the wizard's state holds together. Each input ends with the reading over,
// the state and the toolkit's context destroyed, so that LeakSanitizer sees
// what they leave.
//
// The reading runs on the window's worker thread and its messages go through
// the real channel and drain; for the same input to give the same frames, the
// scanner lets through only as many messages per frame as the input says and
// the frame waits for them (on the event, bounded). Each folder is read for
// real once per process; later readings replay its reports and result.
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dbf_writer.hpp"
#include "kit/fonts.hpp"
#include "fuzz_support.hpp"
#include "system/input_queue.hpp"
#include "screens/salvbox_app.hpp"
#include "sample_folder.hpp"
#include "text.hpp"
#include "kit/widget_log.hpp"
#include "window_input.hpp"

#ifndef SALVANE_FUZZ_SCAN_CORPUS
#error "SALVANE_FUZZ_SCAN_CORPUS (fuzz/corpus/scan) is set by the build"
#endif

namespace salvane::fuzz {
namespace {

namespace fs = std::filesystem;
using namespace window;

static_assert(int{kKeyCount} == ImGuiKey_COUNT && int{kEnter} == ImGuiKey_Enter &&
              int{kZ} == ImGuiKey_Z);

// Frames one input may draw; the events after them are left unread.
constexpr int kMaxFrames = 300;
// How long a frame waits for the reading to reach the point the input asked
// for, or to end: far beyond any reading of these folders.
constexpr auto kScanWait = std::chrono::seconds(5);

// ---- the input -----------------------------------------------------------------

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool valid_utf8(std::string_view s) { return repair_utf8(s) == s; }

// With SALVANE_FUZZ_WINDOW_TRACE set, each event is told on stderr with the
// state it left: to see what an input does (build/fuzz/fuzz_window FILE).
bool tracing() {
    static const bool on = std::getenv("SALVANE_FUZZ_WINDOW_TRACE") != nullptr;
    return on;
}

// ---- the folders -----------------------------------------------------------------

// Employees whose names come in every form a folder may hold them: Arabic
// in UTF-8 (with its byte-order mark) and UTF-16, decomposed accents, emoji,
// a NUL and bytes that are not UTF-8; NAS the table asks to type again;
// one NO_CNAS employee; slips over two years.
void write_names_folder(const fs::path& dir) {
    const auto utf8 = [](std::string_view s) { return "\xEF\xBB\xBF" + std::string(s); };
    const auto utf16le = [](std::u16string_view s) {
        std::string bytes = "\xFF\xFE";
        for (const char16_t c : s) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    };
    using testing::FieldSpec;
    const std::vector<FieldSpec> pers = {{"MATRICULE", 'C', 10}, {"NOM", 'C', 30},
                                         {"PRENOM", 'C', 24},    {"N_SECU_SLE", 'C', 24},
                                         {"NAISS_DATE", 'C', 12}, {"FONCTION", 'C', 60},
                                         {"NO_CNAS", 'L', 1}};
    const auto table = testing::write_table(
        (dir / "PERS0.DTA").string(), pers,
        {{{"0001", utf8("\u0645\u062D\u0645\u062F"), utf16le(u"\u0639\u0644\u064A   "),
           "850123456738", "19850415", utf8("\u0645\u0647\u0646\u062F\u0633 \u0644\u0627"), "F"}},
         {{"0002", utf8("HE\u0301LE\u0300NE"), utf8("Sa\u00EFd \U0001F600"), "12345",
           "19900101", utf8("Technicien \u202Bde\u202C maintenance"), "F"}},
         {{"0003", std::string("NUL\0BYTE", 8), "\xC3(\xFF\xFE", "", "31/02/1990", "\x80", "T"}},
         {{"0004", "KACI", "Lyes", "851234567812", "", "Magasinier", "F"}}});
    const std::vector<FieldSpec> slips = {{"MOIS", 'C', 12}, {"MATRICULE", 'C', 10},
                                          {"MONTANTS", 'M', 10}};
    const auto paies = testing::write_table(
        (dir / "PAIES.DTA").string(), slips,
        {{{"012024", "0001", "R500 9"}},
         {{"022025", "0001", "R500 1200.50"}},
         {{"012025", "0002", "R500 9"}},
         {{"032025", "0003", "R500 -4"}},
         {{"042025", "0004", "R500 99999999"}},
         {{"052025", "0005", "R500 7"}}});
    if (!table || !paies) {
        std::fprintf(stderr, "cannot write the names folder in %s\n", dir.c_str());
        std::abort();
    }
}

// The folders the folder dialog offers, in the order of FolderAnswer, then
// the scan target's seed folders.
std::vector<std::string> write_folders(const fs::path& root) {
    std::vector<std::string> folders;
    const auto sample = [](const fs::path& dir, const testing::SampleOptions& options) {
        if (auto written = testing::write_sample_folder(dir.string(), options); !written) {
            std::fprintf(stderr, "sample folder: %s\n", written.error().c_str());
            std::abort();
        }
    };
    const fs::path base = root / "dossiers";
    sample(base / "exemple-pcpaie", {});  // what `salvane-cli sample` writes
    folders.push_back((base / "exemple-pcpaie").string());
    const fs::path names = base / "\u0645\u0644\u0641 \u0627\u0644\u0623\u062C\u0648\u0631";
    make_folder(names);
    write_names_folder(names);
    folders.push_back(names.string());
    make_folder(base / "vide");
    folders.push_back((base / "vide").string());
    folders.push_back((base / "absent").string());
    write_file(base / "fichier", "PERS0.DTA");
    folders.push_back((base / "fichier").string());
    const fs::path bad = base / "paie-\xFF\xFE-\xC3";
    sample(bad, {.employees = 3, .years = 1, .seed = 7});
    folders.push_back(bad.string());
    const fs::path damaged = base / "endommage";
    sample(damaged, {.employees = 3, .years = 1, .seed = 7});
    fs::resize_file(damaged / "PERS0.DTA", 20);
    folders.push_back(damaged.string());

    std::error_code ec;
    std::vector<fs::path> seeds;
    for (const auto& entry : fs::directory_iterator(SALVANE_FUZZ_SCAN_CORPUS, ec))
        if (entry.is_regular_file()) seeds.push_back(entry.path());
    if (ec || seeds.empty()) {
        std::fprintf(stderr, "fuzz_window: no scan seeds under %s: %s\n",
                     SALVANE_FUZZ_SCAN_CORPUS, ec.message().c_str());
    }
    std::sort(seeds.begin(), seeds.end());
    for (const fs::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        const fs::path dir = base / "corpus" / seed.filename();
        make_folder(dir);
        write_scan_folder(dir, bytes);
        folders.push_back(dir.string());
    }
    return folders;
}

// ---- the reading -------------------------------------------------------------------

// What a folder gave when read for real: its reports and its result.
struct Reading {
    std::vector<ScanProgress> reports;
    std::expected<ScanResult, std::string> result;
};

class Readings {
public:
    const Reading& of(const std::string& folder) {
        std::lock_guard lock(mutex_);
        auto it = readings_.find(folder);
        if (it == readings_.end()) {
            std::vector<ScanProgress> reports;
            auto result = scan_folder_fr(
                folder, [&reports](const ScanProgress& p) { reports.push_back(p); });
            it = readings_.emplace(folder, Reading{std::move(reports), std::move(result)}).first;
        }
        return it->second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, Reading> readings_;
};

// How far the worker may go: before each message it asks for a pass, and
// the frame says how many passes it grants, then waits until the worker has
// used them (its messages sent) or has ended.
class ScanPace {
public:
    // ---- the worker's side
    void enter() {
        std::lock_guard lock(mutex_);
        ++entered_;
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return unlimited_ || passed_ < allowed_; });
        ++passed_;
    }
    void sent() {
        std::lock_guard lock(mutex_);
        ++done_;
        changed_.notify_all();
    }
    // The pass before the final message, which scan_worker sends once the
    // scanner returns; the thread ends right after.
    void final_pass() {
        pass();
        std::lock_guard lock(mutex_);
        ++done_;
        ++finals_;
        changed_.notify_all();
    }

    // ---- the frame's side
    // A worker was started this frame.
    void started() {
        std::lock_guard lock(mutex_);
        ++started_;
    }
    // Lets `budget` more messages through (kAllMessages: every one, until the
    // worker ends) and waits until they are sent.
    void let_through(int budget) {
        std::unique_lock lock(mutex_);
        if (started_ == ended_) return;
        if (budget == kAllMessages) {
            unlimited_ = true;
        } else {
            allowed_ += budget;
        }
        changed_.notify_all();
        const auto deadline = std::chrono::steady_clock::now() + kScanWait;
        for (;;) {
            if (entered_ == started_ && scan_workers_running() == 0) {
                ended_ = started_;
                unlimited_ = false;
                allowed_ = passed_;
                finals_seen_ = finals_;
                return;
            }
            if (!unlimited_ && entered_ == started_ && done_ == allowed_ && finals_ == finals_seen_)
                return;  // the worker waits for its next pass
            SALVANE_FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
            // the worker's end is seen through its counter, not a signal
            changed_.wait_for(lock, std::chrono::milliseconds(1));
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    long started_ = 0, entered_ = 0, ended_ = 0;
    long allowed_ = 0, passed_ = 0, done_ = 0;
    long finals_ = 0, finals_seen_ = 0;
    bool unlimited_ = false;
};

ScanFunction paced_scanner(std::shared_ptr<ScanPace> pace, Readings& readings) {
    return [pace = std::move(pace), &readings](std::string folder, const ProgressSink& sink)
               -> std::expected<ScanResult, std::string> {
        pace->enter();
        const Reading& reading = readings.of(folder);
        for (const ScanProgress& p : reading.reports) {
            pace->pass();
            sink(p);
            pace->sent();
        }
        pace->final_pass();
        return reading.result;
    };
}

// ---- the dialogs -------------------------------------------------------------------

class InputDialogs final : public Dialogs {
public:
    InputDialogs(Reader& in, const std::vector<std::string>& folders, fs::path saves)
        : in_(in), folders_(folders), saves_(std::move(saves)) {}

    // Whether the folder dialog gave a folder since the last call.
    bool take_folder_given() { return std::exchange(folder_given_, false); }

    std::optional<std::string> pick_folder(const std::string& title) override {
        SALVANE_FUZZ_CHECK(valid_utf8(title));
        const std::size_t i = in_.u8() % (folders_.size() + 1);
        if (tracing()) std::fprintf(stderr, "  folder dialog: %s\n", i == 0 ? "cancelled" : folders_[i - 1].c_str());
        if (i == 0) return std::nullopt;
        folder_given_ = true;
        return folders_[i - 1];
    }
    std::optional<std::string> save_file(const SaveRequest& request) override {
        for (const std::string* s : {&request.title, &request.proposed_name,
                                     &request.filter_name, &request.filter_extension})
            SALVANE_FUZZ_CHECK(valid_utf8(*s));
        SALVANE_FUZZ_CHECK(!request.proposed_name.empty());
        const auto answer = static_cast<SaveAnswer>(in_.u8() % static_cast<unsigned>(SaveAnswer::Count));
        if (tracing()) std::fprintf(stderr, "  save dialog: answer %d\n", static_cast<int>(answer));
        switch (answer) {
            case SaveAnswer::Cancel: return std::nullopt;
            case SaveAnswer::Proposed: return in_saves(request.proposed_name);
            case SaveAnswer::NoExtension: return in_saves("pack");
            case SaveAnswer::OtherExtension: return in_saves("pack.txt");
            case SaveAnswer::OnlyExtension: return in_saves(".salvbox");
            case SaveAnswer::Existing: return in_saves("existant.salvbox");
            case SaveAnswer::Folder: return in_saves("dossier.salvbox");
            case SaveAnswer::MissingFolder: return in_saves("absent/pack.salvbox");
            case SaveAnswer::Arabic: return in_saves("\u062D\u0632\u0645\u0629.salvbox");
            case SaveAnswer::NotUtf8: return in_saves("pack-\xFF\xC3(");
            case SaveAnswer::Count: break;
        }
        return std::nullopt;
    }
    void message_box(const std::string& caption, const std::string& text) override {
        SALVANE_FUZZ_CHECK(valid_utf8(caption) && valid_utf8(text));
        if (tracing()) std::fprintf(stderr, "  message: %s\n", text.c_str());
    }
    bool ask_yes_no(const std::string& caption, const std::string& question) override {
        SALVANE_FUZZ_CHECK(valid_utf8(caption) && valid_utf8(question));
        const bool yes = (in_.u8() & 1) != 0;
        if (tracing()) std::fprintf(stderr, "  question: %s %s\n", question.c_str(), yes ? "oui" : "non");
        return yes;
    }

private:
    // A proposed name is a name, never a path: anything else would write
    // outside the folder of saves.
    std::string in_saves(std::string_view name) const {
        SALVANE_FUZZ_CHECK(name.find('/') == std::string_view::npos || name.starts_with("absent/"));
        return (saves_ / name).string();
    }

    Reader& in_;
    const std::vector<std::string>& folders_;
    fs::path saves_;
    bool folder_given_ = false;
};

// ---- what lasts from one input to the next -------------------------------------------

struct Process {
    ScratchFolder scratch;
    std::vector<std::string> folders;
    Readings readings;
    // The atlas every input's context draws with, baked once (and again when
    // texts bring characters it lacks, as the window does).
    ImFontAtlas atlas;

    Process() {
        folders = write_folders(scratch.root());
        ImGuiContext* context = ImGui::CreateContext(&atlas);
        install_fonts(ImGui::GetIO(), 1.0f);
        build_atlas();
        ImGui::DestroyContext(context);
    }
    void build_atlas() {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
        SALVANE_FUZZ_CHECK(pixels != nullptr);
    }
};

Process& process() {
    static Process p;
    return p;
}

// ---- the checks after each frame -------------------------------------------------------

void check_toolkit_balanced() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    SALVANE_FUZZ_CHECK(!g.WithinFrameScope && g.CurrentWindow == nullptr);
    SALVANE_FUZZ_CHECK(g.CurrentWindowStack.Size == 0);
    SALVANE_FUZZ_CHECK(g.ColorStack.Size == 0);
    SALVANE_FUZZ_CHECK(g.StyleVarStack.Size == 0);
    SALVANE_FUZZ_CHECK(g.FontStack.Size == 0);
    SALVANE_FUZZ_CHECK(g.GroupStack.Size == 0);
    SALVANE_FUZZ_CHECK(g.BeginPopupStack.Size == 0);
    SALVANE_FUZZ_CHECK(g.FocusScopeStack.Size == 0);
    SALVANE_FUZZ_CHECK(g.DisabledStackSize == 0);
    // the bottom entry the frame starts with; tab stops are item flags
    SALVANE_FUZZ_CHECK(g.ItemFlagsStack.Size == 1);
    SALVANE_FUZZ_CHECK(g.CurrentTable == nullptr);
    for (const ImGuiWindow* w : g.Windows) {
        if (!w->Active) continue;
        SALVANE_FUZZ_CHECK(w->IDStack.Size == 1);
        SALVANE_FUZZ_CHECK(w->DC.ItemWidthStack.Size == 0);
        SALVANE_FUZZ_CHECK(w->DC.TextWrapPosStack.Size == 0);
        // Begin leaves the window's own clip rectangle and texture
        SALVANE_FUZZ_CHECK(w->DrawList->_ClipRectStack.Size == 1);
        SALVANE_FUZZ_CHECK(w->DrawList->_TextureIdStack.Size == 1);
        SALVANE_FUZZ_CHECK(w->DrawList->_Splitter._Count <= 1);
    }
}

void check_draw_data() {
    const ImDrawData* data = ImGui::GetDrawData();
    SALVANE_FUZZ_CHECK(data != nullptr && data->Valid);
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawVert& v : list->VtxBuffer)
            SALVANE_FUZZ_CHECK(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
        for (const ImDrawIdx i : list->IdxBuffer)
            SALVANE_FUZZ_CHECK(static_cast<int>(i) < list->VtxBuffer.Size);
    }
}

void check_state(const SalvboxApp& app, const WidgetLog& log) {
    for (const LoggedWidget& w : log.frame) {
        SALVANE_FUZZ_CHECK(valid_utf8(w.shown));
        SALVANE_FUZZ_CHECK(std::isfinite(w.min.x) && std::isfinite(w.min.y) &&
                           std::isfinite(w.max.x) && std::isfinite(w.max.y));
    }
    // Past the folder step there is always a reading to show.
    SALVANE_FUZZ_CHECK(app.step == Step::Folder || app.scan.has_value());
    if (app.edit) {
        SALVANE_FUZZ_CHECK(app.scan.has_value());
        SALVANE_FUZZ_CHECK(std::any_of(
            app.scan->employees.begin(), app.scan->employees.end(),
            [&](const EmployeeScan& e) { return e.matricule == app.edit->matricule; }));
    }
    if (app.scan) SALVANE_FUZZ_CHECK(app.year == 0 || std::find(app.scan->years.begin(),
                                                                app.scan->years.end(),
                                                                app.year) != app.scan->years.end());
    if (app.error) SALVANE_FUZZ_CHECK(valid_utf8(*app.error));
    if (app.saved_path) SALVANE_FUZZ_CHECK(valid_utf8(*app.saved_path));
}

// ---- one input -----------------------------------------------------------------------

class Session {
public:
    Session(Reader& in, const fs::path& saves)
        : in_(in), pace_(std::make_shared<ScanPace>()) {
        context_ = ImGui::CreateContext(&process().atlas);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1100, 780);  // the window's first size
        io.UserData = &log_;
        io.FontDefault = process().atlas.Fonts[0];
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
        apply_theme(ImGui::GetStyle());
        auto dialogs = std::make_unique<InputDialogs>(in, process().folders, saves);
        dialogs_ = dialogs.get();
        app_ = std::make_unique<SalvboxApp>(std::move(dialogs),
                                            paced_scanner(pace_, process().readings));
    }
    ~Session() {
        // The worker ends before the state it reports to goes.
        pace_->let_through(kAllMessages);
        app_.reset();
        ImGui::DestroyContext(context_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void run() {
        frame();
        while (!in_.done() && frames_ < kMaxFrames) event();
    }

private:
    void frame(float dt = 1.0f / 60, int budget = kAllMessages) {
        ++frames_;
        ImGuiIO& io = ImGui::GetIO();
        if (fonts_lack_drawn_glyphs()) {  // as the window does between frames
            install_fonts(io, 1.0f);
            process().build_atlas();
        }
        pace_->let_through(budget);
        queue_.feed(io);  // as the window loop does, after its platform layer
        io.DeltaTime = dt;
        log_.begin_frame();
        ImGui::NewFrame();
        app_->update();
        ImGui::Render();
        if (dialogs_->take_folder_given() && app_->scan_rx) pace_->started();
        io.MouseWheel = io.MouseWheelH = 0;
        check_toolkit_balanced();
        check_draw_data();
        check_state(*app_, log_);
    }

    // The middle of the widget of the last frame whose label is kLabels[i]
    // (or ends with it), the nth of them; nothing when none was drawn.
    std::optional<ImVec2> label_spot(std::uint8_t i, std::uint8_t nth) const {
        const std::string_view want = kLabels[i % std::size(kLabels)];
        const bool suffix = want.starts_with('*');
        const std::string_view tail = suffix ? want.substr(1) : want;
        std::vector<const LoggedWidget*> found;
        for (const LoggedWidget& w : log_.frame) {
            if (suffix ? std::string_view(w.label).ends_with(tail) : w.label == want)
                found.push_back(&w);
        }
        if (found.empty()) return std::nullopt;
        const LoggedWidget& w = *found[nth % found.size()];
        return ImVec2((w.min.x + w.max.x) / 2, (w.min.y + w.max.y) / 2);
    }

    // The central scroll area (the toolkit names a child window after its parent).
    static ImGuiWindow* central_area() {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string_view(w->Name).starts_with("salvane/central_")) return w;
        return nullptr;
    }

    // label_spot once the widget is in sight: the central area is scrolled
    // with the wheel, as a user would, toward a widget drawn above or below
    // it, or down then up in search of one not drawn at all.
    std::optional<ImVec2> spot_in_sight(std::uint8_t i, std::uint8_t nth) {
        ImGuiIO& io = ImGui::GetIO();
        bool searching_down = true;
        for (int tries = 0; tries < 24; ++tries) {
            const std::optional<ImVec2> spot = label_spot(i, nth);
            // below the header band, above the footer
            const bool above = spot && spot->y < 60;
            const bool below = spot && spot->y > io.DisplaySize.y - 48;
            if (spot && !above && !below) return spot;
            // the edit dialog shows all it has, over a backdrop that does not scroll
            if (!ImGui::GetCurrentContext()->OpenPopupStack.empty()) return std::nullopt;
            const ImGuiWindow* area = central_area();
            if (area == nullptr) return std::nullopt;
            const bool at_top = area->Scroll.y <= 0, at_bottom = area->Scroll.y >= area->ScrollMax.y;
            if (at_top && at_bottom) {
                // nothing to scroll, or not yet: a page that has just come
                // knows its height a frame later
                if (tries >= 2) return std::nullopt;
                frame();
                continue;
            }
            if (!spot && searching_down && at_bottom) searching_down = false;
            const bool down = spot ? below : searching_down;
            if (down ? at_bottom : at_top) return std::nullopt;
            io.MousePos = io.DisplaySize * 0.5f;
            io.MouseWheel = down ? -6.0f : 6.0f;
            frame();
        }
        return std::nullopt;
    }

    // Keys, buttons and characters go through the window's input queue,
    // which hands the toolkit at most one press or release of each per
    // frame; frames are drawn until it is empty.
    void drain_queue() {
        for (int i = 0; i < 16 && !queue_.empty(); ++i) frame();
    }

    void click(ImVec2 at, std::uint8_t mode) {
        const unsigned button = (mode & 3) == 3 ? 0 : mode & 3u;
        ImGui::GetIO().MousePos = at;
        frame();  // the pointer gets there first
        for (int i = 0; i < ((mode & kClickDouble) != 0 ? 2 : 1); ++i) {
            queue_.push(InputEvent::button(button, true, at));
            queue_.push(InputEvent::button(button, false, at));
        }
        drain_queue();
    }

    void event() {
        const auto op = static_cast<Op>(in_.u8() % kOpCount);
        act(op);
        if (tracing()) trace(op);
    }

    void trace(Op op) const {
        static constexpr const char* kNames[] = {
            "frames", "move",  "move-to", "click",   "click-widget", "click-here", "press",
            "release", "wheel", "key",    "type",    "type-special", "type-block", "type-invalid",
            "clipboard", "resize", "focus", "wait-scan", "leave"};
        static_assert(std::size(kNames) == kOpCount);
        const SalvboxApp& app = *app_;
        std::fprintf(stderr, "%-12s frame %3d  step %d%s%s  scan %s  %zu widgets%s%s\n",
                     kNames[static_cast<int>(op)], frames_, static_cast<int>(app.step),
                     app.scan_rx ? " (reading)" : "", app.edit ? " (editing)" : "",
                     app.scan ? (std::to_string(app.scan->employees.size()) + " employees, year " +
                                 std::to_string(app.year))
                                    .c_str()
                              : "none",
                     log_.frame.size(), app.error ? "  error: " : "",
                     app.error ? app.error->c_str() : "");
        if (app.saved_path) std::fprintf(stderr, "             saved: %s\n", app.saved_path->c_str());
    }

    void act(Op op) {
        ImGuiIO& io = ImGui::GetIO();
        switch (op) {
            case Op::Frames: {
                const std::uint8_t b = in_.u8();
                const float dt = kFrameTimes[(b >> 3) & 3];
                const int budget = kScanBudgets[(b >> 5) & 3];
                for (int i = 0; i <= (b & 7); ++i) frame(dt, budget);
                break;
            }
            case Op::MoveTo: {
                const float x = in_.u8() / 255.0f, y = in_.u8() / 255.0f;
                io.MousePos = ImVec2(x * io.DisplaySize.x, y * io.DisplaySize.y);
                frame();
                break;
            }
            case Op::MoveToLabel: {
                const std::uint8_t i = in_.u8(), nth = in_.u8();
                if (const auto at = spot_in_sight(i, nth)) io.MousePos = *at;
                frame();
                break;
            }
            case Op::ClickLabel: {
                const std::uint8_t i = in_.u8(), nth = in_.u8();
                if (const auto at = spot_in_sight(i, nth)) click(*at, 0);
                break;
            }
            case Op::ClickWidget: {
                const std::uint8_t i = in_.u8(), mode = in_.u8();
                if (log_.frame.empty()) break;
                const LoggedWidget& w = log_.frame[i % log_.frame.size()];
                click((mode & kClickCorner) != 0
                          ? w.min
                          : ImVec2((w.min.x + w.max.x) / 2, (w.min.y + w.max.y) / 2),
                      mode);
                break;
            }
            case Op::ClickHere:
                click(io.MousePos, in_.u8());
                break;
            case Op::Press:
            case Op::Release:
                queue_.push(InputEvent::button(in_.u8() % 3, op == Op::Press, io.MousePos));
                drain_queue();
                break;
            case Op::Wheel:
                io.MouseWheel = static_cast<std::int8_t>(in_.u8()) / 16.0f;
                io.MouseWheelH = static_cast<std::int8_t>(in_.u8()) / 16.0f;
                frame();
                break;
            case Op::Key: {
                const int key = in_.u8() % ImGuiKey_COUNT;
                const std::uint8_t mods = in_.u8();
                io.KeyCtrl = (mods & kModCtrl) != 0;
                io.KeyShift = (mods & kModShift) != 0;
                io.KeyAlt = (mods & kModAlt) != 0;
                io.KeySuper = (mods & kModSuper) != 0;
                queue_.push(InputEvent::key(static_cast<unsigned>(key), true));
                // held: past the toolkit's repeat delay, a few repeats
                if ((mods & kHold) != 0) {
                    drain_queue();
                    for (int i = 0; i < 4; ++i) frame(0.1f);
                }
                queue_.push(InputEvent::key(static_cast<unsigned>(key), false));
                drain_queue();
                io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
                break;
            }
            case Op::TypeAscii:
                queue_.push(InputEvent::character(in_.u8()));
                drain_queue();
                break;
            case Op::TypeSpecial:
                queue_.push(InputEvent::character(kSpecials[in_.u8() % std::size(kSpecials)]));
                drain_queue();
                break;
            case Op::TypeBlock: {
                const Block& block = kBlocks[in_.u8() % std::size(kBlocks)];
                queue_.push(InputEvent::character(block.first + in_.u8() % block.size));
                drain_queue();
                break;
            }
            case Op::TypeInvalid:
                io.AddInputCharactersUTF8(
                    std::string(kInvalid[in_.u8() % std::size(kInvalid)]).c_str());
                frame();
                break;
            case Op::Clipboard: {
                std::string text;
                for (int n = in_.u8() % 16; n > 0; --n) text += token_text(in_.u8());
                ImGui::SetClipboardText(text.c_str());
                break;
            }
            case Op::Resize: {
                const std::uint8_t w = in_.u8(), h = in_.u8();
                io.DisplaySize = ImVec2(kMinWidth + 8.0f * w, kMinHeight + 4.0f * h);
                frame();
                break;
            }
            case Op::Focus:
                io.AddFocusEvent((in_.u8() & 1) != 0);
                frame();
                break;
            case Op::WaitScan:
                for (int i = 0; i < 8 && app_->scan_rx; ++i) frame();
                break;
            case Op::Leave:
                io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
                frame();
                break;
            case Op::Count:
                break;
        }
    }

    Reader& in_;
    std::shared_ptr<ScanPace> pace_;
    WidgetLog log_;
    ImGuiContext* context_ = nullptr;
    InputDialogs* dialogs_ = nullptr;
    std::unique_ptr<SalvboxApp> app_;
    InputQueue queue_;
    int frames_ = 0;
};

}  // namespace
}  // namespace salvane::fuzz

// Freed memory waits 16 MiB of other frees before it is handed out again
// (not ASan's 256): far beyond what one frame frees, and each frame then
// reuses memory instead of faulting in fresh pages. ASAN_OPTIONS overrides it.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    salvane::fuzz::process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvane::fuzz;
    // The saves of this input: a file and a folder already there.
    const fs::path& saves = process().scratch.fresh();
    write_file(saves / "existant.salvbox", "d\u00E9j\u00E0 l\u00E0");
    make_folder(saves / "dossier.salvbox");
    Reader in(data, size);
    Session session(in, saves);
    session.run();
    return 0;
}
