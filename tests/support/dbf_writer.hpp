// A tiny dBASE III writer for tests, benchmarks and the sample folder: writes a
// .DTA table and, when it has memo fields, its .DBT with 512-byte blocks.
// Values are raw bytes (see to_cp1252); the writer pads them to the field length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace salvane::testing {

struct FieldSpec {
    std::string name;  // at most 10 bytes
    char type = 'C';   // C, N, D, L or M
    std::uint8_t length = 10;
    std::uint8_t decimals = 0;
};

class DbfWriter {
public:
    // Creates `path` (and, when a field has type 'M', the .DBT beside it: same
    // stem, extension `memo_extension`).
    static std::expected<DbfWriter, std::string> create(const std::string& path,
                                                        std::vector<FieldSpec> fields,
                                                        std::string memo_extension = ".DBT");

    // One value per field, in field order. C fields are left-aligned and space
    // padded, N fields right-aligned, D and L written as given; an M value is
    // the memo text (empty: a blank pointer). Longer values are cut.
    void add(const std::vector<std::string>& values, bool deleted = false);

    // Writes the header's record count (or `claimed_count` when given), the
    // 0x1A end marker, and closes both files.
    std::expected<void, std::string> finish(std::optional<std::uint32_t> claimed_count = {});

    std::uint32_t records_written() const { return count_; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    DbfWriter() = default;

    std::vector<FieldSpec> fields_;
    std::unique_ptr<std::FILE, Closer> table_;
    std::unique_ptr<std::FILE, Closer> memo_;
    std::uint32_t next_block_ = 1;
    std::uint32_t count_ = 0;
    std::uint16_t record_length_ = 1;
    std::string record_;
};

// Writes a whole table in one call.
struct TableRow {
    std::vector<std::string> values;
    bool deleted = false;
};
std::expected<void, std::string> write_table(const std::string& path,
                                             const std::vector<FieldSpec>& fields,
                                             const std::vector<TableRow>& rows);

// Adds one record to the table at `path`, which DbfWriter wrote (with `fields`),
// the way the payroll program does while others read the folder: its memo
// text first at the end of the .DBT (and the .DBT's next free block), then the
// record in place of the end-of-file byte, then the header's record count.
std::expected<void, std::string> append_record(const std::string& path,
                                               const std::vector<FieldSpec>& fields,
                                               const std::vector<std::string>& values);

// UTF-8 to windows-1252 bytes (characters it cannot hold become '?').
std::string to_cp1252(std::string_view utf8);

}  // namespace salvane::testing
