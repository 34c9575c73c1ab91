// The platform's native dialogs behind a small interface, so that tests can
// replace them: the folder picker, the save-file dialog, the information
// message box and a yes-or-no question. Each call blocks until the user has
// answered. Paths are the system's bytes on POSIX and UTF-8 on Windows, as the
// file layer takes them. One implementation per system (dialogs_gtk.cpp,
// dialogs_win.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace salvane {

struct SaveRequest {
    std::string title;
    std::string proposed_name;
    std::string filter_name;       // e.g. "Pack Salvane"
    std::string filter_extension;  // without the dot, e.g. "salvbox"
    std::optional<std::string> start_folder;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A folder chosen by the user; nothing when cancelled or unavailable.
    virtual std::optional<std::string> pick_folder(const std::string& title) = 0;
    // A file path chosen by the user; nothing when cancelled or unavailable.
    // The dialog asks nothing about an existing file: the caller does.
    virtual std::optional<std::string> save_file(const SaveRequest& request) = 0;
    // A modal information box, with its icon and a single OK button.
    virtual void message_box(const std::string& caption, const std::string& text) = 0;
    // A modal question with the answers « Oui » and « Non »; true for Oui.
    virtual bool ask_yes_no(const std::string& caption, const std::string& question) = 0;
};

// The system's dialogs, set up on first use on the interface thread.
std::unique_ptr<Dialogs> make_native_dialogs();

// Tells the user, when even the window cannot be had, why the program ends:
// on the standard error stream and, where the system can still show one, in
// a message box.
void report_startup_failure(const std::string& text);

// A message box titled « Salvane » with the error icon, where the system can
// show one (nothing without a display); returns once it is closed.
void error_box(const std::string& text);

}  // namespace salvane
