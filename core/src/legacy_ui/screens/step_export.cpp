// The export step's card: the summary, then either the errors that block the
// export, the save button, or the success panel with the platform's import
// instructions and the button of the pack's printed summary. Saving builds
// the signed pack, asks for a file name, forces the extension "salvbox",
// writes the file safely and confirms it; the summary (PDF) of that pack is
// saved the same way.
//
// Sections: file writing · page · save · summary.
#include "dbf.hpp"
#include "kit/layout.hpp"
#include "kit/texts.hpp"
#include "kit/widgets.hpp"
#include "platform/files.hpp"
#include "screens/screens.hpp"
#include "summary.hpp"
#include "text.hpp"

#ifndef SALVANE_PLATFORM_URL
#error "SALVANE_PLATFORM_URL (the declaration platform's address) is set by the build"
#endif

namespace salvane {

// The address is the SALVANE_PLATFORM_URL macro given by the build; the #error above stops
// compilation when the build leaves it unset.
std::string_view platform_address() { return SALVANE_PLATFORM_URL; }

// ---- file writing ----------------------------------------------------------------

std::string with_extension(const std::string& path, std::string_view extension) {
    // The dot is looked for in the name that platform::file_name_of gives, not in the whole path,
    // so a dot in a folder name is never taken for an extension.
    const std::string name = platform::file_name_of(path);
    const std::size_t dot = name.rfind('.');
    const std::string suffix = "." + std::string(extension);
    // a name whose only dot leads (".salvbox") has no extension
    if (dot == std::string::npos || dot == 0) return path + suffix;
    // The comparison is exact, so "pack.SALVBOX" with "salvbox" has its ".SALVBOX" cut off and
    // becomes "pack.salvbox".
    if (std::string_view(name).substr(dot) == suffix) return path;
    // Only the last extension is replaced, by cutting name.size() - dot characters off the path:
    // "out/a.b.pdf" gives name "a.b.pdf" and dot 3, so 4 characters go and "salvbox" yields
    // "out/a.b.salvbox".
    return path.substr(0, path.size() - (name.size() - dot)) + suffix;
}

std::string with_salvbox_extension(const std::string& path) {
    return with_extension(path, "salvbox");
}

namespace {

// Asks before a save replaces an existing file: true to go on.
bool may_write(Dialogs& dialogs, const std::string& target) {
    // The question is asked only when the target exists; a "no" returns false and the caller
    // writes nothing. The name shown passes through repair_utf8 first.
    return !platform::exists(target) ||
           dialogs.ask_yes_no("Salvane", "Le fichier \u00AB\u00A0" +
                                             repair_utf8(platform::file_name_of(target)) +
                                             "\u00A0\u00BB existe d\u00E9j\u00E0. Le remplacer\u00A0?");
}

}  // namespace

// ---- page --------------------------------------------------------------------------

void SalvboxApp::step_export() {
    text("Exporter le pack", 20, INK);
    gap(8);
    const std::size_t declared = shown_declared()->employees.size();
    // Blank or whitespace-only fields show as "—" and "matricule ?" in the summary line rather
    // than as empty text.
    const std::string_view company = trim_ws(company_name);
    const std::string_view number = trim_ws(employer_number);
    text("DAS " + std::to_string(year) + " \u2014 " + std::to_string(declared) +
             " salari\u00E9s, " + std::string(company.empty() ? "\u2014" : company) + " (" +
             std::string(number.empty() ? "matricule ?" : number) + ")",
         14, MUTED, Family::Proportional, true);
    const std::string platform(platform_address());
    text("Le pack est import\u00E9 sur " + platform +
             " : la validation finale, le paiement et les fichiers officiels se font sur la "
             "plateforme.",
         12, MUTED, Family::Proportional, true);

    gap(20);
    // The shared view is held for the whole frame; its memos are mutable, so the const view still
    // keeps the error list's layout from one frame to the next.
    const std::shared_ptr<const FindingsView> findings = shown_findings();
    const Findings& found = findings->found;
    // Errors come first: while any remains, neither the save button nor the success panel is
    // drawn, even after an earlier save.
    if (!found.errors.empty()) {
        const std::vector<std::string>& labels = *findings->labels;
        // Passing scan.version() makes the list start again at its top when the findings come from
        // a newer scan.
        issue_list(
            "Corrigez ces erreurs d'abord", found.errors, DANGER, DANGER_TINT,
            [&labels](const Issue& issue) { return label_for(labels, issue); },
            "Cliquez une erreur pour retrouver dans le tableau ou cliquez Modifier pour corriger",
            [this](RowAction action) {
                if (action.kind == RowAction::Kind::Focus) {
                    // A click on an error's message scrolls the table to that employee; "Modifier"
                    // opens his editor instead.
                    focus_employee(action.row, true);
                } else {
                    open_edit(action.row);
                }
            },
            findings->errors_memo, scan.version());
    } else if (saved_path) {
        FrameStyle panel;
        panel.fill = SUCCESS_TINT;
        panel.border_width = 1;
        panel.border = SUCCESS_LINE;
        panel.radius = 12;
        panel.margin = margin_all(20);
        panel.width = available_width();
        frame(panel, [&] {
            text("\u2713 Pack enregistr\u00E9", 14, SUCCESS_STRONG);
            gap(4);
            text(*saved_path, 12, SUCCESS, Family::Monospace, true);
            gap(16);
            const std::string steps[] = {
                "1. Ouvrez " + platform + " et lancez une d\u00E9claration",
                "2. \u00C0 l'\u00E9tape \u00AB Salari\u00E9s \u00BB, importez ce fichier .salvbox "
                "(zone d'import)",
                "3. Entreprise, salari\u00E9s et salaires sont pr\u00E9-remplis \u2014 "
                "v\u00E9rifiez, "
                "payez, t\u00E9l\u00E9chargez",
            };
            for (const std::string& s : steps)
                text(s, 14, SUCCESS_DEEP, Family::Proportional, true);
            // The import steps show for any saved path, but the summary button needs saved_from_;
            // this return leaves only the panel's lambda.
            if (!saved_from_) return;
            gap(16);
            // save_summary runs while the panel is drawn, so a summary it records is shown just
            // below in the same frame.
            if (react_btn(kAuto, 0, 14, "Enregistrer le r\u00E9capitulatif (PDF)\u2026", true, true)
                    .clicked) {
                save_summary();
            }
            if (saved_from_ && saved_from_->summary_path) {
                gap(4);
                text("\u2713 R\u00E9capitulatif enregistr\u00E9 : " + *saved_from_->summary_path, 12,
                     SUCCESS, Family::Proportional, true);
            }
        });
    } else if (react_btn(available_width(), 48, 16, "Enregistrer le pack (.salvbox)", false, true)
                   .clicked &&
               scan) {
        // The button is drawn whatever the state, and its click counts only when a scan is
        // present.
        save_pack();
    }

    // 24 points over the item spacing below whichever block stands above,
    // measured from its edge (a framed block leaves more behind it than a button)
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x,
                                     ImGui::GetItemRectMax().y + ImGui::GetStyle().ItemSpacing.y + 24));
    // This button is the page's only way back, to the preview; the cursor above places it 24
    // points plus the item spacing under the last block.
    if (react_btn(kAuto, 0, 14, "\u2190 Retour", true, true).clicked) step = Step::Preview;
}

// ---- save --------------------------------------------------------------------------

PackInput SalvboxApp::pack_input() const {
    // Text fields are kept trimmed: these are the values forget_outdated_save compares with the
    // current ones.
    PackInput input;
    input.excluded = excluded;
    input.fixes = fixes;
    input.employer_number = std::string(trim_ws(employer_number));
    input.company_name = std::string(trim_ws(company_name));
    input.address = std::string(trim_ws(address));
    input.paying_centre = std::string(trim_ws(paying_centre));
    input.include_no_cnas = include_no_cnas;
    return input;
}

// Runs each frame from update: a saved pack stays shown only while the scan version, year,
// exclusions, fixes, the no-CNAS flag and the four trimmed text fields all equal what it was built
// from; any change drops the path and the success panel, and the save button comes back.
void SalvboxApp::forget_outdated_save() {
    if (!saved_path || !saved_from_) return;
    const SavedFrom& from = *saved_from_;
    const PackInput& in = from.input;
    // Current text is trimmed before comparing, so spaces typed around a field keep the save
    // shown.
    const auto same_text = [](const std::optional<std::string>& kept, const std::string& now) {
        return kept && *kept == trim_ws(now);
    };
    if (from.scan == scan.version() && from.year == year && in.excluded == excluded &&
        in.fixes == fixes && in.include_no_cnas == include_no_cnas &&
        same_text(in.employer_number, employer_number) &&
        same_text(in.company_name, company_name) && same_text(in.address, address) &&
        same_text(in.paying_centre, paying_centre)) {
        return;
    }
    saved_path.reset();
    saved_from_.reset();
}

void SalvboxApp::save_pack() {
    if (!scan) return;
    PackInput input = pack_input();
    // When building fails, its message goes to the red banner and no file dialog opens.
    auto built = pack::build_signed_pack(*scan, year, input);
    if (!built) {
        error = built.error();
        return;
    }

    // The dialog proposes the pack's own file name in the current folder; a cancel returns nullopt
    // and nothing is written.
    const std::optional<std::string> chosen = dialogs_->save_file(
        SaveRequest{"Enregistrer le pack", built->file_name, "Pack Salvane", "salvbox", folder});
    if (!chosen) return;
    // The extension is forced after the dialog, so may_write asks about this final name, which may
    // differ from the one the dialog approved.
    const std::string target = with_salvbox_extension(*chosen);
    if (!may_write(*dialogs_, target)) return;
    // When writing fails, the French description of the error goes to the banner and the earlier
    // saved state is left as it was.
    if (auto written = platform::write_file_replacing(target, built->json); !written) {
        error = "\u00C9criture impossible : " + platform::describe_fr(written.error());
        return;
    }

    // The path shown is repaired for display; the raw target is kept in saved_from_ to find the
    // summary's folder and the pack's name.
    saved_path = repair_utf8(target);
    // The built document is kept shared so the summary can be made later without building the pack
    // again; summary_path starts empty for each new pack.
    saved_from_ = SavedFrom{scan.version(), year, std::move(input),
                            std::make_shared<const PackDocument>(std::move(built->document)),
                            target, std::nullopt};
    error.reset();  // the banner told of an earlier failure
    std::string message = "Pack cr\u00E9\u00E9 : " + *saved_path + "\n" +
                          std::to_string(built->employee_count) +
                          " salari\u00E9(s) \u2014 ann\u00E9e " + std::to_string(year) + ".";
    // The missing NAS line appears only when at least one is missing.
    if (built->missing_nas_count != 0) {
        message += "\n" + std::to_string(built->missing_nas_count) +
                   " N\u00B0 SS manquant(s) \u2014 \u00E0 compl\u00E9ter sur le site.";
    }
    dialogs_->message_box("Salvane", message);
}

// ---- summary -----------------------------------------------------------------------

void SalvboxApp::save_summary() {
    // Without a pack saved in this session there is no document to summarise.
    if (!saved_from_ || !saved_from_->document) return;
    const PackDocument& document = *saved_from_->document;
    const std::string pack_target = saved_from_->target;
    // The summary dialog opens in the folder of the saved pack, proposing a name derived from the
    // document.
    const std::optional<std::string> chosen = dialogs_->save_file(
        SaveRequest{"Enregistrer le r\u00E9capitulatif", summary_file_name(document),
                    "R\u00E9capitulatif PDF", "pdf", platform::folder_of(pack_target)});
    if (!chosen) return;
    const std::string target = with_extension(*chosen, "pdf");
    // The overwrite question comes before the PDF is built, so a refusal costs no building.
    if (!may_write(*dialogs_, target)) return;
    // The PDF is built from the kept document, given the pack's file name and the current local
    // time.
    const auto pdf = build_summary_pdf(document, platform::file_name_of(pack_target), local_now());
    if (!pdf) {
        error = pdf.error();
        return;
    }
    if (auto written = platform::write_file_replacing(target, *pdf); !written) {
        error = "\u00C9criture impossible : " + platform::describe_fr(written.error());
        return;
    }
    // Recorded for the panel's confirmation line; a later save_pack replaces saved_from_ and with
    // it this path.
    saved_from_->summary_path = repair_utf8(target);
    error.reset();  // the banner told of an earlier failure
}

}  // namespace salvane
