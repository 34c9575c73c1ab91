// The application state of the window, `SalvboxApp`, with the wizard step, the
// scan messages and the edit form. Every screen is an operation of SalvboxApp
// that draws and writes its reaction into these fields; `update` draws a frame.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "batch.hpp"
#include "pack.hpp"
#include "pcpaie.hpp"
#include "system/channel.hpp"
#include "system/dialogs.hpp"
#include "validate.hpp"

namespace salvane {

enum class Step : std::uint8_t { Folder = 0, Preview = 1, Export = 2 };

// The texts of the employee edit dialog.
struct EditForm {
    std::string matricule;
    std::string last_name;
    std::string first_name;
    std::string nas;
    std::string birth_date;
    std::string hire_date;
    std::string exit_date;
    std::string function;
};

// One message from the scan worker to the window.
struct ScanMsg {
    struct Progress {
        ScanProgress report;
    };
    struct Done {
        ScanResult result;
    };
    struct Failed {
        std::string text;
    };
    // The chosen folder is no PCPAIE folder but holds some: the batch's
    // folders, read next one after the other.
    struct Found {
        std::string root;
        batch::FoundFolders found;
    };
    // The batch job moves on to the folder of this row; the Progress
    // messages that follow are its scan's.
    struct FolderStarted {
        std::size_t row = 0;
    };
    // A folder of the batch judged (and, when exporting, written).
    struct FolderDone {
        std::size_t row = 0;
        batch::FolderReport report;
    };
    // The batch job went through every folder it was given.
    struct BatchDone {};
    std::variant<Progress, Done, Failed, Found, FolderStarted, FolderDone, BatchDone> value;
};

// One folder of a batch as the window keeps it: its last report and the
// user's decisions, never its scan. Memory stays that of the largest folder,
// not the sum of them: a folder is read again when it is opened on the
// preview, judged for another year or written.
struct BatchRow {
    batch::FolderReport report;
    batch::FolderDecisions decisions;
    bool judged = false;  // false until its first reading is over
};

// A batch job: the rows it reads, in order, and whether it writes them.
struct BatchJob {
    std::vector<std::size_t> rows;
    std::size_t position = 0;  // of the row being read, in `rows`
    bool exporting = false;
};

// The last export of the batch: where it went, and one report per row (the
// row's state and reason for those not written).
struct BatchExport {
    std::string target;
    std::vector<batch::FolderReport> reports;
};

// The folders found under the chosen folder and what the window knows of them.
struct BatchState {
    std::string root;
    std::vector<BatchRow> rows;
    std::vector<batch::UnreadableFolder> unlisted;  // folders the search could not look into
    std::optional<std::uint32_t> common_year;
    std::optional<BatchJob> job;
    // The row whose folder is being read to be opened, and the row the
    // preview shows.
    std::optional<std::size_t> opening;
    std::optional<std::size_t> open;
    std::optional<BatchExport> exported;
};

// One folder a batch job reads.
struct BatchTask {
    std::size_t row = 0;
    batch::FoundFolder folder;
    batch::FolderDecisions decisions;
};
// Where an export writes: the folder, and when its summaries say they were made.
struct BatchTarget {
    std::string folder;
    pdf::DateTime made;
};
// The way back from a folder of the batch to the folders page.
inline constexpr const char* kAllFolders = "\u2190 Tous les dossiers";

// The last completed scan as the application holds it: read freely, replaced
// only whole. Every replacement moves its version on, by which the values
// derived from the scan tell that it changed.
class ScanHolder {
public:
    ScanHolder() = default;
    ScanHolder(const ScanHolder&) = default;
    ScanHolder& operator=(const ScanHolder& other) { return *this = other.value_; }

    ScanHolder& operator=(std::optional<ScanResult> result) {
        value_ = std::move(result);
        ++version_;
        return *this;
    }
    ScanHolder& operator=(ScanResult result) { return *this = std::optional(std::move(result)); }
    void reset() { *this = std::nullopt; }

    bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return value_.has_value(); }
    const ScanResult& operator*() const { return *value_; }
    const ScanResult* operator->() const { return &*value_; }
    const std::optional<ScanResult>& get() const { return value_; }
    // Moves on with every replacement.
    std::uint64_t version() const { return version_; }

private:
    std::optional<ScanResult> value_;
    std::uint64_t version_ = 0;
};

// The table's inline NAS field while it is being typed in: the employee, the
// digits so far and the field's identity. The digits become the employee's
// NAS correction when the field loses the keyboard focus (Enter does that
// too), so the row is judged on the whole number, not on every key.
struct NasDraft {
    std::size_t row = 0;
    std::string matricule;
    std::string digits;
    ImGuiID field = 0;
};

// Rows (indices into ScanResult.employees) that have at least one error.
using RowSet = std::set<std::size_t>;

// The declared employees of the state, their payroll mass, and how that mass
// stands to the total the pack of the same state would declare.
struct DeclaredView {
    std::vector<Effective> employees;
    std::int64_t payroll_mass = 0;
    MassGap mass_gap;
};

// The findings of the state with what the pages draw them with (screens.hpp).
struct FindingsView;
struct EmployeeFindings;
// The lower-cased texts the table's search looks in (screens.hpp).
struct SearchKeys;

using ScanChannel = Channel<ScanMsg>;
using ScanFunction =
    std::function<std::expected<ScanResult, std::string>(std::string, const ProgressSink&)>;

// The folder scan the window runs is scan_folder_fr (pcpaie.hpp): its
// failures told in French.

// The folder page's way back to a loaded result, and its warning that a new
// folder drops the corrections and exclusions made on it.
inline constexpr const char* kBackToPreview = "\u2190 Revenir \u00E0 l'aper\u00E7u";
inline constexpr const char* kNewFolderDropsDecisions =
    "\u26A0 Lire un autre dossier remplace cet aper\u00E7u : ses corrections et exclusions "
    "seront perdues.";

// Banner text when the worker ended without its final message.
inline constexpr const char* kScanInterrupted =
    "Lecture interrompue de façon inattendue — veuillez réessayer.";
// Banner text when the worker thread could not be started.
inline constexpr const char* kScanNotStarted =
    "Lecture impossible : le traitement en arrière-plan n'a pas pu démarrer — veuillez réessayer.";

class SalvboxApp {
public:
    // `dialogs` serves the folder, save and message dialogs; `scanner` reads a
    // folder on the worker thread (scan_pcpaie_folder unless a test says else).
    explicit SalvboxApp(std::unique_ptr<Dialogs> dialogs, ScanFunction scanner = {});

    // One frame: drain the scan channel, advance the animations, draw the
    // header, the footer and the page of `step`, then the edit dialog while
    // `edit` holds a form.
    void update();

    // ---- the rules, read from the state (thin calls into the core) ----
    // The employees declared for `year`, corrections applied, in the scan's order.
    std::vector<Effective> declared_effs() const;
    // Every finding of the declaration: errors, then warnings.
    Findings issues() const;
    // The NAS shown for an employee: its correction when one is stored.
    std::string nas_of(std::string_view matricule, std::string_view scanned_nas) const;

    // ---- the same as the pages show them, kept from one frame to the next ----
    // Each result is kept with a copy of the fields it was made from (the
    // scan by its version) and made again when one of them differs, so it is
    // always what a fresh call would give. A later call may replace it: hold
    // the pointer for as long as the result is used.
    std::shared_ptr<const DeclaredView> shown_declared();
    std::shared_ptr<const FindingsView> shown_findings();
    // table_rows() for the error rows of `findings`.
    std::shared_ptr<const std::vector<std::size_t>> shown_rows(
        const std::shared_ptr<const FindingsView>& findings);
    // Whether an employee of the scan is marked NO_CNAS.
    bool any_no_cnas();
    // The widest text of each quarter column of the table, over every
    // employee of the scan for the year: it sets the one size the column is
    // drawn at.
    std::shared_ptr<const std::array<std::string, 4>> widest_quarters();

    // ---- screens and their helpers ----
    void step_folder(bool busy);
    void pick_folder();
    // The folders page of a batch, and its actions.
    void step_folders(bool busy);
    // Reads the row's folder to show it on the preview with its decisions.
    void open_batch_row(std::size_t row);
    // Back from the preview to the folders page: the shown folder's decisions
    // and report kept in its row, its scan let go of.
    void close_batch_row();
    // Reads again, for `year`, every folder that has it.
    void choose_common_year(std::uint32_t year);
    // Asks where, then writes every folder that may be written.
    void export_batch();
    void drain_scan();
    void step_preview_employer();
    void step_preview_declaration();
    void step_export();
    // Builds the pack, asks where to save it, writes it and confirms it.
    void save_pack();
    // Asks where to save the printed summary of the pack saved last, makes
    // it and writes it. Only while the success panel shows that pack.
    void save_summary();
    // The pack's input from the state: decisions, trimmed employer texts.
    PackInput pack_input() const;

    // The rows the employee table shows for this search and filter.
    std::vector<std::size_t> table_rows(const RowSet& error_rows);
    // Rows drawn at most: 400 while a search or the errors-only filter is on, else 80.
    std::size_t table_row_cap() const;
    // Brings one employee into the table through the search box.
    void focus_employee(std::size_t row, bool to_preview);

    // Opens the edit dialog on an employee of the scan.
    void open_edit(std::size_t row);
    // Draws the edit dialog while `edit` holds a form, and applies its save or dismissal.
    void modal();

    // Fields, in the order they are released.
    std::optional<std::string> folder;  // as the system names it; shown repaired
    ScanHolder scan;
    std::string employer_number;
    std::string paying_centre;
    std::string company_name;
    std::string address;
    Exclusions excluded;
    Fixes fixes;
    std::string search;
    std::optional<EditForm> edit;
    std::optional<ScanChannel::Receiver> scan_rx;
    // The folders of a batch, once a chosen folder turned out to hold some.
    std::optional<BatchState> batch;
    std::optional<ScanProgress> progress;
    std::optional<std::string> error;
    std::optional<std::string> saved_path;
    std::uint32_t year = 0;
    float shown_percent = 0;
    float pulse = 0;
    float page_anim = 1.0f;
    bool only_errors = false;
    bool include_no_cnas = false;
    Step step = Step::Folder;
    Step anim_step = Step::Folder;

    // The inline NAS field being typed in, if any.
    std::optional<NasDraft> nas_draft;
    // Enter or Tab (+1), Shift+Tab (-1) in the inline NAS field of a row: the
    // keyboard goes on to the next (previous) row of the table whose NAS has
    // a field, which is then `nas_focus` until its field takes the focus.
    struct NasMove {
        std::size_t from = 0;
        int step = 1;
    };
    std::optional<NasMove> nas_move;
    std::optional<std::size_t> nas_focus;
    // A row the table scrolls into view (a focused finding); dropped once the
    // page has settled.
    std::optional<std::size_t> reveal_row;
    // Where the preview page stood when it was left: the way back to it
    // returns there; a new scan starts it at its top.
    float preview_scroll = 0;
    // Where the folders page of a batch stood when a folder was opened: the
    // way back to the list returns there; a new batch starts it at its top.
    float folders_scroll = 0;
    // Every warning listed on the preview, not only the first twelve.
    bool all_warnings = false;

    // Set by update() when the window should draw another frame without
    // waiting for input (a scan runs or an animation moves).
    bool repaint_requested = false;

    Dialogs& dialogs() { return *dialogs_; }

private:
    // Starts a thread that runs `work` with the sending end of a new scan
    // channel; false when it could not start.
    bool start_worker(std::function<void(ScanChannel::Sender)> work);
    // Starts the batch job `job`, reading (and writing into `target`) its rows.
    void start_batch_job(BatchJob job, std::optional<BatchTarget> target);
    // A message of a batch job, taken in the frame it arrives.
    void take_batch_message(ScanMsg& msg);
    // Lets go of the folder loaded on the preview, of what was decided on it
    // and of the pack saved from it.
    void drop_loaded_folder();
    void draw_header();
    // The central area's rectangle, the cards drawn in it this frame and the
    // rectangle their drawing was clipped to.
    struct Canvas {
        ImRect area;
        std::vector<ImRect> cards;
        ImRect cards_clip;
    };
    void draw_footer(float top);
    Canvas draw_central(float top, float height);
    float page_offset() const;
    std::vector<ImRect> draw_page();
    void paint_canvas(const Canvas& canvas);
    void draw_dialog();
    // Stores the inline NAS field's digits once that field has lost the focus.
    void settle_nas_draft();
    // Hides the success panel once the state would build another pack.
    void forget_outdated_save();

    // The search keys and the row labels of the scan, made once per scan.
    std::shared_ptr<const SearchKeys> kept_search_keys();
    std::shared_ptr<const std::vector<std::string>> kept_row_labels();

    std::unique_ptr<Dialogs> dialogs_;
    ScanFunction scanner_;

    // What the derived values were made from (see shown_declared).
    struct DeclaredInputs {
        std::uint64_t scan = 0;
        std::uint32_t year = 0;
        bool include_no_cnas = false;
        Exclusions excluded;
        Fixes fixes;
    };
    struct EmployeeFindingsInputs {
        std::shared_ptr<const DeclaredView> declared;
        std::uint32_t year = 0;
    };
    struct FindingsInputs {
        std::shared_ptr<const EmployeeFindings> employees;
        std::shared_ptr<const std::vector<std::string>> labels;
        Findings employer;  // the employer's own findings
    };
    struct RowsInputs {
        std::uint64_t scan = 0;
        std::shared_ptr<const FindingsView> findings;
        std::string search;
        bool only_errors = false;
    };
    template <class Inputs, class Value>
    struct Kept {
        std::optional<Inputs> inputs;
        std::shared_ptr<const Value> value;
    };
    Kept<DeclaredInputs, DeclaredView> declared_;
    Kept<EmployeeFindingsInputs, EmployeeFindings> employee_findings_;
    Kept<FindingsInputs, FindingsView> findings_;
    Kept<RowsInputs, std::vector<std::size_t>> rows_;
    Kept<std::uint64_t, SearchKeys> keys_;
    Kept<std::uint64_t, std::vector<std::string>> labels_;
    struct QuartersInputs {
        std::uint64_t scan = 0;
        std::uint32_t year = 0;
        bool operator==(const QuartersInputs&) const = default;
    };
    Kept<QuartersInputs, std::array<std::string, 4>> widest_quarters_;
    // What the pack of `saved_path` was built from, what it holds (its
    // printed summary shows that, not the state as it is now) and where it
    // went; and where its summary went, once saved.
    struct SavedFrom {
        std::uint64_t scan = 0;
        std::uint32_t year = 0;
        PackInput input;
        std::shared_ptr<const PackDocument> document;
        std::string target;                       // the pack's path, as the system names it
        std::optional<std::string> summary_path;  // shown repaired
    };
    std::optional<SavedFrom> saved_from_;
    // The central area's scroll in the last frame, and where a new page
    // starts in the next one.
    float central_scroll_ = 0;
    std::optional<float> page_scroll_;
    // The folder the loaded scan was read from.
    std::optional<std::string> scanned_folder_;
    std::optional<std::uint64_t> no_cnas_scan_;
    bool no_cnas_ = false;
    // A scan ended and what it freed is still to be given back to the system,
    // once the page has settled (update()).
    bool scan_memory_to_release_ = false;
};

// The body of the scan thread: scans `folder` and sends progress and the final
// message through `tx`. An exception escaping the scan ends the body without a
// final message, which the window reports as an interrupted reading.
void scan_worker(std::string folder, ScanChannel::Sender tx, const ScanFunction& scanner) noexcept;

// The body of the thread a folder choice starts: scans `folder` as
// scan_worker does; when that fails and PCPAIE folders lie below it, sends
// them (Found) and reads each in turn as batch_worker does.
void folder_worker(std::string folder, ScanChannel::Sender tx, const ScanFunction& scanner) noexcept;

// The body of a batch job's thread: reads each task's folder with its
// decisions and, with `target`, writes its pack and summary there, sending
// FolderStarted, its scan's progress and FolderDone for each, then BatchDone.
void batch_worker(std::vector<BatchTask> tasks, std::optional<BatchTarget> target,
                  ScanChannel::Sender tx, const ScanFunction& scanner) noexcept;

// Scan threads that have not ended yet (they are detached).
int scan_workers_running();

// Content of the progress card.
void progress_gauge(const ScanProgress& progress, float pulse, float shown_percent);
// The progress card around progress_gauge, under `heading` when not empty.
void progress_card(std::string_view heading, const ScanProgress& progress, float pulse,
                   float shown_percent);
// Title of a progress stage key.
const char* stage_title(std::string_view stage);

// The theme, text styles and spacing of the window, installed once.
void apply_theme(ImGuiStyle& style);

// What a benchmark learns of the window as it runs (bench/probed/): when a
// key is pressed in it, when a frame is drawn and when one is presented. The
// program users run has none.
class WindowProbe {
public:
    virtual ~WindowProbe() = default;
    // The dialogs the window uses instead of the system's; null: the system's.
    virtual std::unique_ptr<Dialogs> dialogs() { return nullptr; }
    virtual void key_pressed() {}
    virtual void frame_drawn(const SalvboxApp&) {}
    virtual void frame_presented() {}
};

// Opens the window and runs it until it is closed: true. False when the
// window or its drawing surface cannot be had, after telling the user why.
bool run(WindowProbe* probe = nullptr);

}  // namespace salvane
