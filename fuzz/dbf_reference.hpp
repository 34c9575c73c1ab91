// A second reading of a dBASE table for the reader's fuzz target: slow and
// plain, straight from the table layout, sharing no code with DbfReader. The
// code pages come from the C library's iconv, UTF-8 and UTF-16 are decoded
// here, numbers go through strtod. The target compares the two readings.
#pragma once

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf.hpp"
#include "fuzz_support.hpp"

namespace salvane::fuzz::reference {

inline void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-8 with each maximal ill-formed subpart as one U+FFFD.
inline std::string utf8(std::string_view in) {
    std::string out;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    while (i < in.size()) {
        const unsigned char b = at(i);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t need;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            append_utf8(out, 0xFFFD);
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= need && i + k < in.size(); ++k) {
            const unsigned char c = at(i + k);
            const bool fits = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
            if (!fits) break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (k == need + 1) {
            append_utf8(out, cp);
        } else {
            append_utf8(out, 0xFFFD);  // the bytes that fitted, as one
        }
        i += k;
    }
    return out;
}

inline std::string utf16(std::string_view in, bool little_endian) {
    std::string out;
    std::vector<char32_t> units;
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        const auto a = static_cast<unsigned char>(in[i]);
        const auto b = static_cast<unsigned char>(in[i + 1]);
        units.push_back(little_endian ? (b << 8 | a) : (a << 8 | b));
    }
    bool open_lead = false;  // the last unit is a lead surrogate without its trail
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 == units.size()) {
            open_lead = true;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u);
        }
    }
    // An unfinished lead surrogate and an odd last byte end the text as one error.
    if (open_lead || in.size() % 2 != 0) append_utf8(out, 0xFFFD);
    return out;
}

// Each byte of a single-byte code page as UTF-8, by iconv. windows-1252's five
// unassigned bytes stand for the C1 controls of the same value.
inline std::array<std::string, 256> code_page(const char* name) {
    std::array<std::string, 256> table;
    const iconv_t cd = ::iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror(name);
        std::abort();
    }
    for (unsigned b = 0; b < 256; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8];
        char* src = in;
        char* dst = out;
        std::size_t left = 1, room = sizeof out;
        if (::iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
            table[b].clear();
            append_utf8(table[b], b);
        } else {
            table[b].assign(out, static_cast<std::size_t>(dst - out));
        }
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(cd);
    return table;
}

inline std::string single_byte(std::string_view in, const std::array<std::string, 256>& page) {
    std::string out;
    for (const char c : in) out += page[static_cast<unsigned char>(c)];
    return out;
}

// Byte-order mark first, else the code page.
inline std::string text(std::string_view in, const std::array<std::string, 256>& page) {
    if (in.size() >= 3 && in.substr(0, 3) == "\xEF\xBB\xBF") return utf8(in.substr(3));
    if (in.size() >= 2 && in.substr(0, 2) == "\xFF\xFE") return utf16(in.substr(2), true);
    if (in.size() >= 2 && in.substr(0, 2) == "\xFE\xFF") return utf16(in.substr(2), false);
    return single_byte(in, page);
}

inline bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code points of valid UTF-8.
inline std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

inline std::string trimmed(std::string_view s) {
    const std::vector<char32_t> cps = code_points(s);
    std::size_t begin = 0, end = cps.size();
    while (begin < end && white_space(cps[begin])) ++begin;
    while (end > begin && white_space(cps[end - 1])) --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i) append_utf8(out, cps[i]);
    return out;
}

// Sign, digits with an optional point and fraction (one digit at least),
// optional exponent; or inf, infinity, nan in any case.
inline std::optional<double> number(const std::string& t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::string word;
    for (std::size_t k = i; k < t.size(); ++k)
        word += static_cast<char>(t[k] >= 'A' && t[k] <= 'Z' ? t[k] + 32 : t[k]);
    if (word == "inf" || word == "infinity" || word == "nan") {
        if (word == "nan") return std::strtod("nan", nullptr);
        return std::strtod(t.c_str(), nullptr);
    }
    const auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    std::size_t digits = 0;
    while (digit(i)) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digit(i)) return std::nullopt;
        while (digit(i)) ++i;
    }
    if (i != t.size()) return std::nullopt;
    return std::strtod(t.c_str(), nullptr);
}

// '+'? digits, fitting in 64 bits, not 0.
inline std::optional<std::uint64_t> block(std::string_view t) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    unsigned __int128 v = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > UINT64_MAX) return std::nullopt;
    }
    if (v == 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

// The table `bytes` with its memo file `memo` (nullopt: none beside it), read
// one live record at a time.
class Table {
public:
    Table(std::string_view bytes, std::optional<std::string_view> memo)
        : bytes_(bytes), memo_(memo) {
        const auto u8 = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
        if (bytes.size() < 32) return;
        const std::size_t header_length = u8(8) | u8(9) << 8;
        record_length_ = u8(10) | u8(11) << 8;
        if (header_length < 33 || record_length_ == 0) return;
        const std::size_t n = (header_length - 33) / 32;
        if (bytes.size() < 32 + 32 * n + 1) return;
        std::size_t field_bytes = 0;
        bool wants_memo = false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view d = bytes.substr(32 + 32 * i, 32);
            DbfField f;
            // The name stops at its first NUL: writers leave garbage after it.
            f.name = utf8(d.substr(0, std::min<std::size_t>(d.find('\0'), 11)));
            f.field_type = d[11];
            f.length = static_cast<std::uint8_t>(d[16]);
            f.decimals = static_cast<std::uint8_t>(d[17]);
            field_bytes += f.length;
            wants_memo |= f.field_type == 'M' || f.field_type == 'W';
            fields_.push_back(std::move(f));
        }
        if (field_bytes > record_length_ - 1) return;
        valid_ = true;
        if (!wants_memo) memo_.reset();
        at_ = header_length;
    }

    // False when the header cannot be read, or cannot be trusted.
    bool valid() const { return valid_; }
    const std::vector<DbfField>& fields() const { return fields_; }

    // The next live record; nullopt at the end of the table. Without `decode`
    // the record is found but left empty.
    std::optional<DbfRecord> next(bool decode = true) {
        if (!valid_) return std::nullopt;
        for (; at_ < bytes_.size() && bytes_.size() - at_ >= record_length_;) {
            const std::string_view r = bytes_.substr(at_, record_length_);
            last_ = at_;
            at_ += record_length_;
            if (r[0] != '*') return decode ? this->decode(r) : DbfRecord();
        }
        return std::nullopt;
    }
    // Where the record next() returned last starts in the file.
    std::size_t last_offset() const { return last_; }
    std::size_t record_length() const { return record_length_; }

private:
    DbfRecord decode(std::string_view r) const {
        static const auto windows_1252 = code_page("WINDOWS-1252");
        static const auto windows_1256 = code_page("WINDOWS-1256");
        DbfRecord record;
        std::size_t offset = 1;
        for (const DbfField& f : fields_) {
            const std::string_view raw = r.substr(offset, f.length);
            offset += f.length;
            DbfValue value = DbfEmpty{};
            switch (f.field_type) {
                case 'L':
                    value = !raw.empty() &&
                            (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
                    break;
                case 'D':
                    if (std::string t = trimmed(utf8(raw)); !t.empty()) value = DbfDate{t};
                    break;
                case 'N':
                    if (std::string t = trimmed(utf8(raw)); !t.empty())
                        if (const auto x = number(t)) value = *x;
                    break;
                case 'M':
                case 'W': {
                    if (!memo_) break;
                    const auto b = block(trimmed(utf8(raw)));
                    if (!b) break;
                    const unsigned __int128 start = static_cast<unsigned __int128>(*b) * 512;
                    if (start >= memo_->size() || memo_->size() - start < 2) break;
                    std::string_view body = memo_->substr(static_cast<std::size_t>(start) + 2);
                    body = body.substr(0, body.find('\x1A'));
                    if (std::string t = trimmed(text(body, windows_1256)); !t.empty())
                        value = DbfText{t};
                    break;
                }
                default: {
                    if (raw.find_first_not_of(std::string_view("\0 ", 2)) == std::string_view::npos)
                        break;
                    if (std::string t = trimmed(text(raw, windows_1252)); !t.empty())
                        value = DbfText{t};
                    break;
                }
            }
            record.emplace_back(f.name, std::move(value));
        }
        return record;
    }

    std::string_view bytes_;
    std::optional<std::string_view> memo_;  // only when a field needs it
    std::vector<DbfField> fields_;
    std::size_t record_length_ = 0;
    std::size_t at_ = 0;
    std::size_t last_ = 0;
    bool valid_ = false;
};

}  // namespace salvane::fuzz::reference
