// The export step's card: the summary, then either the errors that block the
// export, the save button, or the success panel with the platform's import
// instructions. Saving builds the signed pack, asks for a file name, forces
// the extension "salvbox", writes the file safely and confirms it.
//
// Sections: file writing · page · save.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "text.hpp"
#include "dbf.hpp"
#include "screens.hpp"
#include "widgets.hpp"

#ifndef SALVANE_PLATFORM_URL
#error "SALVANE_PLATFORM_URL (the declaration platform's address) is set by the build"
#endif

namespace salvane {

// Fixed at build time; the #error above stops a build that leaves it unset.
std::string_view platform_address() { return SALVANE_PLATFORM_URL; }

// ---- file writing ----------------------------------------------------------------

std::filesystem::path with_salvbox_extension(std::filesystem::path path) {
    // a name whose only dot leads (".salvbox") has a stem and no extension
    if (path.extension() == ".salvbox" && !path.stem().empty()) return path;
    // replace_extension turns "pack" or "pack.json" into "pack.salvbox", and ".salvbox" into
    // ".salvbox.salvbox"; "pack.salvbox" is returned unchanged above.
    path.replace_extension("salvbox");
    return path;
}

namespace {

std::string system_error(int code) { return std::strerror(code); }

// Owns an open descriptor and the temporary file's name until it is committed.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // Closes a descriptor still open and removes a file never committed, so every early return
    // leaves no temporary file.
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    // Creates a new file beside `target`; never opens an existing one.
    std::expected<void, std::string> create(const std::filesystem::path& target) {
        // Names look like "<target>.<pid>-<n>.tmp"; the counter is static and atomic, so names
        // made within the process differ.
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path candidate = target;
            candidate += "." + std::to_string(::getpid()) + "-" +
                         std::to_string(counter.fetch_add(1)) + ".tmp";
            // O_EXCL fails with EEXIST on a name that exists; that name is retried, up to 100
            // times, while any other error ends creation at once.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                path_ = candidate;
                return {};
            }
            if (errno != EEXIST) return std::unexpected(system_error(errno));
        }
        return std::unexpected(system_error(EEXIST));
    }

    std::expected<void, std::string> write_all(std::string_view bytes) {
        // write may take only part of the buffer, so the loop drops what was written and goes on;
        // EINTR is retried.
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(system_error(errno));
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        // The data is forced to disk before the rename; EINVAL and EROFS, where syncing is not
        // supported, are let through.
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
            return std::unexpected(system_error(errno));
        }
        const int fd = fd_;
        // fd_ is cleared before close, so the destructor never closes it again even when close
        // fails; EINTR from close is not treated as a failure.
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) return std::unexpected(system_error(errno));
        return {};
    }

    // Puts the written file in the target's place.
    std::expected<void, std::string> commit(const std::filesystem::path& target) {
        // The temporary file sits beside the target, so the rename stays in one directory and
        // replaces any existing target in one step.
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            return std::unexpected(system_error(errno));
        }
        // Clearing the name keeps the destructor from unlinking the committed file.
        path_.clear();
        return {};
    }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace

// Create, write, then commit; a failure at any step returns its message, the destructor removes
// the temporary file, and the target is left as it was.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path,
                                                      std::string_view bytes) {
    TempFile temp;
    if (auto made = temp.create(path); !made) return made;
    if (auto written = temp.write_all(bytes); !written) return written;
    return temp.commit(path);
}

// ---- page --------------------------------------------------------------------------

void SalvboxApp::step_export() {
    text("Exporter le pack", 20, INK);
    gap(8);
    const std::size_t declared = shown_declared()->employees.size();
    const std::string_view company = trim_ws(company_name);
    const std::string_view number = trim_ws(employer_number);
    // An empty trimmed company name shows as a dash, and an empty employer number as "matricule
    // ?".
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
    const std::shared_ptr<const FindingsView> findings = shown_findings();
    const Findings& found = findings->found;
    // Errors come first: while any remain, neither the save button nor the success panel is drawn.
    if (!found.errors.empty()) {
        const std::vector<std::string>& labels = *findings->labels;
        issue_list(
            "Corrigez ces erreurs d'abord", found.errors, DANGER, DANGER_TINT,
            [&labels](const Issue& issue) { return label_for(labels, issue); },
            "Cliquez une erreur pour retrouver dans le tableau ou cliquez Modifier pour corriger",
            [this](RowAction action) {
                if (action.kind == RowAction::Kind::Focus) {
                    focus_employee(action.row, true);
                } else {
                    open_edit(action.row);
                }
            },
            findings->errors_memo);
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
        });
    } else if (react_btn(available_width(), 48, 16, "Enregistrer le pack (.salvbox)", false, true)
                   .clicked &&
               scan) {
        save_pack();
    }

    gap(24);
    if (react_btn(kAuto, 0, 14, "\u2190 Retour", true, true).clicked) step = Step::Preview;
}

// ---- save --------------------------------------------------------------------------

void SalvboxApp::save_pack() {
    if (!scan) return;
    PackInput input;
    // The pack is built from exclusions, fixes and the trimmed employer fields; the four text
    // fields keep their untrimmed edits.
    input.excluded = excluded;
    input.fixes = fixes;
    input.employer_number = std::string(trim_ws(employer_number));
    input.company_name = std::string(trim_ws(company_name));
    input.address = std::string(trim_ws(address));
    input.paying_centre = std::string(trim_ws(paying_centre));
    input.include_no_cnas = include_no_cnas;
    auto built = pack::build_signed_pack(*scan, year, input);
    // A build failure goes to error, and no file dialog is opened.
    if (!built) {
        error = built.error();
        return;
    }

    const std::optional<std::filesystem::path> chosen = dialogs_->save_file(
        SaveRequest{"Enregistrer le pack", built->file_name, "Pack Salvane", "salvbox", folder});
    // Cancelling the dialog leaves everything unchanged.
    if (!chosen) return;
    // Whatever name the user types, the file ends in ".salvbox".
    const std::filesystem::path target = with_salvbox_extension(*chosen);
    if (auto written = write_file_replacing(target, built->json); !written) {
        error = "\u00C9criture impossible : " + written.error();
        return;
    }

    // Set only after the write succeeds, which switches the page to the success panel.
    saved_path = repair_utf8(target.string());
    std::string message = "Pack cr\u00E9\u00E9 : " + *saved_path + "\n" +
                          std::to_string(built->employee_count) +
                          " salari\u00E9(s) \u2014 ann\u00E9e " + std::to_string(year) + ".";
    // The missing social-security line is added only when some are missing.
    if (built->missing_nas_count != 0) {
        message += "\n" + std::to_string(built->missing_nas_count) +
                   " N\u00B0 SS manquant(s) \u2014 \u00E0 compl\u00E9ter sur le site.";
    }
    dialogs_->message_box("Salvane", message);
}

}  // namespace salvane
