// Read-only reader of dBASE tables (.DTA with an optional .DBT memo file), as
// PCPAIE writes them. Character fields decode as windows-1252, memo texts as
// windows-1256, unless the bytes start with a Unicode byte-order mark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace salvane {

struct DbfField {
    std::string name;
    char field_type = 'C';
    std::uint8_t length = 0;
    std::uint8_t decimals = 0;
};

// The variants of a field value, in this order: Text, Number, Logical, Date, Empty.
struct DbfText {
    std::string text;
    bool operator==(const DbfText&) const = default;
};
struct DbfDate {
    std::string text;
    bool operator==(const DbfDate&) const = default;
};
struct DbfEmpty {
    bool operator==(const DbfEmpty&) const = default;
};
using DbfValue = std::variant<DbfText, double, bool, DbfDate, DbfEmpty>;

using DbfRecord = std::vector<std::pair<std::string, DbfValue>>;

class DbfReader {
public:
    static std::expected<DbfReader, std::string> open(const std::string& path);

    // The next live record, std::nullopt at the end of the table.
    std::expected<std::optional<DbfRecord>, std::string> read_record();

    const std::vector<DbfField>& fields() const { return fields_; }
    std::uint32_t record_count() const { return record_count_; }
    std::uint16_t header_length() const { return header_length_; }
    std::uint16_t record_length() const { return record_length_; }
    std::uint8_t version() const { return version_; }
    bool has_memo() const { return memo_.has_value(); }

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    DbfReader() = default;

    std::vector<DbfField> fields_;
    std::uint32_t record_count_ = 0;
    std::uint16_t header_length_ = 0;
    std::uint16_t record_length_ = 0;
    std::uint8_t version_ = 0;
    std::vector<unsigned char> record_buffer_;
    std::optional<std::vector<unsigned char>> memo_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::unique_ptr<char[]> read_buffer_;  // 128 KiB, given to the stream
    std::size_t memo_block_size_ = 512;
};

// Byte-order-mark detection, then UTF-8 / UTF-16LE / UTF-16BE, else windows-1252.
// Malformed sequences become U+FFFD; nothing is trimmed.
std::string decode_text(std::string_view bytes);

// Field lookup by name, ignoring ASCII letter case. See the reader's notes for
// how each variant reads.
std::string get_str(const DbfRecord& record, std::string_view name);
bool get_bool(const DbfRecord& record, std::string_view name);

// Shared text helpers, also used by the scan and the rules.
// Removes Unicode White_Space at both ends of a UTF-8 text.
std::string_view trim_ws(std::string_view text);
// The shortest decimal text that reads back as the same double, never with an exponent.
std::string format_number(double value);
// The number syntax of numeric fields and amount lines; std::nullopt when it does not parse.
std::optional<double> parse_number(std::string_view text);

}  // namespace salvane
