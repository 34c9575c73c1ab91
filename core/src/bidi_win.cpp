// FriBidi from libfribidi-0.dll, loaded by its full path in the program's
// folder (never from the search path) and its functions looked up by name.
#include <windows.h>

#include "bidi.hpp"

namespace salvane::bidi {

namespace {

// Joined to the folder given to load, so the library is opened by its full path and never searched
// for by name.
constexpr wchar_t kLibrary[] = L"libfribidi-0.dll";

using BidiType = FriBidiCharType (*)(FriBidiChar);
using JoiningType = FriBidiArabicProp (*)(FriBidiChar);
using Log2Vis = FriBidiLevel (*)(const FriBidiChar*, FriBidiStrIndex, FriBidiParType*,
                                 FriBidiChar*, FriBidiStrIndex*, FriBidiStrIndex*,
                                 FriBidiLevel*);

// Filled all at once or not at all: load assigns the table only after all three lookups succeed,
// so a non-null log2vis means the other two are set as well.
struct Functions {
    BidiType bidi_type = nullptr;
    JoiningType joining_type = nullptr;
    Log2Vis log2vis = nullptr;
};

// Shared by load, ready and the three wrappers. The library is never freed once its table is
// stored, so these pointers stay valid for the rest of the program.
Functions& functions() {
    static Functions loaded;
    return loaded;
}

// A function of the library, or null. A FARPROC goes through the generic
// function pointer type to the function's own type.
template <class Function>
Function find(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// Starts at MAX_PATH characters and doubles while the name fills the buffer, since a full buffer
// may hold a cut-off name: 260, then 520, then 1040. Gives an empty path when the name cannot be
// had.
std::filesystem::path program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::expected<void, std::string> load(const std::filesystem::path& folder) {
    Functions& f = functions();
    // Already loaded, whichever folder it came from: a later call keeps the first library and
    // ignores its folder.
    if (f.log2vis != nullptr) return {};
    const std::filesystem::path file = folder / kLibrary;
    // With this flag, the libraries the DLL itself needs are looked for in its own folder first.
    HMODULE library = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) {
        return std::unexpected(
            "Salvane ne trouve pas libfribidi-0.dll \u00E0 c\u00F4t\u00E9 de salvane.exe. "
            "Extrayez tout le dossier du fichier zip (clic droit \u2192 Extraire tout\u2026) "
            "puis lancez salvane.exe depuis le dossier extrait.");
    }
    Functions found{find<BidiType>(library, "fribidi_get_bidi_type"),
                    find<JoiningType>(library, "fribidi_get_joining_type"),
                    find<Log2Vis>(library, "fribidi_log2vis")};
    // A DLL lacking any of the three functions is unloaded and the table left empty, so the
    // fallbacks below keep applying.
    if (found.bidi_type == nullptr || found.joining_type == nullptr || found.log2vis == nullptr) {
        FreeLibrary(library);
        return std::unexpected(
            "Salvane ne peut pas utiliser le libfribidi-0.dll plac\u00E9 \u00E0 c\u00F4t\u00E9 "
            "de salvane.exe : il n'est pas une version compatible de FriBidi. Remettez celui "
            "qu'apporte Salvane, ou installez Salvane \u00E0 nouveau.");
    }
    f = found;
    return {};
}

std::expected<void, std::string> ready() {
    // A function-local static is initialised once, on the first call, so the program's folder is
    // tried a single time and its result is kept.
    static const std::expected<void, std::string> first = load(program_folder());
    // A library loaded since then, from another folder through load, wins over a kept failure.
    if (functions().log2vis != nullptr) return {};
    return first;
}

namespace {

// The functions, FriBidi tried from the program's folder first if need be.
const Functions& at_hand() {
    // The outcome is ignored here: a failure shows as null pointers, which each wrapper checks.
    if (functions().log2vis == nullptr) (void)ready();
    return functions();
}

}  // namespace

FriBidiCharType bidi_type(FriBidiChar c) {
    const Functions& f = at_hand();
    return f.bidi_type != nullptr ? f.bidi_type(c) : FRIBIDI_TYPE_LTR;
}

FriBidiArabicProp joining_type(FriBidiChar c) {
    const Functions& f = at_hand();
    if (f.joining_type == nullptr) return static_cast<FriBidiArabicProp>(FRIBIDI_JOINING_TYPE_U);
    return f.joining_type(c);
}

FriBidiLevel log2vis(const FriBidiChar* logical, FriBidiStrIndex length,
                     FriBidiParType* direction, FriBidiChar* visual,
                     FriBidiStrIndex* visual_to_logical, FriBidiLevel* levels) {
    const Functions& f = at_hand();
    if (f.log2vis == nullptr) return 0;
    return f.log2vis(logical, length, direction, visual, nullptr, visual_to_logical, levels);
}

}  // namespace salvane::bidi
