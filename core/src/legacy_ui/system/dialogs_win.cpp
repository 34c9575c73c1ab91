// The Windows shell's dialogs: IFileOpenDialog picking a folder,
// IFileSaveDialog with one named file type, and message boxes, all owned by
// the program's window and worded in UTF-16. COM is initialised on the
// interface thread, at the first dialog.
#include <windows.h>

#include <shobjidl.h>

#include <cstdio>

#include "platform/wide_win.hpp"
#include "system/dialogs.hpp"

namespace salvane {

namespace {

using platform::narrow;
using platform::widen;

// CoInitializeEx runs once, on whichever thread first asks for a dialog, and that thread joins the
// apartment. Its result is kept, so after a failure every dialog gives nothing and the call is
// never tried again.
bool com_ready() {
    static const bool ready = SUCCEEDED(
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    return ready;
}

// Releases a COM interface at the end of its scope.
template <class T>
struct ComPtr {
    T* p = nullptr;
    ~ComPtr() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
    // For a creation call to fill. Use it only while p is null: a pointer already held is
    // overwritten without being released.
    T** out() { return &p; }
};

// The dialog's choice as a path, or nothing when it was cancelled.
std::optional<std::string> chosen_path(IFileDialog* dialog) {
    ComPtr<IShellItem> item;
    // GetResult fails when nothing was chosen; item then stays null and its destructor releases
    // nothing.
    if (FAILED(dialog->GetResult(item.out()))) return std::nullopt;
    wchar_t* path = nullptr;
    // GetDisplayName allocates the string with the COM task allocator, so it is converted to UTF-8
    // before CoTaskMemFree frees it.
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
        return std::nullopt;
    std::string utf8 = narrow(path);
    CoTaskMemFree(path);
    return utf8;
}

class WindowsDialogs final : public Dialogs {
public:
    std::optional<std::string> pick_folder(const std::string& title) override {
        if (!com_ready()) return std::nullopt;
        ComPtr<IFileOpenDialog> dialog;
        if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(dialog.out()))))
            return std::nullopt;
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        // The dialog's own options are read first and kept; FOS_DONTADDTORECENT keeps the folder
        // out of the shell's recent items.
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                           FOS_DONTADDTORECENT);
        dialog->SetTitle(widen(title).c_str());
        // Show also fails when the user cancels, so a cancel and an error both give nothing.
        if (FAILED(dialog->Show(GetActiveWindow()))) return std::nullopt;
        return chosen_path(dialog.p);
    }

    std::optional<std::string> save_file(const SaveRequest& request) override {
        if (!com_ready()) return std::nullopt;
        ComPtr<IFileSaveDialog> dialog;
        if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(dialog.out()))))
            return std::nullopt;
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        // The program asks about an existing file itself, about the final name.
        dialog->SetOptions((options & ~FOS_OVERWRITEPROMPT) | FOS_FORCEFILESYSTEM |
                           FOS_PATHMUSTEXIST | FOS_NOREADONLYRETURN | FOS_DONTADDTORECENT);
        dialog->SetTitle(widen(request.title).c_str());
        const std::wstring name = widen(request.filter_name);
        // COMDLG_FILTERSPEC holds only pointers, so both strings must live through SetFileTypes;
        // the extension "salvbox" gives L"*.salvbox".
        const std::wstring pattern = L"*." + widen(request.filter_extension);
        if (!request.filter_extension.empty()) {
            const COMDLG_FILTERSPEC filter{name.c_str(), pattern.c_str()};
            dialog->SetFileTypes(1, &filter);
            // Added to a name the user types without an extension.
            dialog->SetDefaultExtension(widen(request.filter_extension).c_str());
        }
        dialog->SetFileName(widen(request.proposed_name).c_str());
        if (request.start_folder) {
            ComPtr<IShellItem> folder;
            // A start folder the shell cannot parse is ignored, and the dialog opens where it
            // would by default.
            if (SUCCEEDED(SHCreateItemFromParsingName(widen(*request.start_folder).c_str(),
                                                      nullptr, IID_PPV_ARGS(folder.out()))))
                dialog->SetFolder(folder.p);
        }
        if (FAILED(dialog->Show(GetActiveWindow()))) return std::nullopt;
        return chosen_path(dialog.p);
    }

    void message_box(const std::string& caption, const std::string& text) override {
        // MessageBoxW needs no COM, so the box shows even when com_ready has failed.
        MessageBoxW(GetActiveWindow(), widen(text).c_str(), widen(caption).c_str(),
                    MB_OK | MB_ICONINFORMATION);
    }

    bool ask_yes_no(const std::string& caption, const std::string& question) override {
        // MB_DEFBUTTON2 makes Non the default, so Enter answers no. Any result other than IDYES, a
        // failure included, gives false.
        return MessageBoxW(GetActiveWindow(), widen(question).c_str(), widen(caption).c_str(),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    }
};

}  // namespace

std::unique_ptr<Dialogs> make_native_dialogs() { return std::make_unique<WindowsDialogs>(); }

void report_startup_failure(const std::string& text) {
    std::fprintf(stderr, "Salvane : %s\n", text.c_str());
    // The text reaches the stream before the modal box blocks this thread.
    std::fflush(stderr);
    error_box(text);
}

void error_box(const std::string& text) {
    // With no owner window, the box shows even before the program's window exists.
    MessageBoxW(nullptr, widen(text).c_str(), L"Salvane", MB_OK | MB_ICONERROR);
}

}  // namespace salvane
