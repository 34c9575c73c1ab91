// The accountant's batch: the PCPAIE folders found under one folder (one per
// client, side by side or a few levels down), each read in turn, checked,
// and its pack (and printed summary) written into one destination folder
// under the names the single export proposes, with one report per folder.
// Nothing here draws: the window and salvane-cli share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack.hpp"
#include "pcpaie.hpp"
#include "summary_pdf.hpp"

namespace salvane::batch {

// ---- finding the folders -------------------------------------------------------

// How far the search goes. A client's folder sits right under the chosen one
// (C:\PCPAIE\CLIENT1) or a level or two lower (a share sorted by office, then
// by client): three levels below the chosen folder are looked at, no deeper.
struct FolderSearch {
    int depth = 3;
    // Past this many PCPAIE folders, or this many folders looked into, the
    // search stops and says so: the chosen folder is too wide (a whole disk).
    std::size_t max_found = 500;
    std::size_t max_listed = 5000;
};

// A folder of the search, as a path to open and as the names that lead to it
// from the chosen folder, joined by "/" on every system ("." for the chosen
// folder itself), as reports show it.
struct FoundFolder {
    std::string path;
    std::string relative;
    bool operator==(const FoundFolder&) const = default;
};

// A folder below the chosen one that could not be looked into, and why (in
// French). A PCPAIE folder may hide in it.
struct UnreadableFolder {
    FoundFolder folder;
    std::string reason;
    bool operator==(const UnreadableFolder&) const = default;
};

struct FoundFolders {
    // The PCPAIE folders, ordered by the names that lead to them, folder by
    // folder, letter case aside first (then by bytes): the same order on
    // every system.
    std::vector<FoundFolder> folders;
    std::vector<UnreadableFolder> unreadable;  // in the same order
};

// The PCPAIE folders under `root`: those holding a PERS0.DTA found as the scan
// finds its tables (a regular file, its name in any letter case). When `root`
// is one itself, it is the only one: its sub-folders are backups or
// archives of that same client. Below it, likewise, a PCPAIE folder is one
// result and what it holds is not searched. Links to folders (and Windows'
// junctions) are never followed: the search stays inside `root`. Fails,
// in French, when `root` cannot be listed or past the limits of `search`.
std::expected<FoundFolders, std::string> find_pcpaie_folders(const std::string& root,
                                                             const FolderSearch& search = {});

// ---- reading a folder ------------------------------------------------------------

// What the user asks of every folder of the batch, as of `salvane-cli pack`.
struct BatchOptions {
    std::optional<std::uint32_t> year;  // else each folder's most recent year
    bool include_no_cnas = false;
    bool allow_errors = false;  // the pack written even while the checks report errors
};

enum class FolderState : std::uint8_t {
    Ready,  // no error, nothing to say of the employer: written
    // No error, but the checks find the employer's number, name or paying
    // centre missing or malformed: written, as the export writes it, to be
    // completed here or on the declaration platform.
    ToComplete,
    ToCorrect,         // the checks report errors: written only when allowed
    Unreadable,        // the scan failed
    NothingToDeclare,  // no employee to write for the year
    NameTaken,         // an earlier folder of the batch took its file names
    NotWritten,        // writing failed (a full disk, a forbidden folder)
};

// The state as the reports show it: "prêt", "à compléter", "à corriger",
// "illisible", "rien à déclarer", "nom déjà pris", "écriture impossible".
std::string_view state_text(FolderState state);

struct FolderReport {
    FoundFolder folder;
    FolderState state = FolderState::Unreadable;
    // Why the folder is not ready, in French: the scan's failure, the
    // findings about the employer, the year without pay, the folder that took
    // the names, the failed write. Empty for a ready folder and for one with
    // errors (they are counted).
    std::string reason;
    std::string employer_number;        // as scanned, trimmed; empty when unknown
    std::string company_name;           // likewise
    std::optional<std::uint32_t> year;  // none when unreadable or without any pay year
    std::size_t declared = 0;
    std::int64_t payroll_mass_cents = 0;
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t alerts = 0;          // what makes the scanned figures doubtful
    std::string signature;           // the pack's, once built
    std::vector<std::string> files;  // the names written into the destination, pack first
    // The folder's pay years, most recent first (none when unreadable).
    std::vector<std::uint32_t> years;
    // The names its pack and summary take in a destination, pack first, when
    // its state lets it be written.
    std::vector<std::string> names;

    // Whether every file of the folder was written.
    bool written() const;
    bool operator==(const FolderReport&) const = default;
};

// A folder read, with its pack when its state lets it be written.
struct FolderReading {
    FolderReport report;
    std::optional<PackOutput> pack;
};

// Scans the folder and checks it as `salvane-cli check` does (the scanned
// employer, no exclusion, no correction), then builds the pack that
// `salvane-cli pack` builds with the same options, unless the errors forbid
// it. The scan's reports go to `progress`. Only the report and the pack
// outlive the call: a batch holds one folder's reading at a time.
FolderReading read_batch_folder(const FoundFolder& folder, const BatchOptions& options,
                                const ProgressSink& progress = {});

// ---- a folder as the window decides it ----------------------------------------------

// The employer's texts as the user typed them, untrimmed (the checks read
// them so; the pack trims them).
struct EmployerTexts {
    std::string employer_number;
    std::string company_name;
    std::string address;
    std::string paying_centre;
    bool operator==(const EmployerTexts&) const = default;
};

// What the user decided for one folder of the batch in the window: the
// preview's year, exclusions, corrections, employer texts and NO_CNAS toggle.
// Only these outlive the folder's reading: the folder is read again whenever
// it is opened, judged for another year or written.
struct FolderDecisions {
    std::optional<std::uint32_t> year;      // else the folder's most recent year
    std::optional<EmployerTexts> employer;  // else as scanned
    Exclusions excluded;
    Fixes fixes;
    bool include_no_cnas = false;
    bool operator==(const FolderDecisions&) const = default;
};

// The report of a scanned folder with `decisions` applied, as the preview and
// the export of that state judge it, with the names of its files when it may
// be written; with `with_pack`, its pack too (errors forbid it unless
// `allow_errors`). Reads no file.
FolderReading judge_folder(const FoundFolder& folder, const ScanResult& scan,
                           const FolderDecisions& decisions, bool with_pack,
                           bool allow_errors = false);

// Reads a folder with `scanner` (scan_folder_fr when empty), its reports going
// to `progress`, and judges it with `decisions`, its pack built when its
// state lets it be written (never with errors).
using FolderScanner =
    std::function<std::expected<ScanResult, std::string>(std::string, const ProgressSink&)>;
FolderReading read_decided_folder(const FoundFolder& folder, const FolderDecisions& decisions,
                                  const ProgressSink& progress = {},
                                  const FolderScanner& scanner = {});

// ---- writing ---------------------------------------------------------------------

// The destination of one batch. Two folders of a batch may give the same
// file names (two copies of one client, two folders without an employer
// number): the first, in the batch's order, is written, and each later one
// is refused as NameTaken, naming the folder that took the names. Names are
// compared letter case aside, as Windows does. A file left there by an
// earlier run is replaced, whole, as the export replaces it.
class BatchOutput {
public:
    // Into `folder`, which must exist; with `summaries_made`, each pack's
    // printed summary (PDF) beside it, made at that time.
    BatchOutput(std::string folder, std::optional<pdf::DateTime> summaries_made);

    // Writes the reading's pack, and its summary, each whole or not at all
    // (platform::write_file_replacing), and notes them in its report; the
    // pack is let go of. Does nothing without a pack.
    void write(FolderReading& reading);

private:
    std::string folder_;
    std::optional<pdf::DateTime> summaries_made_;
    std::map<std::string, std::string, std::less<>> taken_;  // upper-cased name → relative folder
};

// Reads each folder in turn and writes what may be written into `output`,
// giving `done` each report as the folder is done.
std::vector<FolderReport> run_batch(const std::vector<FoundFolder>& folders,
                                    const BatchOptions& options, BatchOutput& output,
                                    const std::function<void(const FolderReport&)>& done = {});

}  // namespace salvane::batch
