// The streaming JSON writer: separators and indentation as nlohmann's dump
// lays them out, strings escaped as it escapes them, bytes buffered and
// handed to the sink in pieces of about 64 KiB.
#include "json_writer.hpp"

#include <charconv>
#include <utility>

namespace salvane {

namespace {

constexpr std::size_t kSpill = 64 * 1024;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 sequence that `lead` starts and the bounds of its
// second byte (well-formed sequences only: no overlong form, no surrogate,
// nothing past U+10FFFF); 0 for a byte that starts none.
struct Lead {
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

Lead lead_of(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return {2};
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {3};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {4};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    return {};
}

void append_control(std::string& out, unsigned char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
}

bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

}  // namespace

void append_json_escaped(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const std::size_t start = i;
        while (i < size && plain(bytes[i])) ++i;
        out.append(text.data() + start, i - start);
        if (i == size) break;
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            append_control(out, c);
            ++i;
            continue;
        }
        const Lead lead = lead_of(c);
        if (lead.length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // A sequence cut short, by a byte that does not belong or by the end,
        // is one U+FFFD; the byte that broke it is read again on its own.
        std::size_t k = 1;
        for (; k < lead.length && i + k < size; ++k) {
            const unsigned char low = k == 1 ? lead.low : 0x80;
            const unsigned char high = k == 1 ? lead.high : 0xBF;
            if (bytes[i + k] < low || bytes[i + k] > high) break;
        }
        if (k == lead.length) {
            out.append(text.data() + i, k);
        } else {
            out += kReplacement;
        }
        i += k;
    }
}

JsonWriter::JsonWriter(ByteSink sink, int indent) : sink_(std::move(sink)), indent_(indent) {
    buffer_.reserve(kSpill + 4096);
}

void JsonWriter::newline(std::size_t depth) {
    buffer_ += '\n';
    buffer_.append(depth * static_cast<std::size_t>(indent_), ' ');
}

// The separator before a member or an element: none before the first, a comma
// before the others; indented, each on a line of its own.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) buffer_ += ',';
    level.empty = false;
    if (indent_ >= 0) newline(levels_.size());
}

void JsonWriter::open(char bracket) {
    before_value();
    buffer_ += bracket;
    levels_.push_back(Level{});
}

// An empty container closes on its opening line: {} and [].
void JsonWriter::close(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty && indent_ >= 0) newline(levels_.size());
    buffer_ += bracket;
    spill();
}

void JsonWriter::begin_object() { open('{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
    before_value();
    buffer_ += '"';
    append_json_escaped(buffer_, name);
    buffer_ += indent_ >= 0 ? "\": " : "\":";
    after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
    before_value();
    buffer_ += '"';
    append_json_escaped(buffer_, text);
    buffer_ += '"';
    spill();
}

void JsonWriter::number(std::int64_t value) {
    before_value();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer_.append(digits, end);
}

void JsonWriter::number(std::uint64_t value) {
    before_value();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer_.append(digits, end);
}

void JsonWriter::boolean(bool value) {
    before_value();
    buffer_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    buffer_ += "null";
}

void JsonWriter::raw(std::string_view bytes) {
    buffer_ += bytes;
    spill();
}

void JsonWriter::spill() {
    if (buffer_.size() >= kSpill) flush();
}

bool JsonWriter::flush() {
    if (!failed_ && !buffer_.empty()) failed_ = !sink_(buffer_);
    buffer_.clear();
    return !failed_;
}

}  // namespace salvane
