// GTK 3 implementation of the native dialogs. GTK is initialised lazily at the
// first dialog, restricted to X11 and kept off the process locale but for its
// messages, which are French whatever the user's locale settings (GTK ships
// its French catalogue; numbers stay untouched); its settings stay in memory
// and the recent-files list is off, so a dialog persists nothing. After each
// dialog the pending GTK events are pumped so that the dialog really closes.
#include <gtk/gtk.h>

#include <clocale>
#include <cstdio>

#include "system/dialogs.hpp"

namespace salvane {

namespace {

bool gtk_ready() {
    static const bool ready = [] {
        gdk_set_allowed_backends("x11");
        gtk_disable_setlocale();
        // Messages only: C.UTF-8 exists on every machine, and with it the
        // LANGUAGE list picks the French catalogue.
        std::setlocale(LC_MESSAGES, "C.UTF-8");
        g_setenv("LANGUAGE", "fr", TRUE);
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
        if (!gtk_init_check(nullptr, nullptr)) return false;
        if (GtkSettings* settings = gtk_settings_get_default()) {
            g_object_set(settings, "gtk-recent-files-enabled", FALSE, nullptr);
        }
        return true;
    }();
    return ready;
}

void pump_gtk_events() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

std::optional<std::string> run_chooser(GtkFileChooserNative* chooser) {
    std::optional<std::string> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            chosen = std::string(name);
            g_free(name);
        }
    }
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
    g_object_unref(chooser);
    pump_gtk_events();
    return chosen;
}

class GtkDialogs final : public Dialogs {
public:
    std::optional<std::string> pick_folder(const std::string& title) override {
        if (!gtk_ready()) return std::nullopt;
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new(title.c_str(), nullptr,
                                        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Choisir",
                                        "_Annuler");
        return run_chooser(chooser);
    }

    std::optional<std::string> save_file(const SaveRequest& request) override {
        if (!gtk_ready()) return std::nullopt;
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
            request.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Enregistrer",
            "_Annuler");
        GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
        if (request.start_folder) {
            gtk_file_chooser_set_current_folder(fc, request.start_folder->c_str());
        }
        gtk_file_chooser_set_current_name(fc, request.proposed_name.c_str());
        if (!request.filter_extension.empty()) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, request.filter_name.c_str());
            const std::string pattern = "*." + request.filter_extension;
            gtk_file_filter_add_pattern(filter, pattern.c_str());
            gtk_file_chooser_add_filter(fc, filter);  // the chooser takes the reference
        }
        return run_chooser(chooser);
    }

    void message_box(const std::string& caption, const std::string& text) override {
        if (!gtk_ready()) return;
        GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                                GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
        // GTK 3 shows the image of an information box only when one is set.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget* icon = gtk_image_new_from_icon_name("dialog-information", GTK_ICON_SIZE_DIALOG);
        gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
        G_GNUC_END_IGNORE_DEPRECATIONS
        gtk_widget_show(icon);
        gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
        pump_gtk_events();
    }

    bool ask_yes_no(const std::string& caption, const std::string& question) override {
        if (!gtk_ready()) return false;
        GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                                GTK_BUTTONS_NONE, "%s", question.c_str());
        gtk_dialog_add_buttons(GTK_DIALOG(box), "_Non", GTK_RESPONSE_NO, "_Oui", GTK_RESPONSE_YES,
                               nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
        gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
        const bool yes = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_YES;
        gtk_widget_destroy(box);
        pump_gtk_events();
        return yes;
    }
};

}  // namespace

std::unique_ptr<Dialogs> make_native_dialogs() { return std::make_unique<GtkDialogs>(); }

void report_startup_failure(const std::string& text) {
    std::fprintf(stderr, "Salvane : %s\n", text.c_str());
    error_box(text);  // without a display, the standard error stream is all there is
}

void error_box(const std::string& text) {
    if (!gtk_ready()) return;
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                            GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), "Salvane");
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    pump_gtk_events();
}

}  // namespace salvane
