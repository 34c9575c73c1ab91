// The folder step: the folder page, the folder dialog, the scan worker thread
// (and the batch's, when the chosen folder holds clients' folders), the drain
// of its messages at the top of each frame and the progress card.
//
// Sections: worker · batch worker · choosing a folder · drain · folder page ·
// progress card.
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include "kit/layout.hpp"
#include "platform/files.hpp"
#include "kit/pixel_grid.hpp"
#include "kit/texts.hpp"
#include "kit/widgets.hpp"
#include "screens/salvbox_app.hpp"
#include "text.hpp"

namespace salvane {

namespace {

// A folder's path in a sentence, between guillemets.
std::string quoted(const std::string& path) { return "\u00AB\u00A0" + path + "\u00A0\u00BB"; }

// Number of worker threads currently alive. It is atomic because detached threads change it while
// the window thread reads it through `scan_workers_running`.
std::atomic<int> g_workers_running{0};

// Counts one worker for as long as it lives: the constructor adds one and the destructor removes
// it. Copying is deleted so that no copy can remove the same worker a second time.
struct WorkerCount {
    WorkerCount() { g_workers_running.fetch_add(1); }
    ~WorkerCount() { g_workers_running.fetch_sub(1); }
    WorkerCount(const WorkerCount&) = delete;
    WorkerCount& operator=(const WorkerCount&) = delete;
};

}  // namespace

// ---- worker --------------------------------------------------------------------

int scan_workers_running() { return g_workers_running.load(); }

// Reads one folder as a single PCPAIE folder and forwards each progress report as a `Progress`
// message. It then sends one `Done` or one `Failed`; `open_batch_row` starts it to reopen a row.
void scan_worker(std::string folder, ScanChannel::Sender tx, const ScanFunction& scanner) noexcept {
    try {
        // The sink holds `tx` by reference. That is valid only while `scanner` runs inside this
        // call.
        const ProgressSink sink = [&tx](const ScanProgress& p) {
            tx.send(ScanMsg{ScanMsg::Progress{p}});
        };
        // `folder` is moved into the scanner because nothing here needs it afterwards.
        auto result = scanner(std::move(folder), sink);
        if (result) {
            tx.send(ScanMsg{ScanMsg::Done{std::move(*result)}});
        } else {
            tx.send(ScanMsg{ScanMsg::Failed{std::move(result.error())}});
        }
    } catch (...) {
        // No final message: the window sees the channel close and reports
        // that the reading stopped unexpectedly.
    }
}

// ---- batch worker --------------------------------------------------------------

namespace {

// Runs the tasks in order. For each one it sends `FolderStarted`, reads the folder with its
// decisions, writes it when a target was given, and sends `FolderDone` with its report. After the
// last task it sends `BatchDone`. If an exception escapes, `BatchDone` is never sent and the
// caller's catch leaves the channel to close.
void run_batch_tasks(std::vector<BatchTask> tasks, const std::optional<BatchTarget>& target,
                     ScanChannel::Sender& tx, const ScanFunction& scanner) {
    // The output exists only for an export job. Judging jobs pass `std::nullopt` and read without
    // writing.
    std::optional<batch::BatchOutput> output;
    if (target) output.emplace(target->folder, target->made);
    const ProgressSink sink = [&tx](const ScanProgress& p) {
        tx.send(ScanMsg{ScanMsg::Progress{p}});
    };
    for (BatchTask& task : tasks) {
        tx.send(ScanMsg{ScanMsg::FolderStarted{task.row}});
        // One folder's scan at a time: it goes with its reading.
        batch::FolderReading reading =
            batch::read_decided_folder(task.folder, task.decisions, sink, scanner);
        // The write comes before the next line because `reading.report` is moved out into
        // `FolderDone` there.
        if (output) output->write(reading);
        tx.send(ScanMsg{ScanMsg::FolderDone{task.row, std::move(reading.report)}});
    }
    tx.send(ScanMsg{ScanMsg::BatchDone{}});
}

}  // namespace

// Reads the chosen folder as one PCPAIE folder, as `scan_worker` does. If that fails, it looks for
// PCPAIE folders beneath it. When any besides the folder itself are found, it sends `Found` and
// then judges every one of them as a batch with no target.
void folder_worker(std::string folder, ScanChannel::Sender tx, const ScanFunction& scanner) noexcept {
    try {
        const ProgressSink sink = [&tx](const ScanProgress& p) {
            tx.send(ScanMsg{ScanMsg::Progress{p}});
        };
        // `folder` is copied, not moved, because the search below and the `Found` message still
        // need it.
        auto result = scanner(folder, sink);
        if (result) {
            tx.send(ScanMsg{ScanMsg::Done{std::move(*result)}});
            return;
        }
        // Not a PCPAIE folder itself: perhaps the folder of the clients' ones.
        auto found = batch::find_pcpaie_folders(folder);
        // The search itself failed. If the folder can be listed, the search's own error is the one
        // reported; if it cannot be listed, the scan's error is reported instead.
        if (!found) {
            // Too wide a folder says so; one that cannot be listed at all
            // fails as its scan did.
            const bool listed = !platform::listing_failure(folder).has_value();
            tx.send(ScanMsg{ScanMsg::Failed{listed ? std::move(found.error())
                                                   : std::move(result.error())}});
            return;
        }
        const auto& folders = found->folders;
        // Finding nothing, or only the chosen folder itself (relative path "."), adds nothing to a
        // failed scan. In both cases the scan's own error is reported.
        if (folders.empty() || (folders.size() == 1 && folders.front().relative == ".")) {
            tx.send(ScanMsg{ScanMsg::Failed{std::move(result.error())}});
            return;
        }
        // Each row number is the folder's index in `found->folders`. `take_batch_message` builds
        // the batch rows in that same order, so `FolderStarted` and `FolderDone` rows name the
        // right entries. The folders are copied here, before `*found` is moved into the message
        // below.
        std::vector<BatchTask> tasks;
        tasks.reserve(folders.size());
        for (std::size_t row = 0; row < folders.size(); ++row) {
            tasks.push_back(BatchTask{row, folders[row], {}});
        }
        // `Found` goes before any row message so that the window's batch exists when the rows
        // arrive. `take_batch_message` ignores row messages when there is no batch.
        tx.send(ScanMsg{ScanMsg::Found{std::move(folder), std::move(*found)}});
        run_batch_tasks(std::move(tasks), std::nullopt, tx, scanner);
    } catch (...) {
        // No final message: the window reports an interrupted reading.
    }
}

// Runs a job built by `start_batch_job`: a rereading for a common year, or an export when `target`
// is set.
void batch_worker(std::vector<BatchTask> tasks, std::optional<BatchTarget> target,
                  ScanChannel::Sender tx, const ScanFunction& scanner) noexcept {
    try {
        run_batch_tasks(std::move(tasks), target, tx, scanner);
    } catch (...) {
        // No final message: the window reports an interrupted reading.
    }
}

// ---- choosing a folder ---------------------------------------------------------

bool SalvboxApp::start_worker(std::function<void(ScanChannel::Sender)> work) {
    // Clears what the previous reading left so the new one starts from an empty banner and a gauge
    // at zero.
    error.reset();
    saved_path.reset();
    shown_percent = 0;
    pulse = 0;
    // The stage "init" gives the first title in `stage_title`.
    progress = ScanProgress{"init", "", 0, 0, 0};
    // The receiver kept in `scan_rx` marks the window as busy. `pick_folder`, `start_batch_job`,
    // `open_batch_row` and the batch actions all return while it is set.
    auto [tx, rx] = ScanChannel::make();
    scan_rx.emplace(std::move(rx));
    try {
        // The thread is detached, so the channel is its only link to the window. `WorkerCount`
        // lives for the whole of `work`.
        std::thread([work = std::move(work), tx = std::move(tx)]() mutable {
            WorkerCount count;
            work(std::move(tx));
        }).detach();
    } catch (const std::system_error&) {
        scan_rx.reset();
        progress.reset();
        error = kScanNotStarted;
        return false;
    }
    return true;
}

// A second dialog is not offered while a reading is under way.
void SalvboxApp::pick_folder() {
    if (scan_rx) return;
    std::optional<std::string> chosen = dialogs_->pick_folder("Choisissez votre dossier PCPAIE");
    if (!chosen) return;

    // The folder is recorded before the scan. `drain_scan` names it in failure messages and stores
    // it as `scanned_folder_` on success.
    folder = *chosen;
    // With no row being opened, a `Done` result is taken as a single folder, which replaces the
    // batch.
    if (batch) batch->opening.reset();
    // The scanner is captured by value into the thread's closure.
    start_worker([path = *folder, scanner = scanner_](ScanChannel::Sender tx) mutable {
        folder_worker(std::move(path), std::move(tx), scanner);
    });
}

// Builds one task per row in `job.rows`, each with that row's folder and decisions. Every entry of
// `job.rows` must index `batch->rows`. Nothing starts while busy, without a batch, or for an empty
// job.
void SalvboxApp::start_batch_job(BatchJob job, std::optional<BatchTarget> target) {
    if (scan_rx || !batch || job.rows.empty()) return;
    std::vector<BatchTask> tasks;
    for (const std::size_t row : job.rows) {
        const BatchRow& r = batch->rows[row];
        tasks.push_back(BatchTask{row, r.report.folder, r.decisions});
    }
    if (!start_worker([tasks = std::move(tasks), target = std::move(target),
                       scanner = scanner_](ScanChannel::Sender tx) mutable {
            batch_worker(std::move(tasks), std::move(target), std::move(tx), scanner);
        })) {
        return;
    }
    // The job is stored only once the thread has started. `drain_scan` uses it to scale the
    // percentage and `step_folders` uses it to name the current folder.
    batch->job = std::move(job);
}

// Rereads one row's folder with `scan_worker`, not `folder_worker`, so a failure cannot turn into
// a new batch.
void SalvboxApp::open_batch_row(std::size_t row) {
    if (scan_rx || !batch || row >= batch->rows.size()) return;
    const std::string path = batch->rows[row].report.folder.path;
    folder = path;
    if (start_worker([path, scanner = scanner_](ScanChannel::Sender tx) mutable {
            scan_worker(std::move(path), std::move(tx), scanner);
        })) {
        // `opening` is set only when the thread started. `drain_scan` uses it to bring the result
        // back into that row, or to mark the row unreadable.
        batch->opening = row;
        // Saves the list's scroll so that closing the row returns to it.
        folders_scroll = central_scroll_;  // where the list returns to
    }
}

// ---- drain ---------------------------------------------------------------------

void SalvboxApp::drain_scan() {
    if (!scan_rx) return;
    // The receiver is taken out and `scan_rx` left empty. It is put back only when the channel is
    // still open with no final message, so any final message or a closed channel ends the busy
    // state.
    ScanChannel::Receiver rx = std::move(*scan_rx);
    scan_rx.reset();

    std::optional<ScanMsg> final_msg;
    bool closed = false;
    // Takes every message waiting this frame. Progress keeps only the latest report, batch
    // messages are applied in order, and the final message (`Done`, `Failed` or `BatchDone`) is
    // kept for below.
    for (;;) {
        std::optional<ScanMsg> msg;
        const auto status = rx.try_receive(msg);
        if (status == ScanChannel::Status::Empty) break;
        if (status == ScanChannel::Status::Closed) {
            closed = true;
            break;
        }
        if (auto* p = std::get_if<ScanMsg::Progress>(&msg->value)) {
            progress = std::move(p->report);
            // A batch's card shows how far the whole job is.
            if (batch && batch->job && !batch->job->rows.empty()) {
                // The whole job's share, e.g. a 4-folder job at position 2 with its folder at 50
                // %: (2·100 + 50) / 4 = 62. The clamp to 100 keeps the last folder at most (300 +
                // 100) / 4 = 100, within `std::uint8_t`.
                const std::size_t n = batch->job->rows.size();
                progress->percent = static_cast<std::uint8_t>(
                    (batch->job->position * 100 + std::min<std::size_t>(progress->percent, 100)) / n);
            }
        } else if (std::holds_alternative<ScanMsg::Found>(msg->value) ||
                   std::holds_alternative<ScanMsg::FolderStarted>(msg->value) ||
                   std::holds_alternative<ScanMsg::FolderDone>(msg->value)) {
            take_batch_message(*msg);
        } else {
            final_msg = std::move(msg);
        }
    }

    // No final message yet. A closed channel means the worker left through its catch; otherwise
    // the receiver goes back and a repaint is asked so the drain runs again.
    if (!final_msg) {
        if (closed) {
            // The worker ended without its result or its error.
            error = kScanInterrupted;
            progress.reset();
            if (batch) {
                batch->job.reset();
                batch->opening.reset();
            }
        } else {
            scan_rx.emplace(std::move(rx));
            repaint_requested = true;
        }
        return;
    }

    // The rows were already updated by each `FolderDone`. Clearing the job ends the batch's busy
    // display and lets `step_folders` show the export's report.
    if (std::holds_alternative<ScanMsg::BatchDone>(final_msg->value)) {
        progress.reset();
        if (batch) batch->job.reset();
        return;
    }

    if (auto* failed = std::get_if<ScanMsg::Failed>(&final_msg->value)) {
        progress.reset();
        // A batch row being reopened failed to read.
        if (batch && batch->opening) {
            // The folder of a row changed since it was judged: the row says so.
            BatchRow& row = batch->rows[*batch->opening];
            row.report.state = batch::FolderState::Unreadable;
            row.report.reason = failed->text;
            row.report.names.clear();
            batch->opening.reset();
            folder = batch->root;
            error = "Lecture impossible : " + failed->text;
            return;
        }
        // Another folder's result is still loaded. The banner names both folders, e.g. « A »
        // failing while « B » stays shown, and `folder` goes back to the one whose data the pages
        // still show.
        if (scan && scanned_folder_) {
            // The pages still show the folder read before: the banner says
            // which folder failed, and the pages name the one they show.
            const std::string& why = failed->text;
            error = "Lecture impossible de " + quoted(repair_utf8(folder.value_or(""))) + " : " +
                    why + (why.ends_with('.') ? " " : ". ") +
                    "Les donn\u00E9es affich\u00E9es restent celles de " +
                    quoted(repair_utf8(*scanned_folder_)) + ".";
            folder = scanned_folder_;
        } else {
            error = "Lecture impossible : " + failed->text;
        }
        return;
    }

    // Every other final message here is a finished scan.
    ScanResult& result = std::get<ScanMsg::Done>(final_msg->value).result;
    // The first year the scan lists is chosen by default, and 0 when it lists none.
    year = result.years.empty() ? 0 : result.years.front();
    if (result.company) {
        employer_number = result.company->employer_number;
        paying_centre = result.company->paying_centre;
        company_name = result.company->company_name;
        address = result.company->address;
    } else {
        employer_number.clear();
        paying_centre.clear();
        company_name.clear();
        address.clear();
    }
    // Every decision and view state of the previous folder is reset so that none of it applies to
    // the new result.
    excluded.clear();
    fixes.clear();
    search.clear();
    only_errors = false;
    include_no_cnas = false;
    edit.reset();
    nas_draft.reset();
    reveal_row.reset();
    saved_path.reset();
    preview_scroll = central_scroll_ = 0;  // the new result from its top
    all_warnings = false;
    // Records which folder the loaded result came from, for the failure banner above.
    scanned_folder_ = folder;
    if (result.company) {
        error.reset();
    } else {
        error = "DOSSIER.DTA absent \u2014 matricule \u00E0 saisir.";
    }
    scan = std::move(result);
    progress.reset();
    step = Step::Preview;
    // A reopened batch row gets back its year, employer texts, exclusions and fixes. These
    // override the defaults just taken from the scan, and `close_batch_row` later writes them
    // back.
    if (batch && batch->opening) {
        // A folder of the batch comes back with what was decided for it.
        const batch::FolderDecisions& decided = batch->rows[*batch->opening].decisions;
        if (decided.year) year = *decided.year;
        if (decided.employer) {
            employer_number = decided.employer->employer_number;
            company_name = decided.employer->company_name;
            address = decided.employer->address;
            paying_centre = decided.employer->paying_centre;
        }
        excluded = decided.excluded;
        fixes = decided.fixes;
        include_no_cnas = decided.include_no_cnas;
        batch->open = batch->opening;
        batch->opening.reset();
    } else {
        batch.reset();  // a single folder chosen replaces the batch
    }
}

// Forgets the loaded scan and everything decided on it. `folder` and the batch are kept.
void SalvboxApp::drop_loaded_folder() {
    scan.reset();
    scanned_folder_.reset();
    excluded.clear();
    fixes.clear();
    edit.reset();
    nas_draft.reset();
    saved_path.reset();
    saved_from_.reset();
    error.reset();
}

void SalvboxApp::take_batch_message(ScanMsg& msg) {
    // A new batch replaces any previous one.
    if (auto* found = std::get_if<ScanMsg::Found>(&msg.value)) {
        BatchState state;
        state.root = std::move(found->root);
        // Rows are built in the worker's folder order, so row numbers in later messages match.
        for (batch::FoundFolder& f : found->found.folders) {
            BatchRow row;
            row.report.folder = std::move(f);
            state.rows.push_back(std::move(row));
        }
        state.unlisted = std::move(found->found.unreadable);
        // The first job covers every row, so the gauge and the heading count over all folders.
        BatchJob job;
        for (std::size_t i = 0; i < state.rows.size(); ++i) job.rows.push_back(i);
        state.job = std::move(job);
        batch = std::move(state);
        folders_scroll = 0;
        drop_loaded_folder();  // the folder read before, if any, with its decisions
        step = Step::Folder;
        return;
    }
    // Row messages without a batch are dropped.
    if (!batch) return;
    // `position` is the row's index in the job. A row not found gives `rows.size()`, which
    // `step_folders` reads as no current job row and falls back to `opening`.
    if (auto* started = std::get_if<ScanMsg::FolderStarted>(&msg.value)) {
        if (batch->job) {
            const auto& rows = batch->job->rows;
            const auto at = std::find(rows.begin(), rows.end(), started->row);
            batch->job->position = static_cast<std::size_t>(at - rows.begin());
        }
        return;
    }
    if (auto* done = std::get_if<ScanMsg::FolderDone>(&msg.value)) {
        // A row number outside the batch is ignored.
        if (done->row >= batch->rows.size()) return;
        BatchRow& row = batch->rows[done->row];
        // During an export, the finished report also replaces the entry at the same index in the
        // export report. `export_batch` built that report with one entry per row. This copy has to
        // be made before the report is moved into the row.
        if (batch->job && batch->job->exporting && batch->exported &&
            done->row < batch->exported->reports.size()) {
            batch->exported->reports[done->row] = done->report;
        }
        row.report = std::move(done->report);
        // A judged row becomes clickable, and exportable when its state allows.
        row.judged = true;
    }
}

// ---- folder page ---------------------------------------------------------------

void SalvboxApp::step_folder(bool busy) {
    // With a batch loaded, this step shows the folders page instead.
    if (batch) {
        step_folders(busy);
        return;
    }
    text("Votre dossier de paie", 24, INK);
    gap(8);
    text(
        "S\u00E9lectionnez le dossier PCPAIE de votre entreprise (ex. C:\\PCPAIE\\DOSSIER1). "
        "Salvane y lit les salari\u00E9s et les salaires cotisables, sans envoyer quoi que ce "
        "soit en ligne.",
        14, MUTED, Family::Proportional, true);
    gap(24);
    const char* label = busy ? "Lecture du dossier\u2026" : "Choisir le dossier de paie\u2026";
    // `!scan_rx` also guards the click, since `pick_folder` itself returns while busy.
    if (react_btn(available_width(), 48, 16, label, false, !busy).clicked && !scan_rx) {
        pick_folder();
    }
    gap(6);
    hint_txt(
        "Le dossier doit contenir PERS0.DTA, PAIES.DTA (+ .DBT) et id\u00E9alement "
        "DOSSIER.DTA / RUBRIQUEX.DTA.");
    // Back here from the preview: its result is still loaded, and the way
    // back to it must not be a new scan, which would drop every decision.
    if (scan && !busy) {
        // The warning appears only when there are fixes or exclusions that a new folder would
        // drop.
        if (!fixes.empty() || !excluded.empty()) {
            gap(6);
            text(kNewFolderDropsDecisions, 12, WARN, Family::Proportional, true);
        }
        gap(16);
        if (react_btn(kAuto, 0, 14, kBackToPreview, true, true).clicked) step = Step::Preview;
    }
    if (busy && progress) {
        gap(24);
        progress_card({}, *progress, pulse, shown_percent);
    } else if (folder && !scan) {
        gap(12);
        text(repair_utf8(*folder), 12, MUTED, Family::Proportional, true);
    }
}

// ---- progress card -------------------------------------------------------------

void progress_card(std::string_view heading, const ScanProgress& progress, float pulse,
                   float shown_percent) {
    FrameStyle card;
    card.fill = tinted(ACCENT_TINT, 128);
    card.border_width = 1;
    card.border = tinted(ACCENT, 64);
    card.radius = 12;
    card.margin = margin_all(20);
    card.width = available_width();
    // The card's contents draw from a local copy of the report.
    const ScanProgress copy = progress;
    frame(card, [&] {
        if (!heading.empty()) {
            text(heading, 14, INK_SOFT, Family::Strong, true);
            gap(6);
        }
        progress_gauge(copy, pulse, shown_percent);
    });
}

// Looks up the stage by linear search through eight keys. Any unknown stage gets the generic title
// at the end.
const char* stage_title(std::string_view stage) {
    struct Entry {
        std::string_view key;
        const char* title;
    };
    static constexpr Entry kTitles[] = {
        {"init", "Initialisation de la lecture\u2026"},
        {"dossier", "Lecture des donn\u00E9es employeur (DOSSIER.DTA)\u2026"},
        {"rubriques", "Analyse des rubriques de paie (RUBRIQUEX.DTA)\u2026"},
        {"salaries", "Lecture du registre du personnel (PERS0.DTA)\u2026"},
        {"paies", "Extraction des bulletins et cumuls cotisables (PAIES.DTA)\u2026"},
        {"consolidation", "Consolidation des d\u00E9clarations trimestrielles\u2026"},
        {"termine", "Importation finalis\u00E9e avec succ\u00E8s !"},
        {"relecture", "Nouvelle lecture du dossier\u2026"},
    };
    for (const Entry& e : kTitles) {
        if (e.key == stage) return e.title;
    }
    return "Lecture du dossier en cours\u2026";
}

// Paints straight into the window's draw list at the cursor. Because painting does not move the
// layout, each part then reserves its space with `ItemSize`.
void progress_gauge(const ScanProgress& progress, float pulse, float shown_percent) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* list = window->DrawList;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float left = window->DC.CursorPos.x;
    const float right = window->WorkRect.Max.x;
    // A width of at least 1 keeps the row and the bar from having a zero or negative size.
    const float width = std::max(right - left, 1.0f);

    // 1. pulsing dot, stage title, percentage on the right
    const char* title = stage_title(progress.stage);
    const ImVec2 ts = text_size(title, 14);
    const std::string percent = std::to_string(static_cast<int>(std::lround(shown_percent))) + "%";
    const ImVec2 ps = text_size(percent, 14);
    // The row is at least 12 high, the dot's diameter.
    const float row_h = std::max({12.0f, ts.y, ps.y});
    const float top = window->DC.CursorPos.y;
    const ImVec2 dot_centre(left + 6, top + row_h / 2);
    // The halo grows as it fades: at pulse 0 it is radius 6 at alpha 190, at 0.5 radius 10 at
    // alpha 95, at 1 radius 14 and invisible. The clamp keeps alpha in 0–255 for a pulse outside
    // 0–1.
    const float halo_alpha = std::clamp((1 - pulse) * 190, 0.0f, 255.0f);
    list->AddCircleFilled(dot_centre, 6 + 8 * pulse,
                          im(tinted(ACCENT, static_cast<std::uint8_t>(halo_alpha))), 32);
    list->AddCircleFilled(dot_centre, 6, im(ACCENT), 24);
    const ImVec2 title_pos(left + 12 + spacing, top + (row_h - ts.y) / 2);
    paint_text(list, title_pos, title, 14, INK);
    log_widget(false, title, title_pos, title_pos + ts, true);
    const ImVec2 percent_pos(right - ps.x, top + (row_h - ps.y) / 2);
    paint_text(list, percent_pos, percent, 14, ACCENT);
    log_widget(false, percent, percent_pos, percent_pos + ps, true);
    ImGui::ItemSize(ImVec2(width, row_h), -1.0f);

    // 2-3. the bar
    gap(14);
    const ImVec2 bar_min = window->DC.CursorPos;
    const ImVec2 bar_max = bar_min + ImVec2(width, 10);
    list->AddRectFilled(bar_min, bar_max, im(tinted(LINE, 204)), 5);
    // The fill never quite vanishes. At 0 % on a 400-wide bar, f is 0.02, giving 8 px, which is
    // raised to 10; it never exceeds the bar's width.
    const float f = std::clamp(shown_percent / 100.0f, 0.02f, 1.0f);
    const float fill_w = std::min(std::max(f * width, 10.0f), width);
    list->AddRectFilled(bar_min, ImVec2(bar_min.x + fill_w, bar_max.y), im(ACCENT), 5);
    ImGui::ItemSize(ImVec2(width, 10), -1.0f);

    // 4-5. detail chip and counter. A detail that already counts the
    // records ("194500 / 719966 bulletins traités") says it with its digits
    // grouped, in the counter's stead: each figure once.
    gap(12);
    const float last_top = window->DC.CursorPos.y;
    float last_h = 0;
    std::string detail = progress.detail;
    bool counted = false;
    // Only a detail that begins with exactly "done / total " in plain digits is rewritten, with
    // its digits grouped. `counted` then hides the separate counter.
    if (progress.total != 0) {
        const std::string counts =
            std::to_string(progress.done) + " / " + std::to_string(progress.total) + " ";
        if (detail.starts_with(counts)) {
            detail = grouped_digits(progress.done) + " / " + grouped_digits(progress.total) + " " +
                     detail.substr(counts.size());
            counted = true;
        }
    }
    if (!detail.empty()) {
        FrameStyle chip;
        chip.fill = SURFACE;
        chip.border_width = 1;
        chip.border = LINE;
        chip.radius = 4;
        chip.margin = Margin{8, 8, 2, 2};
        frame(chip, [&] { text(detail, 11, INK_SOFT); });
        // The chip's height sets the row the counter is centred on.
        last_h = ImGui::GetItemRectSize().y;
    }
    // The counter is right-aligned on the chip's row. Values above `UINT32_MAX` are capped to fit
    // `fmt_int`.
    if (progress.total != 0 && !counted) {
        const std::string done =
            fmt_int(static_cast<std::uint32_t>(std::min<std::size_t>(progress.done, UINT32_MAX)));
        const std::string total =
            fmt_int(static_cast<std::uint32_t>(std::min<std::size_t>(progress.total, UINT32_MAX)));
        const char* kWord = " enregistrements";
        const float w = text_size(done, 12).x + text_size("/", 12).x + text_size(total, 12).x +
                        text_size(kWord, 12).x;
        const float h = text_size(done, 12).y;
        const float row = std::max(last_h, h);
        float x = right - w;
        const float y = last_top + (row - h) / 2;
        for (const auto& [s, c] : {std::pair<std::string_view, Color>{done, INK},
                                   {"/", MUTED},
                                   {total, MUTED},
                                   {kWord, MUTED}}) {
            paint_text(list, ImVec2(x, y), s, 12, c);
            log_widget(false, s, ImVec2(x, y), ImVec2(x, y) + text_size(s, 12), true);
            x += text_size(s, 12).x;
        }
        // Space only needs adding when the counter is taller than the chip. With a chip, the
        // window's extent is stretched to cover the counter; with no chip, the counter reserves
        // its own row.
        if (row > last_h) {
            if (last_h > 0) {
                window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, last_top + row);
            } else {
                ImGui::ItemSize(ImVec2(width, row), -1.0f);
            }
        }
    }
}

}  // namespace salvane
