// Unicode case mapping, composition and UTF-8 repair through utf8proc.
#include "text.hpp"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace salvane {

namespace {

// Each code point of `text` handed to `map`, which appends its result to `out`.
template <class Map>
std::string map_code_points(std::string_view text, Map map) {
    // Each code point comes from code_points, so `map` sees U+FFFD in place of each invalid byte.
    // Reserving the input size fits mappings that keep the text's length.
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : code_points(text)) map(static_cast<utf8proc_int32_t>(cp), out);
    return out;
}

void append_code_point(std::string& out, utf8proc_int32_t cp) {
    utf8proc_uint8_t buf[4];
    // utf8proc_encode_char writes at most four bytes and returns their count, so four bytes in
    // `buf` hold any code point, and the count bounds what is appended.
    const utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace

std::string composed_utf8(std::string_view text) {
    // The text is repaired first so that utf8proc_map gets valid UTF-8. On any failure (a negative
    // count or no buffer), the repaired but uncomposed text is the result.
    const std::string valid = repair_utf8(text);
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                     static_cast<utf8proc_ssize_t>(valid.size()), &out,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // utf8proc_map allocates its output for the caller to free. The unique_ptr frees it on every
    // return, the fallback included.
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
    if (n < 0 || out == nullptr) return valid;
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

std::string utf8_of(std::u32string_view chars) {
    std::string out;
    // One byte is reserved per code point, which covers ASCII; longer encodings grow the string.
    out.reserve(chars.size());
    for (const char32_t c : chars) {
        utf8proc_uint8_t buf[4];
        const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    return out;
}

std::u32string code_points(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // utf8proc_iterate gives the sequence length, or a negative value on error. On error the
        // byte reads as U+FFFD and the walk advances one byte, so each bad byte yields one U+FFFD:
        // bytes 41 FF 42 give U+0041, U+FFFD, U+0042.
        if (n <= 0) {
            cp = 0xFFFD;
            n = 1;
        }
        out.push_back(static_cast<char32_t>(cp));
        p += n;
        left -= n;
    }
    return out;
}

std::string upper_utf8(std::string_view text) {
    return map_code_points(text, [](utf8proc_int32_t cp, std::string& out) {
        // utf8proc maps one code point to one; the Latin letters whose full
        // upper case is several letters are spelt out here, so that a table
        // saved as doßier.dta is still DOSSIER.DTA.
        switch (cp) {
            case 0x00DF:
                out += "SS";
                return;  // ß
            case 0xFB00:
                out += "FF";
                return;  // ﬀ
            case 0xFB01:
                out += "FI";
                return;  // ﬁ
            case 0xFB02:
                out += "FL";
                return;  // ﬂ
            case 0xFB03:
                out += "FFI";
                return;  // ﬃ
            case 0xFB04:
                out += "FFL";
                return;   // ﬄ
            // Both ligatures ﬅ and ﬆ fall through to the same "ST".
            case 0xFB05:  // ﬅ
            case 0xFB06:
                out += "ST";
                return;  // ﬆ
            default:
                append_code_point(out, utf8proc_toupper(cp));
        }
    });
}

std::string lower_utf8(std::string_view text) {
    return map_code_points(text, [](utf8proc_int32_t cp, std::string& out) {
        if (cp == 0x0130) {
            out += "i\u0307";
        } else {
            append_code_point(out, utf8proc_tolower(cp));
        }
    });
}

std::string grouped_digits(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    // A no-break space goes before each digit that starts a group of three counted from the right.
    // For 1586, digits.size() is 4, and only i = 1 gives (4 − 1) % 3 == 0, so the result is 1, the
    // space, then 586.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u00A0";
        out += digits[i];
    }
    return out;
}

std::string repair_utf8(std::string_view text) {
    // Decoding through code_points and encoding each code point again leaves valid sequences byte
    // for byte and turns each invalid byte into U+FFFD.
    return map_code_points(
        text, [](utf8proc_int32_t cp, std::string& out) { append_code_point(out, cp); });
}

}  // namespace salvane
