// The input of the window target: a sequence of events, each an operation byte
// and its operand bytes, which fuzz_window turns into pointer, keyboard, text,
// clipboard, window and frame events. The answers of the dialogs the window
// opens (folder, save, yes or no) are the next bytes at the moment it asks.
// Bytes past the end read as 0: the dialogs are then cancelled. Shared by the
// target and the seed writer, which writes its seeds with `Script`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

namespace salvane::fuzz::window {

// Operation = byte % kOpCount; the operands follow.
enum class Op : std::uint8_t {
    Frames,       // b: 1 + (b & 7) frames of kFrameTimes[(b >> 3) & 3], kScanBudgets[(b >> 5) & 3]
    MoveTo,       // x, y: the pointer to (x / 255, y / 255) of the window
    MoveToLabel,  // label, nth: the pointer over a labelled widget, scrolled into sight
    ClickLabel,   // label, nth: a left click in the middle of one
    ClickWidget,  // index, mode: a click on the widget index % count of the last frame
    ClickHere,    // mode: a click where the pointer is
    Press,        // button: a button goes down where the pointer is
    Release,      // button: and up
    Wheel,        // v, h: the wheel turns by v / 16 (and h / 16 sideways), signed
    Key,          // key, mods: a key pressed with modifiers (kMod*), released a frame later
    TypeAscii,    // c: the character c (a NUL, a control character or Latin-1 above 0x7F)
    TypeSpecial,  // i: the character kSpecials[i % size]
    TypeBlock,    // block, offset: a character of one of kBlocks
    TypeInvalid,  // i: the bytes kInvalid[i % size] typed as UTF-8
    Clipboard,    // n, n tokens: the clipboard's text (see token_text)
    Resize,       // w, h: the window becomes 940 + 8w by 600 + 4h points
    Focus,        // b: the window loses (b even) or gains the focus
    WaitScan,     // frames until the folder's reading is over
    Leave,        // the pointer leaves the window
    Count
};
inline constexpr unsigned kOpCount = static_cast<unsigned>(Op::Count);

inline constexpr float kFrameTimes[] = {1.0f / 60, 1.0f / 240, 0.1f, 0.6f};
// Messages of the reading let through per frame: all of them, none, one, three.
inline constexpr int kAllMessages = -1;
inline constexpr int kScanBudgets[] = {kAllMessages, 0, 1, 3};

// The keys of Op::Key (key % kKeyCount), in the toolkit's order (ImGuiKey_).
enum Key : std::uint8_t {
    kTab, kLeft, kRight, kUp, kDown, kPageUp, kPageDown, kHome, kEnd, kInsert, kDelete,
    kBackspace, kSpace, kEnter, kEscape, kKeyPadEnter, kA, kC, kV, kX, kY, kZ, kKeyCount
};

// Modifier bits of Op::Key; kHold keeps the key down over a few frames.
inline constexpr std::uint8_t kModCtrl = 1, kModShift = 2, kModAlt = 4, kModSuper = 8,
                              kHold = 16;
// Click modes of Op::ClickWidget and Op::ClickHere: the button is mode & 3
// (3 is the left one too), then a double click, a press off the middle of
// the widget (at its top-left corner).
inline constexpr std::uint8_t kClickDouble = 4, kClickCorner = 8;

// The smallest window, in points (window.cpp keeps the window at least this).
inline constexpr float kMinWidth = 940, kMinHeight = 600;

// Labels of the widgets the screens draw, for Op::MoveToLabel and
// Op::ClickLabel; one that begins with '*' matches the labels ending with
// the rest. A widget out of sight is scrolled to with the wheel; a label
// not found that way leaves the pointer where it is.
inline constexpr std::string_view kLabels[] = {
    "Choisir le dossier de paie\u2026",
    "Changer de dossier",
    "Continuer vers l'export \u2192",
    "Retour",
    "\u2190 Retour",
    "Enregistrer le pack (.salvbox)",
    "\u270E Modifier",
    "\u270E",
    "\u2715",
    "\u21A9",
    "Annuler",
    "Enregistrer les modifications",
    "Rechercher (nom, matricule, N\u00B0 SS)\u2026",
    "10 ou 12 chiffres",
    "10 chiffres",
    "",
    "ex. BENALI",
    "ex. MOHAMED",
    "JJ/MM/AAAA ou AAAA-MM-JJ",
    "Optionnel",
    "ex. CHAUFFEUR, INGENIEUR...",
    "* cliquer pour inclure",
    "* cliquer pour exclure",
    "* en erreur",
    "* en erreur \u2014 filtr\u00E9",
    "* exclu(s) \u2014 r\u00E9tablir",
    "Dossier de paie",
    "Aper\u00E7u",
    "Export",
    "*2025",
    "*2024",
    "*2023",
};

// Characters worth typing: accents, composed and combining, Arabic letters
// and digits, Lam and Alef (a ligature), Hebrew, the marks, embeddings and
// isolates of bidirectional text, joiners, a byte-order mark, no-break
// spaces, the replacement character, emoji, a CJK letter, the last code
// point, a lone surrogate, line breaks, tab, DEL and NUL.
inline constexpr char32_t kSpecials[] = {
    U'\u00E9', U'\u00EF', U'\u00C7', U'\u0301', U'\u0300', U'\u0645', U'\u062D', U'\u062F',
    U'\u0639', U'\u0644', U'\u0627', U'\u0660', U'\u0669', U'\u05D0', U'\u200E', U'\u200F',
    U'\u202B', U'\u202C', U'\u2067', U'\u2069', U'\u200D', U'\u200C', U'\uFEFF', U'\u00A0',
    U'\u202F', U'\uFFFD', U'\U0001F600', U'\u4E2D', U'\U0010FFFF', 0xD800, U'\n', U'\r',
    U'\t', 0x7F, 0,
};

// Blocks of characters for Op::TypeBlock, kept few so that the atlas, which
// bakes every character met, stays small over a long run.
struct Block {
    char32_t first;
    unsigned size;
};
inline constexpr Block kBlocks[] = {
    {0x0600, 0x100},  // Arabic
    {0xFE70, 0x90},   // Arabic presentation forms B
    {0x0590, 0x70},   // Hebrew
    {0x0300, 0x70},   // combining marks
    {0x2000, 0x70},   // general punctuation: spaces, marks, embeddings, isolates
    {0x0180, 0x80},   // Latin Extended-B
};

// Byte strings that are not UTF-8: a lone continuation byte, overlong forms,
// a cut sequence, a surrogate, beyond U+10FFFF, bytes never used.
inline constexpr std::string_view kInvalid[] = {
    "\x80", "\xC0\xAF", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\xC3",
    "a\xE9" "b", "\xF0\x9F\x98", "\xE0\x80\xAF",
};

// The text of one clipboard token: a byte below 0x80 stands for itself,
// the others for kSpecials or kInvalid.
inline std::string token_text(std::uint8_t t) {
    if (t < 0x80) return std::string(1, static_cast<char>(t));
    const unsigned i = t - 0x80u;
    if (i % 2 == 0) {
        const char32_t c = kSpecials[(i / 2) % std::size(kSpecials)];
        std::string out;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    }
    return std::string(kInvalid[(i / 2) % std::size(kInvalid)]);
}

// ---- the dialogs' answers --------------------------------------------------------

// The folder dialog answers byte % (count + 1): 0 cancels, then these folders
// in this order, then the scan target's seed folders (fuzz/corpus/scan) in
// the order of their names.
enum class FolderAnswer : std::uint8_t {
    Cancel,
    Sample,   // the sample folder of tests/support, as `salvane-cli sample` writes it
    Names,    // Arabic, UTF-16, decomposed and invalid names, faulty NAS, NO_CNAS; its own
              // name in Arabic
    Empty,    // an empty folder
    Missing,  // a folder that does not exist
    File,     // a file, not a folder
    BadName,  // a small sample under a name that is not UTF-8
    Damaged,  // the sample with its PERS0.DTA cut inside its header
    FirstCorpus,
};

// The save dialog answers byte % size: a path under the process's own
// temporary folder, or nothing (cancelled).
enum class SaveAnswer : std::uint8_t {
    Cancel,
    Proposed,      // the name the window proposed
    NoExtension,   // "pack": the extension is added
    OtherExtension,  // "pack.txt": replaced
    OnlyExtension,   // ".salvbox"
    Existing,      // a file that exists: the window asks whether to replace it
    Folder,        // "dossier.salvbox", a folder: asked, then the writing fails
    MissingFolder,  // in a folder that does not exist: the writing fails
    Arabic,        // an Arabic name
    NotUtf8,       // a name that is not UTF-8
    Count
};

// ---- writing an input ------------------------------------------------------------

// Builds an input event by event (for the seeds).
class Script {
public:
    Script& op(Op o, std::initializer_list<std::uint8_t> operands = {}) {
        bytes_ += static_cast<char>(o);
        for (const std::uint8_t b : operands) bytes_ += static_cast<char>(b);
        return *this;
    }
    // A dialog's answer, right after the event that opens it.
    Script& answer(std::uint8_t b) {
        bytes_ += static_cast<char>(b);
        return *this;
    }
    Script& answer(FolderAnswer a) { return answer(static_cast<std::uint8_t>(a)); }
    Script& answer(SaveAnswer a) { return answer(static_cast<std::uint8_t>(a)); }

    Script& frames(unsigned count = 1, unsigned dt = 0, unsigned budget = 0) {
        return op(Op::Frames,
                  {static_cast<std::uint8_t>(((count - 1) & 7) | ((dt & 3) << 3) | (budget << 5))});
    }
    Script& click(std::string_view label, std::uint8_t nth = 0) {
        return op(Op::ClickLabel, {label_index(label), nth});
    }
    Script& key(std::uint8_t key, std::uint8_t mods = 0) { return op(Op::Key, {key, mods}); }
    Script& type(std::string_view ascii) {
        for (const char c : ascii) op(Op::TypeAscii, {static_cast<std::uint8_t>(c)});
        return *this;
    }
    Script& special(std::uint8_t i) { return op(Op::TypeSpecial, {i}); }
    Script& wait_scan() { return op(Op::WaitScan); }
    Script& resize(std::uint8_t w, std::uint8_t h) { return op(Op::Resize, {w, h}); }

    const std::string& bytes() const { return bytes_; }

    static std::uint8_t label_index(std::string_view label) {
        for (std::size_t i = 0; i < std::size(kLabels); ++i)
            if (kLabels[i] == label) return static_cast<std::uint8_t>(i);
        return 0xFF;  // no such label: the seed writer checks
    }

private:
    std::string bytes_;
};

}  // namespace salvane::fuzz::window
