// The platform's native dialogs behind a small interface, so that tests can
// replace them: the folder picker, the save-file dialog and the information
// message box. Each call blocks until the user has answered.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace salvane {

struct SaveRequest {
    std::string title;
    std::string proposed_name;
    std::string filter_name;       // e.g. "Pack Salvane"
    std::string filter_extension;  // without the dot, e.g. "salvbox"
    std::optional<std::filesystem::path> start_folder;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A folder chosen by the user; nothing when cancelled or unavailable.
    virtual std::optional<std::filesystem::path> pick_folder(const std::string& title) = 0;
    // A file path chosen by the user; nothing when cancelled or unavailable.
    virtual std::optional<std::filesystem::path> save_file(const SaveRequest& request) = 0;
    // A modal information box with a single OK button.
    virtual void message_box(const std::string& caption, const std::string& text) = 0;
};

// The GTK 3 dialogs, initialised on first use.
std::unique_ptr<Dialogs> make_native_dialogs();

}  // namespace salvane
