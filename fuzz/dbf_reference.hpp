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

SALVANE_FUZZ_UNTRACED inline std::string single_byte(std::string_view in,
                                                    const std::array<std::string, 256>& page) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        // A run of ASCII, the same in both code pages, then one other byte.
        std::size_t ascii = i;
        while (ascii < in.size() && static_cast<unsigned char>(in[ascii]) < 0x80) ++ascii;
        out.append(in.substr(i, ascii - i));
        if (ascii < in.size()) out += page[static_cast<unsigned char>(in[ascii++])];
        i = ascii;
    }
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

// The code point of valid UTF-8 that starts at `at`, and its length.
SALVANE_FUZZ_UNTRACED inline std::pair<char32_t, std::size_t> code_point_at(std::string_view s,
                                                                           std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (s[at + k] & 0x3F);
    return {cp, n};
}

// Where valid UTF-8 starts and ends without its white space at both ends.
SALVANE_FUZZ_UNTRACED inline std::pair<std::size_t, std::size_t> trim_bounds(std::string_view s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        const auto [cp, n] = code_point_at(s, begin);
        if (!white_space(cp)) break;
        begin += n;
    }
    while (end > begin) {
        std::size_t last = end - 1;
        while (last > begin && (static_cast<unsigned char>(s[last]) & 0xC0) == 0x80) --last;
        if (!white_space(code_point_at(s, last).first)) break;
        end = last;
    }
    return {begin, end};
}

inline std::string trimmed(std::string_view s) {
    const auto [begin, end] = trim_bounds(s);
    return std::string(s.substr(begin, end - begin));
}

// The same, in place: texts of a MiB are not copied again.
inline std::string trimmed(std::string&& s) {
    const auto [begin, end] = trim_bounds(s);
    s.erase(end);
    s.erase(0, begin);
    return std::move(s);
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

// The longest memo text read; the bytes past it are left out.
inline constexpr std::size_t kMaxMemoText = std::size_t{1} << 20;
static_assert(kMaxMemoText == MemoFile::kMaxText);

// What reading a memo field met.
enum class Pointer : std::uint8_t {
    None,     // no block number, or a text that lies in the memo file
    Cut,      // a text longer than kMaxMemoText, cut there
    PastEnd,  // a block at or past the end of the memo file (or past 64 bits of offset)
    Unmet,    // a block number while there is no memo file
};

// The table `bytes` with its memo file `memo` (nullopt: none to be had, and
// its pointers are then unmet), read as it is: its whole records, one at a
// time, each field decoded when asked for.
class Table {
public:
    Table(std::string_view bytes, std::optional<std::string_view> memo)
        : bytes_(bytes), memo_(memo) {
        const auto u8 = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
        if (bytes.size() < 32) return;
        record_count_ = u8(4) | u8(5) << 8 | u8(6) << 16 | static_cast<std::uint32_t>(u8(7)) << 24;
        header_length_ = u8(8) | u8(9) << 8;
        record_length_ = u8(10) | u8(11) << 8;
        if (header_length_ < 33 || record_length_ == 0) return;
        const std::size_t n = (header_length_ - 33) / 32;
        if (bytes.size() < 32 + 32 * n + 1) return;
        std::size_t field_bytes = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view d = bytes.substr(32 + 32 * i, 32);
            DbfField f;
            // The name stops at its first NUL: writers leave garbage after it.
            f.name = utf8(d.substr(0, std::min<std::size_t>(d.find('\0'), 11)));
            f.field_type = d[11];
            f.length = static_cast<std::uint8_t>(d[16]);
            f.decimals = static_cast<std::uint8_t>(d[17]);
            offsets_.push_back(1 + field_bytes);
            field_bytes += f.length;
            wants_memo_ |= f.field_type == 'M' || f.field_type == 'W';
            fields_.push_back(std::move(f));
        }
        if (field_bytes > record_length_ - 1) return;
        valid_ = true;
        fields_length_ = 1 + field_bytes;
        if (bytes.size() > header_length_)
            records_in_file_ = (bytes.size() - header_length_) / record_length_;
        kinds_.assign(fields_.size(), Pointer::None);
    }

    // False when the header cannot be read, or cannot be trusted.
    bool valid() const { return valid_; }
    const std::vector<DbfField>& fields() const { return fields_; }
    std::uint32_t record_count() const { return record_count_; }
    std::size_t record_length() const { return record_length_; }
    std::uint64_t fields_length() const { return fields_length_; }
    std::uint64_t records_in_file() const { return records_in_file_; }
    // Whether a field asks for a memo file.
    bool wants_memo() const { return wants_memo_; }

    // Moves to the next record, live or deleted; false past the last whole one.
    bool step() {
        if (!valid_ || looked_at_ == records_in_file_) return false;
        last_ = header_length_ + looked_at_ * record_length_;
        ++looked_at_;
        std::fill(kinds_.begin(), kinds_.end(), Pointer::None);
        return true;
    }
    bool deleted() const { return bytes_[last_] == '*'; }
    // Records stepped onto so far.
    std::uint64_t looked_at() const { return looked_at_; }

    // The value of field `i` of the current record. A memo field notes what
    // its pointer met, in kind(i) and in the counts below.
    DbfValue field(std::size_t i) {
        const DbfField& f = fields_[i];
        const std::string_view raw = bytes_.substr(last_ + offsets_[i], f.length);
        switch (f.field_type) {
            case 'L':
                return !raw.empty() &&
                       (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
            case 'D':
                if (std::string t = trimmed(utf8(raw)); !t.empty()) return DbfDate{t};
                return DbfEmpty{};
            case 'N':
                if (std::string t = trimmed(utf8(raw)); !t.empty())
                    if (const auto x = number(t)) return *x;
                return DbfEmpty{};
            case 'M':
            case 'W': {
                const auto body = memo_body(raw, kinds_[i]);
                if (!body) return DbfEmpty{};
                if (std::string t = trimmed(text(*body, windows_1256())); !t.empty())
                    return DbfText{std::move(t)};
                return DbfEmpty{};
            }
            default:
                if (raw.find_first_not_of(std::string_view("\0 ", 2)) == std::string_view::npos)
                    return DbfEmpty{};
                if (std::string t = trimmed(text(raw, windows_1252())); !t.empty())
                    return DbfText{t};
                return DbfEmpty{};
        }
    }
    // What the pointer of memo field `i` met when it was last read in this record.
    Pointer kind(std::size_t i) const { return kinds_[i]; }
    // Pointers read so far that met each case.
    std::uint64_t past_end() const { return past_end_; }
    std::uint64_t unmet() const { return unmet_; }
    std::uint64_t cut() const { return cut_; }

    // The next live record, every field read; nullopt at the end of the
    // table. Without `decode` only its memo fields are read (their pointers
    // counted) and the record is left empty.
    std::optional<DbfRecord> next(bool decode = true) {
        while (step()) {
            if (deleted()) continue;
            DbfRecord record;
            for (std::size_t i = 0; i < fields_.size(); ++i) {
                const bool memo = fields_[i].field_type == 'M' || fields_[i].field_type == 'W';
                if (decode)
                    record.emplace_back(fields_[i].name, field(i));
                else if (memo)
                    field(i);
            }
            return record;
        }
        return std::nullopt;
    }
    // Where the record next() returned last starts in the file.
    std::size_t last_offset() const { return last_; }

private:
    static const std::array<std::string, 256>& windows_1252() {
        static const auto page = code_page("WINDOWS-1252");
        return page;
    }
    static const std::array<std::string, 256>& windows_1256() {
        static const auto page = code_page("WINDOWS-1256");
        return page;
    }

    // The bytes of the text a memo pointer leads to: from two bytes into its
    // block up to the first 0x1A, or the end of the file, and no more than
    // kMaxMemoText of them. Nothing for no text.
    std::optional<std::string_view> memo_body(std::string_view raw, Pointer& kind) {
        const auto b = block(trimmed(utf8(raw)));
        if (!b) return std::nullopt;
        if (!memo_) {
            kind = Pointer::Unmet;
            ++unmet_;
            return std::nullopt;
        }
        const unsigned __int128 start = static_cast<unsigned __int128>(*b) * 512;
        if (start >= memo_->size()) {
            kind = Pointer::PastEnd;
            ++past_end_;
            return std::nullopt;
        }
        if (memo_->size() - start < 2) return std::nullopt;
        std::string_view body = memo_->substr(static_cast<std::size_t>(start) + 2);
        body = body.substr(0, body.find('\x1A'));
        if (body.size() > kMaxMemoText) {
            kind = Pointer::Cut;
            ++cut_;
            body = body.substr(0, kMaxMemoText);
        }
        return body;
    }

    std::string_view bytes_;
    std::optional<std::string_view> memo_;
    std::vector<DbfField> fields_;
    std::vector<std::size_t> offsets_;  // of each field in a record
    std::vector<Pointer> kinds_;        // of each field in the current record
    std::uint32_t record_count_ = 0;
    std::size_t header_length_ = 0;
    std::size_t record_length_ = 0;
    std::uint64_t fields_length_ = 0;
    std::uint64_t records_in_file_ = 0;
    std::uint64_t looked_at_ = 0;
    std::size_t last_ = 0;
    std::uint64_t past_end_ = 0, unmet_ = 0, cut_ = 0;
    bool wants_memo_ = false;
    bool valid_ = false;
};

}  // namespace salvane::fuzz::reference
