// Read-only reader of dBASE tables (.DTA with an optional .DBT memo file), as
// PCPAIE writes them. Character fields decode as windows-1252, memo texts as
// windows-1256, unless the bytes start with a Unicode byte-order mark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "dbf_memo.hpp"
#include "platform/files.hpp"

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

// What stopped the reading of a table, beside the reader's own text: enough to
// tell a user in other words what is wrong with which file.
struct DbfFailure {
    enum class Kind {
        Open,       // the file could not be opened
        Truncated,  // the header ends before the file does
        Damaged,    // the header's lengths contradict each other
        Read,       // the system failed a read
    };
    Kind kind = Kind::Read;
    std::optional<platform::FileError> system;  // the system's reason, when it gave one
};

// One open table, read forward once, as it was when it was opened: records
// that another program appends meanwhile are not read, nor memo blocks past
// the memo file's length at that moment. open() checks the header before
// trusting it (a header length below 33, a record length of 0, or fields
// longer than the record are refused) and opens the .DBT / .dbt memo file when
// a field has type M or W, reading from it as the records ask for their texts;
// a missing or unreadable memo file leaves memo fields Empty (memo_failure()
// tells the caller that needs the texts of one that is there but could not be
// read, memo_absence() of one that is not there).
class DbfReader {
public:
    // `failure`, when given, is filled when the table cannot be opened.
    static std::expected<DbfReader, std::string> open(const std::string& path,
                                                      DbfFailure* failure = nullptr);

    // The next live record, std::nullopt at the end of the table.
    std::expected<std::optional<DbfRecord>, std::string> read_record();

    // The next live record written over `record`: true when one was read,
    // false at the end of the table. The record is reused as it stands: its
    // list, field names and text values keep their memory, so a loop over a
    // table allocates nothing per record once the first few are read. It ends
    // up with one pair per field, in descriptor order and named as the
    // descriptors; the names of the very list this reader filled last are
    // taken to be still there and are not compared again (so rename nothing in
    // it between reads). At the end of the table or on an error it is left as
    // it was.
    std::expected<bool, std::string> read_record_into(DbfRecord& record);

    // Fields the caller never looks at: their values are not decoded and stay
    // as they are in the record (Empty in a new one). Names match as in
    // get_str, ignoring the case of ASCII letters.
    void skip_fields(const std::vector<std::string_view>& names);
    // Decodes the skipped fields as well into `record`, which the last
    // read_record_into call filled: for a caller that needs them now and then.
    // Does nothing when that call read no record.
    void decode_skipped_fields(DbfRecord& record) const;

    // The text of field `index` (in fields()) in the record that the last
    // read_record_into call read, as get_str would give it from that record
    // had the field been decoded there, skipped or not: a view into the
    // record's or the memo file's bytes when they are plain ASCII, else into
    // `storage`. It lasts until the next read, or the next call for a memo
    // field. "" when that call read no record or there is no such field. For a
    // caller that reads a few fields of many records without copying them.
    std::string_view field_text(std::size_t index, std::string& storage) const;

    // Calls `seen` with the number of records looked at so far, live or
    // deleted, each time it reaches a multiple of `every`: progress that goes
    // on through a long run of records the caller never gets.
    void report_every(std::uint64_t every, std::function<void(std::uint64_t)> seen);

    const std::vector<DbfField>& fields() const { return fields_; }
    std::uint32_t record_count() const { return record_count_; }
    // Whole records in the file as it was when opened (a partial one at its
    // end, or an end-of-file byte, does not count).
    std::uint64_t records_in_file() const { return records_in_file_; }
    // The record length the fields add up to, the deletion flag included.
    std::uint64_t fields_length() const { return fields_length_; }
    // Records looked at so far, live or deleted.
    std::uint64_t records_seen() const { return records_seen_; }
    // The table's state when it was opened, and its memo file's.
    const platform::FileStamp& stamp() const { return file_->stamp(); }
    std::optional<platform::FileStamp> memo_stamp() const;
    std::string memo_path() const;
    std::uint16_t header_length() const { return header_length_; }
    std::uint16_t record_length() const { return record_length_; }
    std::uint8_t version() const { return version_; }
    bool has_memo() const { return memo_ != nullptr; }
    // The memo file that the fields ask for, when it is there but could not
    // be opened, or a read of it failed so far: which file and why. Its texts
    // then read as Empty, or as if the file ended at the failed read.
    std::optional<MemoFailure> memo_failure() const;
    // The memo file the fields ask for, when none could be found.
    const std::optional<MemoAbsence>& memo_absence() const { return memo_absence_; }
    // Memo pointers read so far (by the fields decoded or asked for) that
    // point past the end of the memo file as it was when opened: texts
    // written after that, or a damaged pointer.
    std::uint64_t memo_pointers_past_end() const { return memo_past_end_; }
    // Memo pointers read so far that point to a block while there is no memo file.
    std::uint64_t memo_pointers_unmet() const { return memo_unmet_; }
    // Memo texts read so far that were longer than MemoFile::kMaxText bytes,
    // and were cut there.
    std::uint64_t memo_texts_cut() const;
    // Why the last read that returned an error failed.
    const DbfFailure& failure() const { return failure_; }

private:
    DbfReader() = default;

    // Where a field lies in a record and how it reads.
    struct FieldPlan {
        std::size_t index = 0;   // in the descriptors and the record's list
        std::size_t offset = 0;  // in the record, counting the deletion flag
        std::uint8_t length = 0;
        char field_type = 'C';
    };

    // The bytes of the next record, live or deleted: in the read buffer when
    // they lie there whole, else gathered into the record buffer. Null at the
    // end of the file.
    std::expected<const unsigned char*, std::string> next_record_bytes();
    // Counts one more record looked at, reporting it when its turn comes; true.
    bool seen_one() {
        ++records_seen_;
        if (report_every_ != 0 && --until_report_ == 0) {
            until_report_ = report_every_;
            on_seen_(records_seen_);
        }
        return true;
    }
    // Fills the record buffer; false at the end of the file.
    std::expected<bool, std::string> fill_record_buffer();
    // Writes the value of `field` in the record at `record` into `out`, whatever `out` held.
    void decode_field(const FieldPlan& field, const unsigned char* record, DbfValue& out,
                      std::string& spare) const;
    void decode_memo(std::string_view pointer, DbfValue& out, std::string& spare) const;
    // The bytes of the memo text a pointer field points to; nothing for none.
    std::optional<std::string_view> memo_text(std::string_view pointer) const;

    std::vector<DbfField> fields_;
    std::vector<FieldPlan> plans_;    // every field, in descriptor order
    std::vector<FieldPlan> decoded_;  // in descriptor order
    std::vector<FieldPlan> skipped_;  // in descriptor order
    // Per field: text memory kept while its value is not text.
    mutable std::vector<std::string> spares_;
    const void* last_list_ = nullptr;         // the list of pairs read_record_into filled last
    const unsigned char* current_ = nullptr;  // its record's bytes, until the next read
    std::uint32_t record_count_ = 0;
    std::uint16_t header_length_ = 0;
    std::uint16_t record_length_ = 0;
    std::uint8_t version_ = 0;
    std::unique_ptr<unsigned char[]> record_buffer_;  // record_length_ bytes
    // Reading a text moves the memo file's windows, not what the record reads.
    mutable std::unique_ptr<MemoFile> memo_;
    std::optional<MemoFailure> memo_open_failure_;  // a memo that is there but could not be opened
    std::optional<MemoAbsence> memo_absence_;       // a memo that is not there
    mutable std::uint64_t memo_past_end_ = 0;
    mutable std::uint64_t memo_unmet_ = 0;
    std::optional<platform::InputFile> file_;  // the table, from its first record on
    std::uint64_t unread_ = 0;  // bytes of records left in the file as opened, past the buffer
    std::uint64_t records_in_file_ = 0;
    std::uint64_t fields_length_ = 0;
    std::uint64_t records_seen_ = 0;
    std::uint64_t report_every_ = 0;
    std::uint64_t until_report_ = 0;
    std::function<void(std::uint64_t)> on_seen_;
    std::unique_ptr<unsigned char[]> read_buffer_;  // 128 KiB
    std::size_t buffer_pos_ = 0;
    std::size_t buffer_end_ = 0;
    DbfFailure failure_;
    bool at_end_ = false;
    std::size_t memo_block_size_ = 512;
};

// Byte-order-mark detection, then UTF-8 / UTF-16LE / UTF-16BE, else windows-1252.
// Malformed sequences become U+FFFD; nothing is trimmed.
std::string decode_text(std::string_view bytes);

// Field lookup by name (the first pair whose name matches, ignoring the case of
// ASCII letters only). get_str: "" when absent or Empty; Text and Date as
// stored; Logical "T" / "F"; Number as format_number. get_bool: false when
// absent; Logical as is; Number true unless 0 (NaN is true); Text true only for
// exactly one of 1 T Y t y; Date and Empty false.
std::string get_str(const DbfRecord& record, std::string_view name);
bool get_bool(const DbfRecord& record, std::string_view name);
// get_bool of a value already found.
bool bool_of(const DbfValue& value);

// Shared text helpers, also used by the scan and the rules. The quick cases
// are inline; the rest lives in dbf.cpp.
namespace detail {
std::string_view trim_ws_ends(std::string_view text);
std::optional<double> parse_number_in_full(std::string_view text);
inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace detail

// Removes Unicode White_Space at both ends of a UTF-8 text.
inline std::string_view trim_ws(std::string_view text) {
    // Most texts start and end with a visible ASCII character: nothing to trim.
    const auto visible = [](char c) { return c > 0x20 && c < 0x7F; };
    if (text.empty() || (visible(text.front()) && visible(text.back()))) return text;
    return detail::trim_ws_ends(text);
}

// The shortest decimal text that reads back as the same double, never with an exponent.
std::string format_number(double value);

// The usual number, read quickly: an optional sign and at most 19 digits, with
// or without a fraction, nothing else. False for any other text, which
// parse_number still reads. Below 2^53 over an exact power of ten the value is
// one correctly rounded division, which is what a full parse would give.
inline bool parse_plain_decimal(std::string_view text, double& value) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    const auto digit = [](char c) {
        return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
    };
    const char* const digits_begin = p;
    std::uint64_t mantissa = 0;
    for (; p != end && digit(*p) <= 9; ++p) mantissa = mantissa * 10 + digit(*p);
    std::size_t digits = static_cast<std::size_t>(p - digits_begin);
    std::size_t frac_digits = 0;
    if (p != end && *p == '.') {
        const char* const frac_begin = ++p;
        for (; p != end && digit(*p) <= 9; ++p) mantissa = mantissa * 10 + digit(*p);
        frac_digits = static_cast<std::size_t>(p - frac_begin);
        digits += frac_digits;
    }
    if (p != end || digits == 0 || digits > 19 || mantissa > (std::uint64_t{1} << 53)) return false;
    const double magnitude = static_cast<double>(mantissa) / detail::kPowersOfTen[frac_digits];
    value = negative ? -magnitude : magnitude;
    return true;
}

// The number syntax of numeric fields and amount lines; std::nullopt when it does not parse.
inline std::optional<double> parse_number(std::string_view text) {
    if (double value; parse_plain_decimal(text, value)) return value;
    return detail::parse_number_in_full(text);
}

}  // namespace salvane
