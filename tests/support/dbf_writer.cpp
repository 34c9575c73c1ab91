// A tiny dBASE III writer: header, descriptors, fixed-length records with their
// deletion flags, and a .DBT of 512-byte blocks for memo fields.
#include "dbf_writer.hpp"
#include "utf8_path.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace salvane::testing {

namespace {

// Memo blocks are counted in units of this size. Block 0 holds the number of the next free block.
constexpr std::size_t kBlock = 512;

// dBASE stores its integers little-endian, low byte first.
void put_u16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

std::string sys_error() { return std::strerror(errno); }

std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The memo block of a text: CR LF (the two bytes the reader steps over), the
// text, two end markers, padded to whole blocks.
std::string memo_body(const std::string& text) {
    // For example, "R500 60000.00\r\n" has 15 bytes and becomes 2 + 15 + 2 = 19 bytes, padded to
    // 512, so it fills one block. A 600-byte text gives 604 bytes and is padded to 1024, so it
    // fills two blocks.
    std::string body = "\r\n" + text + "\x1A\x1A";
    body.resize((body.size() + kBlock - 1) / kBlock * kBlock, '\0');
    return body;
}

// The record's bytes for `values`, each memo text given to `store_memo`, which
// returns its block number.
template <class StoreMemo>
std::string record_of(const std::vector<FieldSpec>& fields, const std::vector<std::string>& values,
                      bool deleted, StoreMemo store_memo) {
    // The record length starts at 1 for the deletion flag byte. For example, three fields of width
    // 10 make a record of 31 bytes.
    std::size_t length = 1;
    for (const auto& f : fields) length += f.length;
    std::string record(length, ' ');
    record[0] = deleted ? '*' : ' ';
    std::size_t offset = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        // Values past the end of `values` leave their field as spaces.
        std::string value = i < values.size() ? values[i] : std::string();
        // An empty memo stays blank and uses no block. Any other memo text is replaced by its
        // block number.
        if (f.type == 'M') value = value.empty() ? std::string() : store_memo(value);
        // Values longer than the field are cut to its width.
        if (value.size() > f.length) value.resize(f.length);
        // Numeric and memo fields are right-aligned and all others left-aligned. Block "1" in a
        // memo field of width 10 is written as nine spaces then "1".
        const bool right = f.type == 'N' || f.type == 'M';
        const std::size_t pad = f.length - value.size();
        std::memcpy(&record[offset + (right ? pad : 0)], value.data(), value.size());
        offset += f.length;
    }
    return record;
}

}  // namespace

std::expected<DbfWriter, std::string> DbfWriter::create(const std::string& path,
                                                        std::vector<FieldSpec> fields,
                                                        std::string memo_extension) {
    DbfWriter w;
    w.fields_ = std::move(fields);
    bool has_memo = false;
    for (const auto& f : w.fields_) {
        w.record_length_ = static_cast<std::uint16_t>(w.record_length_ + f.length);
        has_memo = has_memo || f.type == 'M';
    }
    w.table_.reset(open_file(path, "wb"));
    if (!w.table_) return std::unexpected("Cannot create " + path + ": " + sys_error());

    // The header is 32 bytes, then 32 bytes per field descriptor, then one terminator byte. Three
    // fields give 32 + 96 + 1 = 129 bytes.
    const std::size_t header_length = 32 + 32 * w.fields_.size() + 1;
    std::vector<unsigned char> header(header_length, 0);
    // 0x83 marks a dBASE III table with a memo file and 0x03 a table without one.
    header[0] = has_memo ? 0x83 : 0x03;
    // The year byte counts years from 1900.
    header[1] = 124;  // 2024-06-30
    header[2] = 6;
    header[3] = 30;
    // Bytes 4 to 7, the record count, stay zero until finish() writes them.
    put_u16(&header[8], static_cast<std::uint16_t>(header_length));
    put_u16(&header[10], w.record_length_);
    for (std::size_t i = 0; i < w.fields_.size(); ++i) {
        unsigned char* d = &header[32 + 32 * i];
        const auto& f = w.fields_[i];
        // A name is cut to 10 bytes, so byte 10 always stays a zero terminator.
        std::memcpy(d, f.name.data(), std::min<std::size_t>(f.name.size(), 10));
        d[11] = static_cast<unsigned char>(f.type);
        d[16] = f.length;
        d[17] = f.decimals;
    }
    header[header_length - 1] = 0x0D;
    if (std::fwrite(header.data(), 1, header.size(), w.table_.get()) != header.size())
        return std::unexpected("Cannot write " + path + ": " + sys_error());

    if (has_memo) {
        const std::filesystem::path p = path_from_utf8(path);
        // The memo file sits beside the table under the table's stem. For example, PAIES.DTA with
        // ".DBT" gives PAIES.DBT.
        const auto memo_path = utf8_of(p.parent_path() / p.stem()) + memo_extension;
        w.memo_.reset(open_file(memo_path, "wb"));
        if (!w.memo_) return std::unexpected("Cannot create " + memo_path + ": " + sys_error());
        std::vector<unsigned char> block(kBlock, 0);
        put_u32(block.data(), 1);  // next free block, rewritten by finish()
        std::fwrite(block.data(), 1, block.size(), w.memo_.get());
    }
    w.record_.assign(w.record_length_, ' ');
    return w;
}

void DbfWriter::add(const std::vector<std::string>& values, bool deleted) {
    // Each memo is written to the memo file at once. The record takes the current block number,
    // and next_block_ then moves past the blocks the body used.
    record_ = record_of(fields_, values, deleted, [this](const std::string& text) {
        // Without a memo file, the memo field is left blank.
        if (!memo_) return std::string();
        const std::string body = memo_body(text);
        std::fwrite(body.data(), 1, body.size(), memo_.get());
        const std::string block = std::to_string(next_block_);
        next_block_ += static_cast<std::uint32_t>(body.size() / kBlock);
        return block;
    });
    std::fwrite(record_.data(), 1, record_.size(), table_.get());
    ++count_;
}

// Writes the 0x1A end marker after the last record, then seeks back to offset 4 for the record
// count. `claimed_count`, when given, is written in place of the number of records actually added.
std::expected<void, std::string> DbfWriter::finish(std::optional<std::uint32_t> claimed_count) {
    // table_ is released below, so a second call ends here.
    if (!table_) return std::unexpected(std::string("table already finished"));
    std::fputc(0x1A, table_.get());
    unsigned char count[4];
    put_u32(count, claimed_count.value_or(count_));
    std::fseek(table_.get(), 4, SEEK_SET);
    std::fwrite(count, 1, 4, table_.get());
    // The flush result is taken before reset closes the file. The memo file is still finished even
    // when the table's flush failed.
    const bool table_ok = std::fflush(table_.get()) == 0;
    table_.reset();
    // The memo header is rewritten with the final next free block.
    if (memo_) {
        unsigned char next[4];
        put_u32(next, next_block_);
        std::fseek(memo_.get(), 0, SEEK_SET);
        std::fwrite(next, 1, 4, memo_.get());
        const bool memo_ok = std::fflush(memo_.get()) == 0;
        memo_.reset();
        // A memo failure is returned ahead of a table failure.
        if (!memo_ok) return std::unexpected("Cannot write memo: " + sys_error());
    }
    if (!table_ok) return std::unexpected("Cannot write table: " + sys_error());
    return {};
}

std::expected<void, std::string> write_table(const std::string& path,
                                             const std::vector<FieldSpec>& fields,
                                             const std::vector<TableRow>& rows) {
    // Creates the table, adds every row in order and finishes it in one call.
    auto writer = DbfWriter::create(path, fields);
    if (!writer) return std::unexpected(writer.error());
    for (const auto& row : rows) writer->add(row.values, row.deleted);
    return writer->finish();
}

// Reopens an existing table and writes the new record over the old 0x1A marker, at header_length +
// count × record_length. It then adds a new marker and only after that raises the count, flushing
// after each step.
std::expected<void, std::string> append_record(const std::string& path,
                                               const std::vector<FieldSpec>& fields,
                                               const std::vector<std::string>& values) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    const std::unique_ptr<std::FILE, Closer> table(open_file(path, "r+b"));
    if (!table) return std::unexpected("Cannot open " + path + ": " + sys_error());
    unsigned char header[12];
    if (std::fread(header, 1, sizeof header, table.get()) != sizeof header)
        return std::unexpected("Cannot read the header of " + path);
    const std::uint32_t count = get_u32(header + 4);
    // Bytes 8 and 9 hold the header length and bytes 10 and 11 the record length, both
    // little-endian.
    const std::size_t header_length = header[8] | header[9] << 8;
    const std::size_t record_length = header[10] | header[11] << 8;

    std::string failure;
    // A memo reads the next free block from the first 4 bytes of the .DBT beside the table and
    // writes its body at that block. For example, with next free block 3 and a one-block body, it
    // writes at offset 1536 and sets the next free block to 4.
    const std::string record = record_of(fields, values, false, [&](const std::string& text) {
        const std::filesystem::path p = path_from_utf8(path);
        const auto memo_path = utf8_of(p.parent_path() / p.stem()) + ".DBT";
        const std::unique_ptr<std::FILE, Closer> memo(open_file(memo_path, "r+b"));
        unsigned char next[4];
        if (!memo || std::fread(next, 1, 4, memo.get()) != 4) {
            failure = "Cannot read " + memo_path;
            return std::string();
        }
        const std::uint32_t block = get_u32(next);
        const std::string body = memo_body(text);
        std::fseek(memo.get(), static_cast<long>(block * kBlock), SEEK_SET);
        std::fwrite(body.data(), 1, body.size(), memo.get());
        put_u32(next, block + static_cast<std::uint32_t>(body.size() / kBlock));
        std::fseek(memo.get(), 0, SEEK_SET);
        std::fwrite(next, 1, 4, memo.get());
        if (std::fflush(memo.get()) != 0) failure = "Cannot write " + memo_path;
        return std::to_string(block);
    });
    // A failed memo step returns before the table is touched.
    if (!failure.empty()) return std::unexpected(failure);
    // A record built from fields whose total width differs from the table's record length is
    // refused.
    if (record.size() != record_length) return std::unexpected("Fields unlike the table's: " + path);
    std::fseek(table.get(), static_cast<long>(header_length + count * record_length), SEEK_SET);
    std::fwrite(record.data(), 1, record.size(), table.get());
    std::fputc(0x1A, table.get());
    if (std::fflush(table.get()) != 0) return std::unexpected("Cannot write " + path);
    unsigned char counted[4];
    put_u32(counted, count + 1);
    std::fseek(table.get(), 4, SEEK_SET);
    std::fwrite(counted, 1, 4, table.get());
    if (std::fflush(table.get()) != 0) return std::unexpected("Cannot write " + path);
    return {};
}

// Reads each UTF-8 sequence's length from its lead byte and takes the low six bits of each
// following byte, then maps the code point to one windows-1252 byte. For example, C3 A9 gives
// (0x03 << 6) | 0x29 = 0xE9, and E2 82 AC gives 0x20AC, which kHigh maps to 0x80.
std::string to_cp1252(std::string_view utf8) {
    // The 0x80..0x9F row of windows-1252, by code point.
    static constexpr std::pair<char32_t, unsigned char> kHigh[] = {
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85},
        {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A},
        {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92},
        {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
        {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C},
        {0x017E, 0x9E}, {0x0178, 0x9F}};
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp = b;
        std::size_t len = 1;
        // A byte below 0xC0 is taken alone as its own code point.
        if (b >= 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else if (b >= 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xC0) {
            len = 2;
            cp = b & 0x1F;
        }
        // A sequence cut short at the end of the input stops at the end, and the `i += len` that
        // follows moves past it, ending the loop.
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        // Besides Latin-1, windows-1252 keeps five C1 controls as themselves.
        const bool c1_kept = cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D;
        // ASCII and the 0xA0 to 0xFF range are the same byte in windows-1252.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) || c1_kept) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        // A code point in none of these ranges and absent from kHigh, such as Arabic or an emoji,
        // becomes '?'.
        char mapped = '?';
        for (const auto& [code, byte] : kHigh)
            if (code == cp) mapped = static_cast<char>(byte);
        out.push_back(mapped);
    }
    return out;
}

}  // namespace salvane::testing
