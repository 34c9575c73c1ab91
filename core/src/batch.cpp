// One folder of the batch read and written: the scan, the checks and the pack
// as salvane-cli's check and pack make them, the folder's state told from
// them, and its files written whole under the names the export proposes,
// never twice the same name in one batch.
//
// Sections: states · reading and judging · writing · the whole batch.
#include "batch.hpp"

#include <utility>

#include "dbf.hpp"
#include "platform/files.hpp"
#include "summary.hpp"
#include "text.hpp"
#include "validate.hpp"

namespace salvane::batch {

// ---- states ------------------------------------------------------------------------

std::string_view state_text(FolderState state) {
    // Gives the French label the batch report shows for each state.
    switch (state) {
        case FolderState::Ready:
            return "prêt";
        case FolderState::ToComplete:
            return "à compléter";
        case FolderState::ToCorrect:
            return "à corriger";
        case FolderState::Unreadable:
            return "illisible";
        case FolderState::NothingToDeclare:
            return "rien à déclarer";
        case FolderState::NameTaken:
            return "nom déjà pris";
        case FolderState::NotWritten:
            return "écriture impossible";
    }
    // Reached only for a value that no case returns for.
    return "illisible";
}

// A report counts as written only if it is in a state that allows writing and has at least one
// file. A pack file written before a failed summary leaves files non-empty, but the state is then
// NotWritten, so this is false.
bool FolderReport::written() const {
    const bool writable = state == FolderState::Ready || state == FolderState::ToComplete ||
                          state == FolderState::ToCorrect;
    return writable && !files.empty();
}

namespace {

// A name in a sentence, between guillemets.
std::string quoted(std::string_view text) {
    // The no-break spaces keep each guillemet on the same line as the name.
    return "\u00AB\u00A0" + std::string(text) + "\u00A0\u00BB";
}

// ---- reading and judging -----------------------------------------------------------

// The checks' findings about the employer (those of no employee), one sentence after another.
std::string employer_findings(const Findings& findings) {
    std::string text;
    for (const Issue& issue : findings.warnings) {
        // Findings tied to a row belong to an employee and are skipped. Errors never appear here.
        // Warnings "A." and "B." without rows give "A. B.".
        if (issue.row) continue;
        if (!text.empty()) text += ' ';
        text += issue.message;
    }
    return text;
}

// The pack's input from the decisions: the employer texts trimmed, as the
// window's export and salvane-cli pack make it.
PackInput decided_pack_input(const ScanCompany& company, const FolderDecisions& decisions) {
    // Decided employer texts replace the scanned company's texts as a whole, not field by field.
    const EmployerTexts texts = decisions.employer.value_or(
        EmployerTexts{company.employer_number, company.company_name, company.address,
                      company.paying_centre});
    PackInput input;
    input.excluded = decisions.excluded;
    input.fixes = decisions.fixes;
    input.employer_number = std::string(trim_ws(texts.employer_number));
    input.company_name = std::string(trim_ws(texts.company_name));
    input.address = std::string(trim_ws(texts.address));
    input.paying_centre = std::string(trim_ws(texts.paying_centre));
    input.include_no_cnas = decisions.include_no_cnas;
    return input;
}

// Holds only a report: there is no year, no names and no pack, so write() does nothing for it.
FolderReading unreadable(const FoundFolder& folder, std::string reason) {
    FolderReading reading;
    reading.report.folder = folder;
    reading.report.state = FolderState::Unreadable;
    reading.report.reason = std::move(reason);
    return reading;
}

}  // namespace

FolderReading judge_folder(const FoundFolder& folder, const ScanResult& scan,
                           const FolderDecisions& decisions, bool with_pack, bool allow_errors) {
    FolderReading reading;
    FolderReport& report = reading.report;
    report.folder = folder;
    // A scan without a company gives empty employer texts, which the checks then judge.
    const ScanCompany company = scan.company.value_or(ScanCompany{});
    // As the preview: the employer texts untrimmed; the report's trimmed.
    const EmployerTexts texts = decisions.employer.value_or(
        EmployerTexts{company.employer_number, company.company_name, company.address,
                      company.paying_centre});
    report.employer_number = trim_ws(texts.employer_number);
    report.company_name = trim_ws(texts.company_name);
    report.alerts = scan.alerts.size();
    report.years = scan.years;
    // Without a decided year and without any year in the scan, the folder stops here, before any
    // check.
    if (!decisions.year && scan.years.empty()) {
        report.state = FolderState::NothingToDeclare;
        report.reason = "Aucune ann\u00E9e de paie dans ce dossier.";
        return reading;
    }
    // A decided year wins; otherwise the scan's first year is used. The 0 can only be passed over,
    // since an empty list with no decision has already returned.
    const std::uint32_t year = decisions.year.value_or(scan.years.empty() ? 0 : scan.years.front());
    report.year = year;

    const std::vector<Effective> declared = declared_effs(
        {&scan, year, &decisions.excluded, &decisions.fixes, decisions.include_no_cnas});
    const Findings findings = check_declaration(
        {texts.employer_number, texts.company_name, texts.paying_centre}, year, declared);
    report.declared = declared.size();
    report.payroll_mass_cents = payroll_mass(declared);
    report.errors = findings.errors.size();
    report.warnings = findings.warnings.size();
    // Errors make the folder ToCorrect. Unless allow_errors is set, it returns without names or a
    // pack, so nothing is written; with it set, the folder goes on and can be written while still
    // ToCorrect.
    if (!findings.errors.empty()) {
        report.state = FolderState::ToCorrect;
        if (!allow_errors) return reading;
    } else if (std::string missing = employer_findings(findings); !missing.empty()) {
        report.state = FolderState::ToComplete;
        report.reason = std::move(missing);
    } else {
        report.state = FolderState::Ready;
    }

    // Here the texts are trimmed, whereas the checks above were given them untrimmed.
    const PackInput input = decided_pack_input(company, decisions);
    auto name = pack::pack_file_name(scan, year, input);
    // A folder whose pack cannot be named has nothing to declare, and its reason is the error.
    if (!name) {
        report.state = FolderState::NothingToDeclare;
        report.reason = std::move(name.error());
        return reading;
    }
    PackDocument named;  // what the summary's name is made of
    named.year = year;
    named.company = pack::pack_company(scan, input);
    report.names = {std::move(*name), summary_file_name(named)};
    // Stopping here judges the folder and proposes its names without building the pack.
    if (!with_pack) return reading;

    auto pack = pack::build_signed_pack(scan, year, input);
    if (!pack) {
        report.state = FolderState::NothingToDeclare;
        report.reason = std::move(pack.error());
        // Names are cleared so the report proposes no file for a pack that does not exist.
        report.names.clear();
        return reading;
    }
    report.signature = pack->document.signature;
    reading.pack = std::move(*pack);
    return reading;
}

FolderReading read_decided_folder(const FoundFolder& folder, const FolderDecisions& decisions,
                                  const ProgressSink& progress, const FolderScanner& scanner) {
    const auto scan = scanner ? scanner(folder.path, progress) : scan_folder_fr(folder.path, progress);
    if (!scan) return unreadable(folder, scan.error());
    return judge_folder(folder, *scan, decisions, true);
}

FolderReading read_batch_folder(const FoundFolder& folder, const BatchOptions& options,
                                const ProgressSink& progress) {
    // A batch folder takes no exclusions, fixes or employer texts; only the year, the no-CNAS
    // choice and allow_errors come from the options.
    const auto scan = scan_folder_fr(folder.path, progress);
    if (!scan) return unreadable(folder, scan.error());
    FolderDecisions decisions;
    decisions.year = options.year;
    decisions.include_no_cnas = options.include_no_cnas;
    return judge_folder(folder, *scan, decisions, true, options.allow_errors);
}

// ---- writing -----------------------------------------------------------------------

BatchOutput::BatchOutput(std::string folder, std::optional<pdf::DateTime> summaries_made)
    : folder_(std::move(folder)), summaries_made_(summaries_made) {}

void BatchOutput::write(FolderReading& reading) {
    if (!reading.pack) return;
    // Moving the pack out and resetting it makes a second write of the same reading do nothing.
    const PackOutput pack = std::move(*reading.pack);
    reading.pack.reset();
    FolderReport& report = reading.report;

    std::vector<std::string> names{pack.file_name};
    if (summaries_made_) names.push_back(summary_file_name(pack.document));
    for (const std::string& name : names) {
        // Names are compared in upper case, so two names that differ only in case clash. Every
        // name is checked before any is taken, so on a clash no name is taken and no file is
        // written.
        if (const auto taken = taken_.find(upper_utf8(name)); taken != taken_.end()) {
            report.state = FolderState::NameTaken;
            report.reason =
                quoted(name) + " est déjà écrit pour le dossier " + quoted(taken->second) + ".";
            return;
        }
    }
    // Names are taken before any write, so they stay taken even if the summary or a write below
    // fails.
    for (const std::string& name : names) taken_.emplace(upper_utf8(name), report.folder.relative);

    std::optional<std::string> pdf;
    if (summaries_made_) {
        auto made = build_summary_pdf(pack.document, pack.file_name, *summaries_made_);
        // The summary is built before anything is written, so when it fails no file of this folder
        // exists.
        if (!made) {
            report.state = FolderState::NotWritten;
            report.reason = "Récapitulatif impossible : " + made.error();
            return;
        }
        pdf = std::move(*made);
    }
    const auto put = [&](const std::string& name, std::string_view bytes) {
        const auto written =
            platform::write_file_replacing(platform::join_path(folder_, name), bytes);
        if (written) {
            report.files.push_back(name);
            return true;
        }
        report.state = FolderState::NotWritten;
        report.reason = "Écriture impossible de " + quoted(name) + " : " +
                        platform::describe_fr(written.error()) + ".";
        return false;
    };
    // The summary is written only after the pack's JSON has been written. When pdf is set,
    // names.back() is the summary's name.
    if (put(names.front(), pack.json) && pdf) put(names.back(), *pdf);
}

// ---- the whole batch ---------------------------------------------------------------

std::vector<FolderReport> run_batch(const std::vector<FoundFolder>& folders,
                                    const BatchOptions& options, BatchOutput& output,
                                    const std::function<void(const FolderReport&)>& done) {
    std::vector<FolderReport> reports;
    reports.reserve(folders.size());
    for (const FoundFolder& folder : folders) {
        // Each folder is read, written and reported before the next is read, so only one pack is
        // held at a time. Names stay taken across the whole batch inside output.
        FolderReading reading = read_batch_folder(folder, options);
        output.write(reading);
        // The callback sees the report after the write, so it can see NameTaken or NotWritten.
        if (done) done(reading.report);
        reports.push_back(std::move(reading.report));
    }
    return reports;
}

}  // namespace salvane::batch
