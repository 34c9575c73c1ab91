// The dBASE table reader: header and descriptors checked before they are
// trusted, records read through one 128 KiB buffer, fields decoded from
// windows-1252 (memo texts windows-1256) or a byte-order-marked Unicode form,
// into a record that may be reused from one read to the next.
//
// Sections: code pages · UTF-8 and UTF-16 · decode_text · white space ·
// values written in place · numbers · lookup helpers · files ·
// public text helpers · DbfReader::open · records and fields.
#include "dbf.hpp"


#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace salvane {

namespace {

// ---- code pages ---------------------------------------------------------------
// The upper halves of windows-1252 and windows-1256 as the WHATWG Encoding
// Standard maps them (windows-1252 keeps 81, 8D, 8F, 90, 9D as C1 controls).

constexpr char16_t kWindows1252High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

constexpr char16_t kWindows1256High[128] = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,  // 88
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,  // 98
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,  // B8
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,  // C0
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,  // C8
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,  // D0
    0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,  // D8
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,  // E8
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,  // F0
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,  // F8
};

// Each byte's UTF-8 encoding, ready to copy.
struct Utf8Bytes {
    char bytes[3] = {};
    unsigned char size = 0;
};
using CodePage = std::array<Utf8Bytes, 256>;

constexpr CodePage make_code_page(const char16_t (&high)[128]) {
    CodePage page{};
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned cp = b < 0x80 ? b : high[b - 0x80];
        Utf8Bytes& u = page[b];
        if (cp < 0x80) {
            u.bytes[0] = static_cast<char>(cp);
            u.size = 1;
        } else if (cp < 0x800) {
            u.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
            u.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
            u.size = 2;
        } else {
            u.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
            u.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            u.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
            u.size = 3;
        }
    }
    return page;
}

constexpr CodePage kWindows1252 = make_code_page(kWindows1252High);
constexpr CodePage kWindows1256 = make_code_page(kWindows1256High);

[[gnu::always_inline]] inline bool is_ascii(std::string_view bytes) {
    constexpr std::uint64_t kHigh8 = 0x8080808080808080ULL;
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::uint64_t word;
    if (n >= 8) {
        // Four words at a time, whole words, then the last eight bytes
        // (overlapping) for the rest.
        std::uint64_t any = 0;
        std::size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            std::uint64_t w0, w1, w2, w3;
            std::memcpy(&w0, p + i, 8);
            std::memcpy(&w1, p + i + 8, 8);
            std::memcpy(&w2, p + i + 16, 8);
            std::memcpy(&w3, p + i + 24, 8);
            any |= (w0 | w1) | (w2 | w3);
        }
        for (; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            any |= word;
        }
        std::memcpy(&word, p + n - 8, 8);
        return ((any | word) & kHigh8) == 0;
    }
    if (n >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        return ((head | tail) & 0x80808080U) == 0;
    }
    unsigned any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
    return (any & 0x80) == 0;
}

// Non-ASCII bytes through the code page.
[[gnu::noinline]] void decode_high_bytes(std::string_view bytes, const CodePage& page,
                                         std::string& out) {
    std::size_t size = 0;
    for (const char c : bytes) size += page[static_cast<unsigned char>(c)].size;
    // The second argument of the operation may be the grown capacity (libstdc++ 12).
    out.resize_and_overwrite(size, [&](char* dst, std::size_t) {
        for (const char c : bytes) {
            const Utf8Bytes& u = page[static_cast<unsigned char>(c)];
            dst[0] = u.bytes[0];
            if (u.size > 1) dst[1] = u.bytes[1];
            if (u.size > 2) dst[2] = u.bytes[2];
            dst += u.size;
        }
        return size;
    });
}

[[gnu::always_inline]] inline void decode_single_byte(std::string_view bytes, const CodePage& page,
                                                      std::string& out) {
    if (!is_ascii(bytes)) {
        decode_high_bytes(bytes, page, out);
        return;
    }
    out.resize_and_overwrite(bytes.size(), [&](char* dst, std::size_t) {
        std::memcpy(dst, bytes.data(), bytes.size());
        return bytes.size();
    });
}

// ---- UTF-8 and UTF-16 -----------------------------------------------------------

constexpr char32_t kReplacement = 0xFFFD;

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The WHATWG UTF-8 decoder: each maximal subpart of an ill-formed sequence
// becomes one U+FFFD.
std::string decode_utf8(std::string_view bytes) {
    if (is_ascii(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    char32_t cp = 0;
    int needed = 0;
    int seen = 0;
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            ++i;
            if (b < 0x80) {
                out.push_back(static_cast<char>(b));
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                if (b == 0xE0) lower = 0xA0;
                if (b == 0xED) upper = 0x9F;
                needed = 2;
                cp = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                if (b == 0xF0) lower = 0x90;
                if (b == 0xF4) upper = 0x8F;
                needed = 3;
                cp = b & 0x07;
            } else {
                append_utf8(out, kReplacement);
            }
            continue;
        }
        if (b < lower || b > upper) {
            // The byte starts over; it is not consumed.
            cp = 0;
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            append_utf8(out, kReplacement);
            continue;
        }
        ++i;
        lower = 0x80;
        upper = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        if (++seen == needed) {
            append_utf8(out, cp);
            cp = 0;
            needed = seen = 0;
        }
    }
    if (needed != 0) append_utf8(out, kReplacement);
    return out;
}

// The WHATWG UTF-16 decoder: unpaired surrogates and an odd last byte become U+FFFD.
std::string decode_utf16(std::string_view bytes, bool little_endian) {
    std::string out;
    out.reserve(bytes.size() / 2 * 3 + 3);
    char32_t lead = 0;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const unsigned b0 = static_cast<unsigned char>(bytes[i]);
        const unsigned b1 = static_cast<unsigned char>(bytes[i + 1]);
        const char32_t unit = little_endian ? (b1 << 8 | b0) : (b0 << 8 | b1);
        if (lead != 0) {
            const char32_t first = lead;
            lead = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            append_utf8(out, kReplacement);  // then the unit is read afresh
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            lead = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, unit);
        }
    }
    if (lead != 0 || i < bytes.size()) append_utf8(out, kReplacement);
    return out;
}

// ---- decode_text ------------------------------------------------------------------

enum class Mark { None, Utf8, Utf16Le, Utf16Be };

[[gnu::always_inline]] inline Mark byte_order_mark(std::string_view bytes) {
    if (bytes.empty() || static_cast<unsigned char>(bytes[0]) < 0xEF) return Mark::None;
    if (bytes.size() >= 3 && bytes.starts_with("\xEF\xBB\xBF")) return Mark::Utf8;
    if (bytes.size() >= 2 && bytes.starts_with("\xFF\xFE")) return Mark::Utf16Le;
    if (bytes.size() >= 2 && bytes.starts_with("\xFE\xFF")) return Mark::Utf16Be;
    return Mark::None;
}

// Decodes bytes that carry a byte-order mark; `mark` is not None.
std::string decode_marked(std::string_view bytes, Mark mark) {
    switch (mark) {
        case Mark::Utf8: return decode_utf8(bytes.substr(3));
        case Mark::Utf16Le: return decode_utf16(bytes.substr(2), true);
        default: return decode_utf16(bytes.substr(2), false);
    }
}

// ---- white space ------------------------------------------------------------------

// The bytes that a single-byte code page maps to White_Space characters: the
// ASCII ones and 0xA0 (no-break space) in both windows-1252 and windows-1256.
constexpr std::array<bool, 256> make_single_byte_space() {
    std::array<bool, 256> t{};
    for (unsigned b = 0x09; b <= 0x0D; ++b) t[b] = true;
    t[0x20] = true;
    t[0xA0] = true;
    return t;
}
constexpr std::array<bool, 256> kSingleByteSpace = make_single_byte_space();

bool is_ascii_space(unsigned char b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

// Length of the White_Space character that `text` starts with, 0 when none.
std::size_t leading_space(std::string_view t) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    if (t.empty()) return 0;
    const unsigned char b = at(0);
    if (b < 0x80) return is_ascii_space(b) ? 1 : 0;
    if (b == 0xC2 && t.size() >= 2) return at(1) == 0x85 || at(1) == 0xA0 ? 2 : 0;
    if (t.size() < 3) return 0;
    const unsigned char b1 = at(1);
    const unsigned char b2 = at(2);
    if (b == 0xE1) return b1 == 0x9A && b2 == 0x80 ? 3 : 0;  // U+1680
    if (b == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
    if (b != 0xE2) return 0;
    if (b1 == 0x80) return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
    return b1 == 0x81 && b2 == 0x9F ? 3 : 0;  // U+205F
}

// Length of the White_Space character that `text` ends with, 0 when none.
std::size_t trailing_space(std::string_view t) {
    if (t.empty()) return 0;
    const unsigned char last = static_cast<unsigned char>(t.back());
    if (last < 0x80) return is_ascii_space(last) ? 1 : 0;
    if (t.size() >= 2 && leading_space(t.substr(t.size() - 2)) == 2) return 2;
    if (t.size() >= 3 && leading_space(t.substr(t.size() - 3)) == 3) return 3;
    return 0;
}

[[gnu::always_inline]] inline std::string_view trim_single_byte(std::string_view bytes) {
    std::size_t begin = 0;
    std::size_t end = bytes.size();
    while (begin < end && kSingleByteSpace[static_cast<unsigned char>(bytes[begin])]) ++begin;
    // Fields are padded with spaces: skip them a word at a time (the last byte
    // of a little-endian word is its top byte).
    constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
    while (end - begin >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + end - 8, 8);
        const std::uint64_t differs = word ^ kEightSpaces;
        if (differs != 0) {
            end -= static_cast<std::size_t>(std::countl_zero(differs)) / 8;
            break;
        }
        end -= 8;
    }
    while (end > begin && kSingleByteSpace[static_cast<unsigned char>(bytes[end - 1])]) --end;
    return bytes.substr(begin, end - begin);
}

bool all_nul_or_space(std::string_view bytes) {
    for (const char c : bytes)
        if (c != '\0' && c != ' ') return false;
    return true;
}

// ---- values written in place --------------------------------------------------------
// A record read again and again keeps the memory of its texts: a value that
// stays Text (or Date) keeps its string, one that turns into Text from Date or
// back takes the other's string along, and one that stops being text leaves its
// string with the field's spare until the field holds text again.

// Parks the text memory of `out`, if any, in `spare`.
void park_text(DbfValue& out, std::string& spare) {
    std::string* text = nullptr;
    if (auto* t = std::get_if<DbfText>(&out)) text = &t->text;
    if (auto* d = std::get_if<DbfDate>(&out)) text = &d->text;
    if (text != nullptr && text->capacity() > spare.capacity()) spare = std::move(*text);
}

void set_empty(DbfValue& out, std::string& spare) {
    if (std::holds_alternative<DbfEmpty>(out)) return;
    park_text(out, spare);
    out.emplace<DbfEmpty>();
}

template <class T>
void set_scalar(DbfValue& out, std::string& spare, T value) {
    if (auto* held = std::get_if<T>(&out)) {
        *held = value;
        return;
    }
    park_text(out, spare);
    out.emplace<T>(value);
}

// The string of `out` as a Text (T = DbfText) or Date (T = DbfDate) value,
// made so with the text memory at hand; its content is to be overwritten.
template <class T>
[[gnu::noinline]] std::string& make_text_slot(DbfValue& out, std::string& spare) {
    std::string memory;
    if (auto* t = std::get_if<DbfText>(&out))
        memory = std::move(t->text);
    else if (auto* d = std::get_if<DbfDate>(&out))
        memory = std::move(d->text);
    else
        memory = std::move(spare);
    return out.emplace<T>(T{std::move(memory)}).text;
}

template <class T>
[[gnu::always_inline]] inline std::string& text_slot(DbfValue& out, std::string& spare) {
    if (auto* held = std::get_if<T>(&out)) return held->text;
    return make_text_slot<T>(out, spare);
}

// The bytes of a field or memo text without a byte-order mark, trimmed; empty
// when nothing is left. With `nul_is_blank`, bytes that are all NUL or space
// are nothing too.
[[gnu::always_inline]] inline std::string_view trimmed_unmarked(std::string_view bytes,
                                                                bool nul_is_blank) {
    const std::string_view trimmed = trim_single_byte(bytes);
    // Blank bytes leave a NUL at one end of what trimming keeps.
    if (nul_is_blank && !trimmed.empty() && (trimmed.front() == '\0' || trimmed.back() == '\0') &&
        all_nul_or_space(bytes))
        return {};
    return trimmed;
}

// Text of a field or memo in a single-byte code page unless marked, trimmed,
// written into `out` as Text, or Empty when nothing is left (see trimmed_unmarked).
[[gnu::always_inline]] inline void set_text(std::string_view bytes, const CodePage& page,
                                            bool nul_is_blank, DbfValue& out, std::string& spare) {
    const Mark mark = byte_order_mark(bytes);
    if (mark != Mark::None) {
        const std::string decoded = decode_marked(bytes, mark);
        const std::string_view trimmed = trim_ws(decoded);
        if (trimmed.empty())
            set_empty(out, spare);
        else
            text_slot<DbfText>(out, spare).assign(trimmed);
        return;
    }
    const std::string_view trimmed = trimmed_unmarked(bytes, nul_is_blank);
    if (trimmed.empty()) {
        set_empty(out, spare);
        return;
    }
    decode_single_byte(trimmed, page, text_slot<DbfText>(out, spare));
}

// The text set_text would write, "" for Empty: a view into `bytes` when they
// are plain ASCII, else into `storage`.
[[gnu::always_inline]] inline std::string_view text_view(std::string_view bytes,
                                                         const CodePage& page, bool nul_is_blank,
                                                         std::string& storage) {
    const Mark mark = byte_order_mark(bytes);
    if (mark != Mark::None) {
        storage = decode_marked(bytes, mark);
        return trim_ws(storage);
    }
    const std::string_view trimmed = trimmed_unmarked(bytes, nul_is_blank);
    if (is_ascii(trimmed)) return trimmed;
    decode_high_bytes(trimmed, page, storage);
    return storage;
}

// Bytes read as UTF-8 and trimmed. The view points into `storage` or into `bytes`.
std::string_view utf8_trimmed(std::string_view bytes, std::string& storage) {
    if (is_ascii(bytes)) {
        // Only ASCII white space to trim.
        std::size_t begin = 0;
        std::size_t end = bytes.size();
        while (begin < end && is_ascii_space(static_cast<unsigned char>(bytes[begin]))) ++begin;
        while (end > begin && is_ascii_space(static_cast<unsigned char>(bytes[end - 1]))) --end;
        return bytes.substr(begin, end - begin);
    }
    storage = decode_utf8(bytes);
    return trim_ws(storage);
}

// ---- numbers ----------------------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// ---- lookup helpers ---------------------------------------------------------------

const DbfValue* find_value(const DbfRecord& record, std::string_view name) {
    for (const auto& [field, value] : record)
        if (equals_ascii_nocase(field, name)) return &value;
    return nullptr;
}

// ---- files ------------------------------------------------------------------------

using platform::describe;
using platform::FileError;
using platform::InputFile;

constexpr const char* kUnexpectedEnd = "unexpected end of file";

// Exactly `size` bytes, or the text of what went wrong.
// Why `size` bytes could not be read: the system's reason, or none when the
// file simply ended first.
struct ShortRead {
    std::optional<FileError> system;
    std::string text() const { return system ? describe(*system) : std::string(kUnexpectedEnd); }
};

std::optional<ShortRead> read_exact(InputFile& file, unsigned char* dst, std::size_t size) {
    const auto n = file.read(dst, size);
    if (!n) return ShortRead{n.error()};
    if (*n < size) return ShortRead{};
    return std::nullopt;
}

std::uint16_t u16_at(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t u32_at(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::size_t kReadBufferSize = 128 * 1024;

// The memo block number of a trimmed pointer text: '+'? digits, fitting in
// 64 bits and not 0.
std::optional<std::uint64_t> block_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Up to 19 digits always fit.
        if (text.size() > 19 && value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0) return std::nullopt;
    return value;
}

// The block number of a memo pointer. The usual pointer, digits padded with
// spaces, is read at once; anything else goes through UTF-8 and trimming.
std::optional<std::uint64_t> memo_block(std::string_view pointer) {
    std::size_t begin = 0;
    std::size_t end = pointer.size();
    constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
    for (std::uint64_t word; end - begin >= 8; begin += 8) {  // right-aligned numbers
        std::memcpy(&word, pointer.data() + begin, 8);
        if (word != kEightSpaces) {
            // The spaces before the first other byte (the lowest, little-endian).
            begin += static_cast<std::size_t>(std::countr_zero(word ^ kEightSpaces)) / 8;
            break;
        }
    }
    while (begin < end && pointer[begin] == ' ') ++begin;
    while (end > begin && pointer[end - 1] == ' ') --end;
    std::uint64_t value = 0;
    std::size_t k = begin;
    for (; k < end && is_digit(pointer[k]); ++k)
        value = value * 10 + static_cast<unsigned>(pointer[k] - '0');
    if (k == end && end > begin && end - begin <= 19) {
        if (value == 0) return std::nullopt;
        return value;
    }
    std::string storage;
    return block_number(utf8_trimmed(pointer, storage));
}

}  // namespace

// ---- public text helpers -------------------------------------------------------------

std::string decode_text(std::string_view bytes) {
    const Mark mark = byte_order_mark(bytes);
    if (mark != Mark::None) return decode_marked(bytes, mark);
    std::string out;
    decode_single_byte(bytes, kWindows1252, out);
    return out;
}

std::string_view detail::trim_ws_ends(std::string_view text) {
    for (;;) {
        if (!text.empty() && is_ascii_space(static_cast<unsigned char>(text.front()))) {
            text.remove_prefix(1);
        } else if (const std::size_t n = leading_space(text)) {
            text.remove_prefix(n);
        } else {
            break;
        }
    }
    for (;;) {
        if (!text.empty() && is_ascii_space(static_cast<unsigned char>(text.back()))) {
            text.remove_suffix(1);
        } else if (const std::size_t n = trailing_space(text)) {
            text.remove_suffix(n);
        } else {
            break;
        }
    }
    return text;
}

std::optional<double> detail::parse_number_in_full(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i < text.size() && !is_digit(text[i]) && text[i] != '.') {
        const std::string_view body = text.substr(i);
        if (equals_ascii_nocase(body, "inf") || equals_ascii_nocase(body, "infinity"))
            return negative ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
        if (equals_ascii_nocase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
        return std::nullopt;
    }

    // Mantissa: digits [ '.' digits ] or '.' digits, then an optional exponent.
    // The digits are gathered into an integer on the way; it wraps past 19
    // significant digits, when it is not used.
    const char* const end = text.data() + text.size();
    const char* p = text.data() + i;
    std::uint64_t mantissa = 0;
    const char* const int_begin = p;
    for (; p != end && is_digit(*p); ++p)
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    const char* const int_end = p;
    const char* frac_begin = p;
    if (p != end && *p == '.') {
        frac_begin = ++p;
        for (; p != end && is_digit(*p); ++p)
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
    const char* const frac_end = p;
    const auto int_digits = int_end - int_begin;
    const auto frac_digits = frac_end - frac_begin;
    if (int_digits + frac_digits == 0) return std::nullopt;
    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exponent_negative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            exponent_negative = *p == '-';
            ++p;
        }
        const char* const start = p;
        for (; p != end && is_digit(*p); ++p)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
        if (p == start) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    if (p != end) return std::nullopt;

    // The first significant digit, and the power of ten it stands for (to tell
    // an overflow from an underflow).
    const char* first = int_begin;
    while (first != int_end && *first == '0') ++first;
    long long lead_exponent = 0;
    if (first != int_end) {
        lead_exponent = int_end - first - 1;
    } else {
        first = frac_begin;
        while (first != frac_end && *first == '0') ++first;
        lead_exponent = frac_begin - first - 1;
    }
    const bool significant = first != frac_end;

    // Most numbers have few digits: an integer below 2^53 times or over an
    // exact power of ten is one correctly rounded operation, which is what
    // from_chars would give.
    constexpr long long kMaxExactDigits = 19;  // any 19 digits fit in 64 bits
    const long long digits = first < int_end ? (int_end - first) + frac_digits : frac_end - first;
    if (digits <= kMaxExactDigits) {
        const long long scale = exponent - frac_digits;
        if (mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
            const double m = static_cast<double>(mantissa);
            const double value =
                scale < 0 ? m / detail::kPowersOfTen[-scale] : m * detail::kPowersOfTen[scale];
            return negative ? -value : value;
        }
    }

    // from_chars rounds correctly but refuses a leading '+'.
    const std::size_t from = text[0] == '+' ? 1 : 0;
    double value = 0;
    const auto result = std::from_chars(text.data() + from, text.data() + text.size(), value,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        const bool overflow = significant && lead_exponent + exponent > 0;
        value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -value : value;
    }
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string format_number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Shortest round-trip digits in scientific form, d[.ddd]e±XX, then written out.
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string_view mantissa = sci.substr(0, e);
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

    std::string out;
    if (mantissa.starts_with('-')) {
        out.push_back('-');
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mantissa)
        if (c != '.') digits.push_back(c);
    if (exponent >= 0) {
        const auto int_size = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= int_size) {
            out += digits;
            out.append(int_size - digits.size(), '0');
        } else {
            out.append(digits, 0, int_size);
            out.push_back('.');
            out.append(digits, int_size);
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

std::string get_str(const DbfRecord& record, std::string_view name) {
    const DbfValue* value = find_value(record, name);
    if (value == nullptr) return {};
    switch (value->index()) {
        case 0: return std::get<DbfText>(*value).text;
        case 1: return format_number(std::get<double>(*value));
        case 2: return std::get<bool>(*value) ? "T" : "F";
        case 3: return std::get<DbfDate>(*value).text;
        default: return {};
    }
}

bool get_bool(const DbfRecord& record, std::string_view name) {
    const DbfValue* value = find_value(record, name);
    return value != nullptr && bool_of(*value);
}

bool bool_of(const DbfValue& value) {
    switch (value.index()) {
        case 0: {
            const std::string& t = std::get<DbfText>(value).text;
            return t.size() == 1 && std::string_view("1TYty").find(t[0]) != std::string_view::npos;
        }
        case 1: return std::get<double>(value) != 0;  // NaN differs from 0
        case 2: return std::get<bool>(value);
        default: return false;
    }
}

// ---- DbfReader::open ------------------------------------------------------------------

std::expected<DbfReader, std::string> DbfReader::open(const std::string& path, DbfFailure* failure) {
    // Notes why, when the caller wants it, and gives the reader's text.
    const auto fail = [failure](DbfFailure::Kind kind, std::optional<FileError> system,
                                std::string text) {
        if (failure != nullptr) *failure = DbfFailure{kind, system};
        return std::unexpected(std::move(text));
    };
    DbfReader reader;
    auto opened = InputFile::open(path);
    if (!opened)
        return fail(DbfFailure::Kind::Open, opened.error(),
                    "Cannot open " + path + ": " + describe(opened.error()));
    InputFile& file = *opened;

    unsigned char header[32];
    if (auto error = read_exact(file, header, sizeof header))
        return fail(error->system ? DbfFailure::Kind::Read : DbfFailure::Kind::Truncated,
                    error->system, "Cannot read header: " + error->text());
    reader.version_ = header[0];
    reader.record_count_ = u32_at(header + 4);
    reader.header_length_ = u16_at(header + 8);
    reader.record_length_ = u16_at(header + 10);
    if (reader.header_length_ < 33)
        return fail(DbfFailure::Kind::Damaged, std::nullopt,
                    "Invalid header: header length " +
                               std::to_string(reader.header_length_) +
                               " is below the 33 bytes of a header without fields");
    if (reader.record_length_ == 0)
        return fail(DbfFailure::Kind::Damaged, std::nullopt, "Invalid header: record length is 0");

    const std::size_t count = (reader.header_length_ - 33u) / 32u;
    reader.fields_.reserve(count);
    std::size_t field_bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char d[32];
        if (auto error = read_exact(file, d, sizeof d))
            return fail(error->system ? DbfFailure::Kind::Read : DbfFailure::Kind::Truncated,
                        error->system, "Cannot read field descriptor: " + error->text());
        // The name ends at its first NUL: some writers leave garbage after it.
        const auto* name_end = static_cast<const unsigned char*>(std::memchr(d, 0, 11));
        const std::size_t name_size = name_end == nullptr ? 11 : static_cast<std::size_t>(name_end - d);
        DbfField field;
        field.name = decode_utf8(std::string_view(reinterpret_cast<const char*>(d), name_size));
        field.field_type = static_cast<char>(d[11]);
        field.length = d[16];
        field.decimals = d[17];
        field_bytes += field.length;
        reader.fields_.push_back(std::move(field));
    }
    unsigned char terminator;
    if (auto error = read_exact(file, &terminator, 1))
        return fail(error->system ? DbfFailure::Kind::Read : DbfFailure::Kind::Truncated,
                    error->system, "Cannot read header terminator: " + error->text());
    if (field_bytes > reader.record_length_ - 1u)
        return fail(DbfFailure::Kind::Damaged, std::nullopt,
                    "Invalid header: the field lengths add up to " +
                               std::to_string(field_bytes) + " bytes, more than the record length " +
                               std::to_string(reader.record_length_) +
                               " less 1 byte for the deletion flag");

    // The records are those of the file as it is now; the memo file, opened
    // after it, then holds every text they point to.
    reader.fields_length_ = field_bytes + 1;
    if (file.size() > reader.header_length_)
        reader.records_in_file_ = (file.size() - reader.header_length_) / reader.record_length_;
    reader.unread_ = reader.records_in_file_ * reader.record_length_;

    bool wants_memo = false;
    for (const DbfField& f : reader.fields_) wants_memo |= f.field_type == 'M' || f.field_type == 'W';
    if (wants_memo) {
        MemoFailure memo_failure;
        MemoAbsence absence;
        reader.memo_ = MemoFile::open(path, &memo_failure, &absence);
        if (!reader.memo_ && !memo_failure.path.empty())
            reader.memo_open_failure_ = std::move(memo_failure);
        else if (!reader.memo_)
            reader.memo_absence_ = std::move(absence);
    }

    if (auto moved = file.seek(reader.header_length_); !moved)
        return fail(DbfFailure::Kind::Read, moved.error(), describe(moved.error()));
    reader.file_ = std::move(file);
    reader.plans_.reserve(reader.fields_.size());
    std::size_t offset = 1;
    for (std::size_t i = 0; i < reader.fields_.size(); ++i) {
        const DbfField& f = reader.fields_[i];
        reader.plans_.push_back({i, offset, f.length, f.field_type});
        offset += f.length;
    }
    reader.decoded_ = reader.plans_;
    reader.spares_.resize(reader.fields_.size());
    reader.record_buffer_ = std::make_unique_for_overwrite<unsigned char[]>(reader.record_length_);
    reader.read_buffer_ = std::make_unique_for_overwrite<unsigned char[]>(kReadBufferSize);
    reader.memo_block_size_ = 512;
    return reader;
}

std::optional<platform::FileStamp> DbfReader::memo_stamp() const {
    if (!memo_) return std::nullopt;
    return memo_->stamp();
}

std::string DbfReader::memo_path() const { return memo_ ? memo_->path() : std::string(); }

std::uint64_t DbfReader::memo_texts_cut() const { return memo_ ? memo_->texts_cut() : 0; }

void DbfReader::report_every(std::uint64_t every, std::function<void(std::uint64_t)> seen) {
    on_seen_ = std::move(seen);
    report_every_ = on_seen_ ? every : 0;
    until_report_ = report_every_ == 0 ? 0 : report_every_ - records_seen_ % report_every_;
}

std::optional<MemoFailure> DbfReader::memo_failure() const {
    if (memo_open_failure_) return memo_open_failure_;
    if (memo_ && memo_->read_failure())
        return MemoFailure{memo_->path(), false, *memo_->read_failure()};
    return std::nullopt;
}

// ---- records and fields -----------------------------------------------------------------

std::expected<const unsigned char*, std::string> DbfReader::next_record_bytes() {
    if (buffer_end_ - buffer_pos_ >= record_length_) {
        const unsigned char* bytes = read_buffer_.get() + buffer_pos_;
        buffer_pos_ += record_length_;
        return bytes;
    }
    auto filled = fill_record_buffer();
    if (!filled) return std::unexpected(std::move(filled.error()));
    return *filled ? record_buffer_.get() : nullptr;
}

std::expected<bool, std::string> DbfReader::fill_record_buffer() {
    std::size_t filled = 0;
    while (filled < record_length_) {
        if (buffer_pos_ == buffer_end_) {
            if (at_end_ || unread_ == 0) return false;
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(unread_, kReadBufferSize));
            const auto n = file_->read(read_buffer_.get(), wanted);
            if (!n) {
                failure_ = DbfFailure{DbfFailure::Kind::Read, n.error()};
                return std::unexpected("Cannot read record: " + describe(n.error()));
            }
            if (*n == 0) {  // cut short since it was opened
                at_end_ = true;
                return false;
            }
            unread_ -= *n;
            buffer_pos_ = 0;
            buffer_end_ = *n;
        }
        const std::size_t take = std::min<std::size_t>(record_length_ - filled, buffer_end_ - buffer_pos_);
        std::memcpy(record_buffer_.get() + filled, read_buffer_.get() + buffer_pos_, take);
        buffer_pos_ += take;
        filled += take;
    }
    return true;
}

std::expected<std::optional<DbfRecord>, std::string> DbfReader::read_record() {
    DbfRecord record;
    auto read = read_record_into(record);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::optional<DbfRecord>();
    return std::optional<DbfRecord>(std::move(record));
}

std::expected<bool, std::string> DbfReader::read_record_into(DbfRecord& record) {
    const unsigned char* bytes = nullptr;
    current_ = nullptr;
    do {
        if (buffer_end_ - buffer_pos_ >= record_length_) {  // the whole record is in the buffer
            bytes = read_buffer_.get() + buffer_pos_;
            buffer_pos_ += record_length_;
            continue;
        }
        auto next = next_record_bytes();
        if (!next) return std::unexpected(std::move(next.error()));
        bytes = *next;
        if (bytes == nullptr) return false;
    } while (seen_one() && bytes[0] == '*');

    if (record.size() != fields_.size()) {
        // A new (or foreign) list: room for every field at once, all Empty.
        record.clear();
        record.reserve(fields_.size());
        for (const DbfField& field : fields_)
            record.emplace_back(std::piecewise_construct, std::forward_as_tuple(field.name),
                                std::forward_as_tuple(std::in_place_type<DbfEmpty>));
    } else if (record.data() != last_list_) {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (record[i].first != fields_[i].name) record[i].first = fields_[i].name;
    }
    last_list_ = record.data();
    current_ = bytes;
    for (const FieldPlan& field : decoded_)
        decode_field(field, bytes, record[field.index].second, spares_[field.index]);
    return true;
}

void DbfReader::decode_skipped_fields(DbfRecord& record) const {
    if (current_ == nullptr || record.data() != last_list_ || record.size() != fields_.size())
        return;
    for (const FieldPlan& field : skipped_)
        decode_field(field, current_, record[field.index].second, spares_[field.index]);
}

void DbfReader::skip_fields(const std::vector<std::string_view>& names) {
    const auto listed = [&](const FieldPlan& field) {
        return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
            return equals_ascii_nocase(fields_[field.index].name, name);
        });
    };
    std::vector<FieldPlan> all = std::move(decoded_);
    all.insert(all.end(), skipped_.begin(), skipped_.end());
    std::sort(all.begin(), all.end(),
              [](const FieldPlan& a, const FieldPlan& b) { return a.index < b.index; });
    decoded_.clear();
    skipped_.clear();
    for (const FieldPlan& field : all) (listed(field) ? skipped_ : decoded_).push_back(field);
}

void DbfReader::decode_field(const FieldPlan& field, const unsigned char* record, DbfValue& out,
                             std::string& spare) const {
    const std::string_view raw(reinterpret_cast<const char*>(record) + field.offset, field.length);
    switch (field.field_type) {
        case 'L': {
            const char c = raw.empty() ? 'F' : raw[0];
            set_scalar(out, spare, c == 'T' || c == 't' || c == 'Y' || c == 'y');
            return;
        }
        case 'D': {
            std::string storage;
            const std::string_view text = utf8_trimmed(raw, storage);
            if (text.empty())
                set_empty(out, spare);
            else
                text_slot<DbfDate>(out, spare).assign(text);
            return;
        }
        case 'N': {
            std::string storage;
            const std::string_view text = utf8_trimmed(raw, storage);
            const auto number = text.empty() ? std::nullopt : parse_number(text);
            if (number)
                set_scalar(out, spare, *number);
            else
                set_empty(out, spare);
            return;
        }
        case 'M':
        case 'W': decode_memo(raw, out, spare); return;
        default: set_text(raw, kWindows1252, /*nul_is_blank=*/true, out, spare); return;
    }
}

std::string_view DbfReader::field_text(std::size_t index, std::string& storage) const {
    if (current_ == nullptr || index >= plans_.size()) return {};
    const FieldPlan& field = plans_[index];
    const std::string_view raw(reinterpret_cast<const char*>(current_) + field.offset, field.length);
    switch (field.field_type) {
        case 'M':
        case 'W': {
            const auto text = memo_text(raw);
            return text ? text_view(*text, kWindows1256, /*nul_is_blank=*/false, storage)
                        : std::string_view();
        }
        case 'L':
        case 'D':
        case 'N': {
            // Rare in the fields read this way: decoded as in a record, then written as get_str does.
            DbfValue value = DbfEmpty{};
            std::string spare;
            decode_field(field, current_, value, spare);
            if (auto* date = std::get_if<DbfDate>(&value)) storage = std::move(date->text);
            else if (const auto* number = std::get_if<double>(&value)) storage = format_number(*number);
            else if (const auto* logical = std::get_if<bool>(&value)) storage = *logical ? "T" : "F";
            else storage.clear();
            return storage;
        }
        default: return text_view(raw, kWindows1252, /*nul_is_blank=*/true, storage);
    }
}

std::optional<std::string_view> DbfReader::memo_text(std::string_view pointer) const {
    if (!memo_) {
        // A pointer to a block with no memo file: a text that cannot be read.
        if (memo_absence_ && memo_block(pointer)) ++memo_unmet_;
        return std::nullopt;
    }
    const auto block = memo_block(pointer);
    if (!block) return std::nullopt;
    if (*block > std::numeric_limits<std::uint64_t>::max() / memo_block_size_ ||
        *block * memo_block_size_ >= memo_->opened_size()) {
        ++memo_past_end_;
        return std::nullopt;
    }
    return memo_->text_at(*block * memo_block_size_);
}

void DbfReader::decode_memo(std::string_view pointer, DbfValue& out, std::string& spare) const {
    const auto text = memo_text(pointer);
    if (!text) {
        set_empty(out, spare);
        return;
    }
    set_text(*text, kWindows1256, /*nul_is_blank=*/false, out, spare);
}

}  // namespace salvane
