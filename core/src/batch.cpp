// One folder of the batch read and written: the scan, the checks and the pack
// as salvane-cli's check and pack make them, the folder's state told from
// them, and its files written whole under the names the export proposes,
// never twice the same name in one batch.
//
// Sections: states · reading · writing · the whole batch.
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
    return "illisible";
}

bool FolderReport::written() const {
    const bool writable = state == FolderState::Ready || state == FolderState::ToComplete ||
                          state == FolderState::ToCorrect;
    return writable && !files.empty();
}

namespace {

// A name in a sentence, between guillemets.
std::string quoted(std::string_view text) {
    return "\u00AB\u00A0" + std::string(text) + "\u00A0\u00BB";
}

// ---- reading -----------------------------------------------------------------------

// The pack's input as salvane-cli pack makes it right after a scan: the
// scanned employer texts trimmed, no exclusion, no correction.
PackInput scanned_pack_input(const ScanCompany& company, bool include_no_cnas) {
    PackInput input;
    input.employer_number = std::string(trim_ws(company.employer_number));
    input.company_name = std::string(trim_ws(company.company_name));
    input.address = std::string(trim_ws(company.address));
    input.paying_centre = std::string(trim_ws(company.paying_centre));
    input.include_no_cnas = include_no_cnas;
    return input;
}

// The checks' findings about the employer (those of no employee), one sentence after another.
std::string employer_findings(const Findings& findings) {
    std::string text;
    for (const Issue& issue : findings.warnings) {
        if (issue.row) continue;
        if (!text.empty()) text += ' ';
        text += issue.message;
    }
    return text;
}

}  // namespace

FolderReading read_batch_folder(const FoundFolder& folder, const BatchOptions& options,
                                const ProgressSink& progress) {
    FolderReading reading;
    FolderReport& report = reading.report;
    report.folder = folder;
    const auto scan = scan_folder_fr(folder.path, progress);
    if (!scan) {
        report.state = FolderState::Unreadable;
        report.reason = scan.error();
        return reading;
    }
    const ScanCompany company = scan->company.value_or(ScanCompany{});
    report.employer_number = trim_ws(company.employer_number);
    report.company_name = trim_ws(company.company_name);
    report.alerts = scan->alerts.size();
    if (!options.year && scan->years.empty()) {
        report.state = FolderState::NothingToDeclare;
        report.reason = "Aucune année de paie dans ce dossier.";
        return reading;
    }
    const std::uint32_t year = options.year.value_or(scan->years.empty() ? 0 : scan->years.front());
    report.year = year;

    // As the preview right after a scan: the employer texts untrimmed.
    const std::vector<Effective> declared =
        declared_effs({&*scan, year, nullptr, nullptr, options.include_no_cnas});
    const Findings findings = check_declaration(
        {company.employer_number, company.company_name, company.paying_centre}, year, declared);
    report.declared = declared.size();
    report.payroll_mass_cents = payroll_mass(declared);
    report.errors = findings.errors.size();
    report.warnings = findings.warnings.size();
    if (!findings.errors.empty()) {
        report.state = FolderState::ToCorrect;
        if (!options.allow_errors) return reading;
    } else if (std::string missing = employer_findings(findings); !missing.empty()) {
        report.state = FolderState::ToComplete;
        report.reason = std::move(missing);
    } else {
        report.state = FolderState::Ready;
    }

    auto pack =
        pack::build_signed_pack(*scan, year, scanned_pack_input(company, options.include_no_cnas));
    if (!pack) {
        report.state = FolderState::NothingToDeclare;
        report.reason = std::move(pack.error());
        return reading;
    }
    report.signature = pack->document.signature;
    reading.pack = std::move(*pack);
    return reading;
}

// ---- writing -----------------------------------------------------------------------

BatchOutput::BatchOutput(std::string folder, std::optional<pdf::DateTime> summaries_made)
    : folder_(std::move(folder)), summaries_made_(summaries_made) {}

void BatchOutput::write(FolderReading& reading) {
    if (!reading.pack) return;
    const PackOutput pack = std::move(*reading.pack);
    reading.pack.reset();
    FolderReport& report = reading.report;

    std::vector<std::string> names{pack.file_name};
    if (summaries_made_) names.push_back(summary_file_name(pack.document));
    for (const std::string& name : names) {
        if (const auto taken = taken_.find(upper_utf8(name)); taken != taken_.end()) {
            report.state = FolderState::NameTaken;
            report.reason =
                quoted(name) + " est déjà écrit pour le dossier " + quoted(taken->second) + ".";
            return;
        }
    }
    for (const std::string& name : names) taken_.emplace(upper_utf8(name), report.folder.relative);

    std::optional<std::string> pdf;
    if (summaries_made_) {
        auto made = build_summary_pdf(pack.document, pack.file_name, *summaries_made_);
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
    if (put(names.front(), pack.json) && pdf) put(names.back(), *pdf);
}

// ---- the whole batch ---------------------------------------------------------------

std::vector<FolderReport> run_batch(const std::vector<FoundFolder>& folders,
                                    const BatchOptions& options, BatchOutput& output,
                                    const std::function<void(const FolderReport&)>& done) {
    std::vector<FolderReport> reports;
    reports.reserve(folders.size());
    for (const FoundFolder& folder : folders) {
        FolderReading reading = read_batch_folder(folder, options);
        output.write(reading);
        if (done) done(reading.report);
        reports.push_back(std::move(reading.report));
    }
    return reports;
}

}  // namespace salvane::batch
