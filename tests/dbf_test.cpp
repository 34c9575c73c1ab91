// Tests of the dBASE reader: text decoding and trimming, the number syntax and
// its shortest formatting, tables written by the test writer, memo pointers,
// hand-made damaged headers, and the lookup helpers.
//
// Sections: helpers · decode_text · trim_ws · numbers · tables · memo ·
// damaged headers · lookup.
#include "dbf.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "dbf_writer.hpp"
#include "system.hpp"
#include "temp_dir.hpp"
#include "utf8_path.hpp"

// Heap allocations made so far, to show that reading into one record stops
// allocating once its texts have grown.
// (g++ takes the replaced pair for a mismatch wherever it inlines them.)
namespace {
std::size_t g_allocations = 0;
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace salvane {

// Readable values in failure messages.
void PrintTo(const DbfText& t, std::ostream* os) { *os << "Text(\"" << t.text << "\")"; }
void PrintTo(const DbfDate& d, std::ostream* os) { *os << "Date(\"" << d.text << "\")"; }
void PrintTo(const DbfEmpty&, std::ostream* os) { *os << "Empty"; }

namespace {

using testing::FieldSpec;
using testing::TableRow;
using testing::TempDir;
namespace fs = std::filesystem;

// ---- helpers --------------------------------------------------------------------


// A path in UTF-8, as the file layer and the test tables take it (a narrow
// path opens in the ANSI code page on Windows).
fs::path utf8_path(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(utf8_path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void patch_byte(const std::string& path, std::size_t offset, char value) {
    std::string bytes = read_file(path);
    bytes.at(offset) = value;
    write_file(path, bytes);
}

std::vector<DbfRecord> read_all(DbfReader& reader) {
    std::vector<DbfRecord> records;
    for (;;) {
        auto record = reader.read_record();
        EXPECT_TRUE(record.has_value()) << record.error();
        if (!record || !*record) return records;
        records.push_back(std::move(**record));
    }
}

std::vector<DbfRecord> read_table(const std::string& path) {
    auto reader = DbfReader::open(path);
    EXPECT_TRUE(reader.has_value()) << reader.error();
    if (!reader) return {};
    return read_all(*reader);
}

const DbfValue& value_of(const DbfRecord& record, std::string_view name) {
    for (const auto& [field, value] : record)
        if (field == name) return value;
    static const DbfValue missing = DbfEmpty{};
    ADD_FAILURE() << "no field " << name;
    return missing;
}

DbfValue text(std::string t) { return DbfText{std::move(t)}; }
DbfValue number(double x) { return DbfValue(std::in_place_type<double>, x); }
DbfValue logical(bool b) { return DbfValue(std::in_place_type<bool>, b); }
DbfValue date(std::string t) { return DbfDate{std::move(t)}; }
const DbfValue kEmpty = DbfEmpty{};

// A hand-made table: the 32-byte header, raw 32-byte descriptors, the 0x0D
// terminator, zero padding up to `header_length`, then `body` as is.
struct RawField {
    std::string name;  // raw bytes, at most 11
    char type = 'C';
    std::uint8_t length = 1;
};
std::string raw_table(std::uint16_t header_length, std::uint16_t record_length,
                      const std::vector<RawField>& fields, std::string_view body = {}) {
    std::string bytes(32, '\0');
    bytes[0] = 0x03;
    bytes[4] = 9;  // record count, never trusted
    bytes[8] = static_cast<char>(header_length & 0xFF);
    bytes[9] = static_cast<char>(header_length >> 8);
    bytes[10] = static_cast<char>(record_length & 0xFF);
    bytes[11] = static_cast<char>(record_length >> 8);
    for (const RawField& f : fields) {
        std::string d(32, '\0');
        std::memcpy(d.data(), f.name.data(), std::min<std::size_t>(f.name.size(), 11));
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        bytes += d;
    }
    bytes.push_back('\x0D');
    if (bytes.size() < header_length) bytes.resize(header_length, '\0');
    bytes += body;
    return bytes;
}

// ---- decode_text ------------------------------------------------------------------

TEST(DecodeText, CodePagesMarksAndMalformedInput) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"windows-1252 letters", "\xC9T\xC9", "ÉTÉ"},
        {"windows-1252 punctuation row", "\x80\x85\x8A\x99\x9F", "€…Š™Ÿ"},
        {"windows-1252 C1 holes are kept", "\x81\x8D\x8F\x90\x9D",
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"NUL and control bytes pass through", std::string("a\0\x1F", 3), std::string("a\0\x1F", 3)},
        {"empty", "", ""},
        {"UTF-8 mark removed", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9", "été"},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", ""},
        {"two bytes of a UTF-8 mark are windows-1252", "\xEF\xBB", "ï»"},
        {"UTF-8 maximal subparts", "\xEF\xBB\xBF" "a\xF1\x80\x80\xE1\x80\xC2" "b",
         "a\uFFFD\uFFFD\uFFFDb"},
        {"UTF-8 overlong and surrogate", "\xEF\xBB\xBF\xC0\xAF\xED\xA0\x80",
         "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"UTF-8 truncated at the end", "\xEF\xBB\xBFok\xE2\x82", "ok\uFFFD"},
        {"UTF-8 above U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"UTF-8 four-byte sequence", "\xEF\xBB\xBF\xF0\x9F\x98\x80", "\U0001F600"},
        {"UTF-16LE", std::string("\xFF\xFE" "A\0\xE9\0", 6), "Aé"},
        {"UTF-16BE", std::string("\xFE\xFF\0A\x06\x29", 6), "Aة"},
        {"UTF-16LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\U0001F600"},
        {"UTF-16LE lead surrogate then a letter", std::string("\xFF\xFE\x3D\xD8" "A\0", 6),
         "\uFFFDA"},
        {"UTF-16LE lone trail surrogate", std::string("\xFF\xFE\x00\xDE" "A\0", 6), "\uFFFDA"},
        {"UTF-16LE lead surrogate at the end", "\xFF\xFE\x3D\xD8", "\uFFFD"},
        {"UTF-16LE odd last byte", std::string("\xFF\xFE" "A\0B", 5), "A\uFFFD"},
        {"UTF-16BE mark alone", "\xFE\xFF", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_text(c.bytes), c.expected);
    }
}

// ---- trim_ws -----------------------------------------------------------------------

TEST(TrimWs, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    // Every White_Space character on both sides; inner spaces stay.
    const std::string spaces =
        "\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2005\u200A\u2028\u2029\u202F\u205F\u3000";
    EXPECT_EQ(trim_ws(spaces + "a  b" + spaces), "a  b");
    EXPECT_EQ(trim_ws(spaces), "");
    EXPECT_EQ(trim_ws(""), "");

    struct Case {
        const char* name;
        std::string text;
    };
    // Not White_Space: kept.
    const Case kept[] = {
        {"information separators", "\x1C\x1D\x1E\x1F"},
        {"zero width space", "\u200B"},
        {"byte order mark", "\uFEFF"},
        {"NUL", std::string(1, '\0')},
        {"lone continuation byte", "\x85"},
        {"cut no-break space", "\xC2"},
        {"U+2030 per mille", "\u2030"},
    };
    for (const Case& c : kept) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim_ws(" " + c.text + " "), c.text);
    }
}

// ---- numbers -------------------------------------------------------------------------

TEST(ParseNumber, AcceptsExactlyTheNumberSyntax) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"1234.50", 1234.5}, {"-12", -12}, {"+12", 12}, {"5.", 5}, {".5", 0.5}, {"-.5", -0.5},
        {"007", 7}, {"1e3", 1000}, {"1E+3", 1000}, {"2.5e-3", 0.0025}, {"0.1", 0.1},
        {"1e400", inf}, {"-1e400", -inf}, {"1e-400", 0.0}, {"1e99999999999999999999", inf},
        {"0e99999999999", 0.0}, {"0.0001e310", 1e306}, {"12345e-330", 0.0}, {"12345e-320", 1.2345e-316},
        {"inf", inf}, {"+Infinity", inf}, {"-INF", -inf},
        {"", std::nullopt}, {".", std::nullopt}, {"-", std::nullopt}, {"+.", std::nullopt},
        {"12,5", std::nullopt}, {"1 000", std::nullopt}, {" 1", std::nullopt},
        {"1_000", std::nullopt}, {"0x10", std::nullopt}, {"1e", std::nullopt},
        {"1e+", std::nullopt}, {"e5", std::nullopt}, {"1.2.3", std::nullopt},
        {"--1", std::nullopt}, {"+-1", std::nullopt}, {"infin", std::nullopt},
        {"nan(1)", std::nullopt}, {"1d3", std::nullopt}, {"١٢", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_number(c.text), c.expected);
    }
    EXPECT_TRUE(std::signbit(parse_number("-0").value()));
    EXPECT_TRUE(std::signbit(parse_number("-1e-400").value()));
    for (const char* nan : {"nan", "NaN", "-nan", "+NAN"}) {
        SCOPED_TRACE(nan);
        EXPECT_TRUE(std::isnan(parse_number(nan).value()));
    }

    // Short decimals take a quicker road than long ones; both round as
    // from_chars does, digit counts and exponents on either side of the border.
    std::mt19937_64 random(20240701);
    for (int i = 0; i < 50000; ++i) {
        std::string digits = std::to_string(random() >> (random() % 64));
        digits.insert(0, random() % 3, '0');
        if (random() % 4 == 0) digits += std::string(random() % 6, '0');
        std::string text = (random() % 2 ? "-" : "") + digits;
        if (random() % 2) text.insert(text.size() - random() % (digits.size() + 1), ".");
        if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
        double want = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), want);
        ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
        const auto got = parse_number(text);
        ASSERT_TRUE(got.has_value()) << text;
        ASSERT_EQ(std::memcmp(&*got, &want, sizeof want), 0) << text << " " << *got << " " << want;
    }
}

TEST(FormatNumber, ShortestRoundTripWithoutExponent) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {1500.0, "1500"},
        {1500.5, "1500.5"},
        {0.1, "0.1"},
        {12.0, "12"},
        {-0.0, "-0"},
        {0.0, "0"},
        {0.30000000000000004, "0.30000000000000004"},
        {1e21, "1000000000000000000000"},
        {1.2345678901234568e20, "123456789012345680000"},
        {1e-7, "0.0000001"},
        {-2.5e-3, "-0.0025"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(format_number(c.value), c.expected);
    }
    const std::string tiny = format_number(5e-324);
    EXPECT_EQ(tiny, "0." + std::string(323, '0') + "5");
    EXPECT_EQ(format_number(std::numeric_limits<double>::max()).size(), 309u);

    // Any finite double reads back as itself.
    std::mt19937_64 random(20240630);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = format_number(value);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        const auto back = parse_number(text);
        ASSERT_TRUE(back.has_value()) << text;
        ASSERT_EQ(std::memcmp(&*back, &value, sizeof value), 0) << text;
    }
}

// ---- tables --------------------------------------------------------------------------

// Every field of every record of the table at `path`, read through field_text
// with no field decoded into the record, gives what get_str gives from the
// records read whole; no field, no record and the end of the table give "".
void expect_field_texts_as_get_str(const std::string& path) {
    const std::vector<DbfRecord> records = read_table(path);
    auto reader = DbfReader::open(path);
    ASSERT_TRUE(reader.has_value()) << reader.error();
    std::vector<std::string_view> names;
    for (const DbfField& field : reader->fields()) names.push_back(field.name);
    reader->skip_fields(names);
    std::string storage;
    EXPECT_EQ(reader->field_text(0, storage), "");  // nothing read yet
    DbfRecord record;
    for (std::size_t r = 0; r < records.size(); ++r) {
        SCOPED_TRACE("record " + std::to_string(r));
        ASSERT_TRUE(reader->read_record_into(record).value_or(false));
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(reader->field_text(i, storage), get_str(records[r], names[i]));
        }
        EXPECT_EQ(reader->field_text(names.size(), storage), "");
    }
    ASSERT_FALSE(reader->read_record_into(record).value_or(true));
    EXPECT_EQ(reader->field_text(0, storage), "");
}

const std::vector<FieldSpec> kFields = {
    {"NAME", 'C', 10}, {"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8}, {"ACTIVE", 'L', 1}, {"NOTE", 'M', 10},
};

TEST(DbfReader, ReadsLiveRecordsOfEveryTypeInFileOrder) {
    TempDir dir;
    const std::string path = dir.file("STAFF.DTA");
    auto writer = testing::DbfWriter::create(path, kFields);
    ASSERT_TRUE(writer.has_value()) << writer.error();
    writer->add({"  AB", "1234.50", "19850415", "T", "first note"});
    writer->add({"GONE", "1", "20000101", "T", "deleted"}, /*deleted=*/true);
    writer->add({"\xC9T\xC9", "12,5", "", "?", "\xC9T\xC9"});
    writer->add({"", "", "        ", "y", ""});
    ASSERT_TRUE(writer->finish(/*claimed_count=*/10).has_value());

    auto reader = DbfReader::open(path);
    ASSERT_TRUE(reader.has_value()) << reader.error();
    EXPECT_EQ(reader->record_count(), 10u);
    EXPECT_EQ(reader->version(), 0x83);
    EXPECT_EQ(reader->header_length(), 32 + 5 * 32 + 1);
    EXPECT_EQ(reader->record_length(), 1 + 10 + 10 + 8 + 1 + 10);
    EXPECT_TRUE(reader->has_memo());
    ASSERT_EQ(reader->fields().size(), 5u);
    EXPECT_EQ(reader->fields()[1].name, "AMOUNT");
    EXPECT_EQ(reader->fields()[1].field_type, 'N');
    EXPECT_EQ(reader->fields()[1].length, 10);
    EXPECT_EQ(reader->fields()[1].decimals, 2);

    const std::vector<DbfRecord> expected = {
        {{"NAME", text("AB")}, {"AMOUNT", number(1234.5)}, {"BORN", date("19850415")},
         {"ACTIVE", logical(true)}, {"NOTE", text("first note")}},
        {{"NAME", text("ÉTÉ")}, {"AMOUNT", kEmpty}, {"BORN", kEmpty},
         {"ACTIVE", logical(false)}, {"NOTE", text("ةTة")}},
        {{"NAME", kEmpty}, {"AMOUNT", kEmpty}, {"BORN", kEmpty},
         {"ACTIVE", logical(true)}, {"NOTE", kEmpty}},
    };
    EXPECT_EQ(read_all(*reader), expected);
    // The end of the table stays the end.
    auto again = reader->read_record();
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->has_value());
    expect_field_texts_as_get_str(path);
}

TEST(DbfReader, FieldValueRules) {
    struct Case {
        const char* name;
        FieldSpec field;
        std::string bytes;  // exactly the field's length
        DbfValue expected;
    };
    const Case cases[] = {
        {"ten spaces", {"F", 'C', 10}, std::string(10, ' '), kEmpty},
        {"ten NULs", {"F", 'C', 10}, std::string(10, '\0'), kEmpty},
        {"NULs and spaces", {"F", 'C', 4}, std::string(" \0 \0", 4), kEmpty},
        {"NUL before text stays", {"F", 'C', 4}, std::string("\0AB ", 4), text(std::string("\0AB", 3))},
        {"spaces around", {"F", 'C', 6}, "  AB  ", text("AB")},
        {"no-break spaces and tabs trimmed", {"F", 'C', 6}, "\xA0\tAB\xA0\r", text("AB")},
        {"only no-break spaces", {"F", 'C', 2}, "\xA0\xA0", kEmpty},
        {"inner spaces kept", {"F", 'C', 6}, "A  B  ", text("A  B")},
        {"UTF-8 mark", {"F", 'C', 9}, "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9 ", text("été")},
        {"UTF-16LE mark, trimmed after decoding", {"F", 'C', 8}, std::string("\xFF\xFE \0A\0 \0", 8),
         text("A")},
        {"float type reads as text", {"F", 'F', 6}, "  1.50", text("1.50")},
        {"unknown type reads as text", {"F", 'x', 3}, "abc", text("abc")},
        {"number after spaces", {"F", 'N', 10}, "   1234.50", number(1234.5)},
        {"number with decimal comma", {"F", 'N', 4}, "12,5", kEmpty},
        {"number of stars", {"F", 'N', 4}, "****", kEmpty},
        {"blank number", {"F", 'N', 4}, "    ", kEmpty},
        {"negative number", {"F", 'N', 6}, " -0.50", number(-0.5)},
        {"number in NULs", {"F", 'N', 4}, std::string("\0\0 7", 4), kEmpty},
        {"number with no-break space", {"F", 'N', 4}, "\xC2\xA0" "42", number(42)},
        {"date", {"F", 'D', 8}, "19850415", date("19850415")},
        {"date not validated", {"F", 'D', 8}, " 1985-4 ", date("1985-4")},
        {"date with invalid UTF-8", {"F", 'D', 2}, "\xE9" "1", date("\uFFFD" "1")},
        {"blank date", {"F", 'D', 8}, "        ", kEmpty},
        {"logical ?", {"F", 'L', 1}, "?", logical(false)},
        {"logical t", {"F", 'L', 1}, "t", logical(true)},
        {"logical Y", {"F", 'L', 1}, "Y", logical(true)},
        {"logical N", {"F", 'L', 1}, "N", logical(false)},
        {"logical blank", {"F", 'L', 1}, " ", logical(false)},
        {"logical only reads its first byte", {"F", 'L', 2}, "Tx", logical(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), c.field.length);
        TempDir dir;
        const std::string path = dir.file("T.DTA");
        ASSERT_TRUE(testing::write_table(path, {c.field}, {}).has_value());
        // Raw bytes, written after the header in place of the end marker.
        std::string bytes = read_file(path);
        bytes.pop_back();
        write_file(path, bytes + " " + c.bytes);
        const auto records = read_table(path);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0][0].second, c.expected);
        expect_field_texts_as_get_str(path);
    }
}

TEST(DbfReader, ZeroLengthFields) {
    TempDir dir;
    const std::string path = dir.file("Z.DTA");
    ASSERT_TRUE(testing::write_table(path, {{"C", 'C', 0}, {"L", 'L', 0}, {"N", 'N', 0}, {"X", 'C', 1}},
                                     {{{"", "", "", "x"}}})
                    .has_value());
    const auto records = read_table(path);
    ASSERT_EQ(records.size(), 1u);
    const DbfRecord expected = {{"C", kEmpty}, {"L", logical(false)}, {"N", kEmpty}, {"X", text("x")}};
    EXPECT_EQ(records[0], expected);
}

TEST(DbfReader, RecordsAcrossManyBufferFillsAndACutLastRecord) {
    // 3 000 records of 57 bytes cross the 128 KiB read buffer at odd offsets;
    // the file then loses half of its last record.
    TempDir dir;
    const std::string path = dir.file("MANY.DTA");
    auto writer = testing::DbfWriter::create(path, {{"SEQ", 'N', 8}, {"LABEL", 'C', 48}});
    ASSERT_TRUE(writer.has_value());
    for (int i = 0; i < 3000; ++i)
        writer->add({std::to_string(i), "row " + std::to_string(i)}, /*deleted=*/i % 7 == 3);
    ASSERT_TRUE(writer->finish().has_value());
    std::string bytes = read_file(path);
    bytes.resize(bytes.size() - 1 - 30);  // drop the end marker and 30 bytes of the last record
    write_file(path, bytes);

    const auto records = read_table(path);
    std::vector<int> expected;
    for (int i = 0; i < 2999; ++i)
        if (i % 7 != 3) expected.push_back(i);
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        ASSERT_EQ(records[k][0].second, number(expected[k])) << k;
        ASSERT_EQ(records[k][1].second, text("row " + std::to_string(expected[k]))) << k;
    }
}

TEST(DbfReader, ReadingIntoOneRecordGivesTheSameRecordsAndKeepsTheirMemory) {
    // Every field turns from a value to Empty and back, NOTE with texts too
    // long for a string's inline room. Once the first record is read, reading
    // allocates nothing more.
    TempDir dir;
    const std::string path = dir.file("REUSE.DTA");
    const std::string note(40, 'n');
    ASSERT_TRUE(testing::write_table(path, kFields,
                                     {{{"ABCDEFGHIJ", "1.5", "19850415", "T", note + "!"}},
                                      {{"", "", "", "F", ""}},
                                      {{"GONE", "9", "19990101", "T", "x"}, /*deleted=*/true},
                                      {{"CDE", "-2", "20000101", "Y", note}},
                                      {{"F", "x", "2001", "N", "short note"}}})
                    .has_value());
    const std::vector<DbfRecord> expected = read_table(path);
    ASSERT_EQ(expected.size(), 4u);

    auto reader = DbfReader::open(path);
    ASSERT_TRUE(reader.has_value()) << reader.error();
    DbfRecord record;
    for (const DbfRecord& want : expected) {
        const std::size_t before = g_allocations;
        auto read = reader->read_record_into(record);
        const std::size_t allocated = g_allocations - before;
        ASSERT_TRUE(read.has_value()) << read.error();
        ASSERT_TRUE(*read);
        if (&want != &expected[0]) {
            EXPECT_EQ(allocated, 0u);
        }
        EXPECT_EQ(record, want);
    }
    // The end of the table leaves the record as it was.
    auto end = reader->read_record_into(record);
    ASSERT_TRUE(end.has_value());
    EXPECT_FALSE(*end);
    EXPECT_EQ(record, expected.back());

    // A list of the right length from elsewhere gets the descriptors' names;
    // one of another length is rebuilt.
    struct Case {
        const char* name;
        DbfRecord given;
    };
    const Case cases[] = {
        {"foreign names", DbfRecord(5, {"X", DbfEmpty{}})},
        {"too short", DbfRecord(2, {"NAME", DbfText{"old"}})},
        {"too long", DbfRecord(7, {"NAME", logical(true)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto again = DbfReader::open(path);
        ASSERT_TRUE(again.has_value());
        DbfRecord given = c.given;
        ASSERT_TRUE(again->read_record_into(given).value_or(false));
        EXPECT_EQ(given, expected[0]);
    }
}

TEST(DbfReader, SkippedFieldsStayAsTheyAreUnlessAskedFor) {
    TempDir dir;
    const std::string path = dir.file("SKIP.DTA");
    ASSERT_TRUE(testing::write_table(path, kFields,
                                     {{{"AB", "1.5", "19850415", "T", "note"}},
                                      {{"CD", "2", "20000101", "F", "other"}}})
                    .has_value());
    auto reader = DbfReader::open(path);
    ASSERT_TRUE(reader.has_value());
    reader->skip_fields({"amount", "Note", "MISSING"});
    auto first = reader->read_record();
    ASSERT_TRUE(first.has_value() && first->has_value());
    const DbfRecord fresh = {{"NAME", text("AB")},
                             {"AMOUNT", kEmpty},
                             {"BORN", date("19850415")},
                             {"ACTIVE", logical(true)},
                             {"NOTE", kEmpty}};
    EXPECT_EQ(**first, fresh);

    DbfRecord record = **first;
    record[1].second = number(7);
    ASSERT_TRUE(reader->read_record_into(record).value_or(false));
    const DbfRecord kept = {{"NAME", text("CD")},
                            {"AMOUNT", number(7)},
                            {"BORN", date("20000101")},
                            {"ACTIVE", logical(false)},
                            {"NOTE", kEmpty}};
    EXPECT_EQ(record, kept);

    // On demand, the skipped fields of the record just read; only into that
    // record, and not once the table has ended.
    DbfRecord other = kept;
    reader->decode_skipped_fields(other);
    EXPECT_EQ(other, kept);
    reader->decode_skipped_fields(record);
    const DbfRecord whole = {{"NAME", text("CD")},
                             {"AMOUNT", number(2)},
                             {"BORN", date("20000101")},
                             {"ACTIVE", logical(false)},
                             {"NOTE", text("other")}};
    EXPECT_EQ(record, whole);
    record = kept;
    ASSERT_FALSE(reader->read_record_into(record).value_or(true));
    reader->decode_skipped_fields(record);
    EXPECT_EQ(record, kept);
}

TEST(DbfReader, DescriptorsAsOlderWritersLeaveThem) {
    // A Clipper-style name with garbage after its NUL, an 11-byte name without
    // NUL, a name that is not UTF-8, one padding byte after the terminator, and
    // a record longer than its fields.
    TempDir dir;
    const std::string path = dir.file("OLD.DTA");
    const std::vector<RawField> fields = {
        {std::string("NAME\0d\x8A\x01zz", 10), 'C', 4},
        {"ELEVENCHARS", 'C', 2},
        {"N\xC9", 'C', 1},
    };
    write_file(path, raw_table(32 + 3 * 32 + 2, 12, fields, std::string(" ABCDXYZ....") + "\x1A"));
    auto reader = DbfReader::open(path);
    ASSERT_TRUE(reader.has_value()) << reader.error();
    ASSERT_EQ(reader->fields().size(), 3u);
    EXPECT_EQ(reader->fields()[0].name, "NAME");
    EXPECT_EQ(reader->fields()[1].name, "ELEVENCHARS");
    EXPECT_EQ(reader->fields()[2].name, "N\uFFFD");
    const auto records = read_all(*reader);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(get_str(records[0], "name"), "ABCD");
    EXPECT_EQ(get_str(records[0], "ElevenChars"), "XY");
    EXPECT_EQ(get_str(records[0], "N\uFFFD"), "Z");
}

TEST(DbfReader, HeaderOnlyTable) {
    TempDir dir;
    const std::string path = dir.file("EMPTY.DTA");
    write_file(path, raw_table(33, 1, {}));
    const auto records = read_table(path);
    EXPECT_TRUE(records.empty());
}

// ---- memo ------------------------------------------------------------------------------

// A table with one memo field of `width` bytes holding `pointers`, beside a
// hand-made memo file. The writer makes it a C field; the type byte is then set.
std::string memo_table(const TempDir& dir, const std::vector<std::string>& pointers,
                       std::uint8_t width, char type = 'M') {
    const std::string path = dir.file("MEMO.DTA");
    std::vector<TableRow> rows;
    for (const std::string& p : pointers) rows.push_back({{p}});
    EXPECT_TRUE(testing::write_table(path, {{"NOTE", 'C', width}}, rows).has_value());
    patch_byte(path, 32 + 11, type);
    return path;
}

TEST(DbfReader, MemoPointersAndTexts) {
    TempDir dir;
    std::string memo(14 * 512, '\0');
    auto put = [&](std::size_t block, std::string_view bytes) {
        memo.replace(block * 512, bytes.size(), bytes);
    };
    put(1, "\r\nfirst line\r\nsecond\x1A\x1A" "after");
    put(3, "xx  \xC9T\xC9\r\n\x1A");
    put(5, "xx\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\x1A");
    put(7, "xx \r\n \x1A" "hidden");
    put(9, std::string("xx\0\0", 4));
    put(12, "xxtwelve\x1A");
    memo.resize(13 * 512 + 1);  // block 13 holds one byte: nothing after its two
    write_file(dir.file("MEMO.DBT"), memo);

    struct Case {
        const char* pointer;
        DbfValue expected;
    };
    const Case cases[] = {
        {"                   1", text("first line\r\nsecond")},
        {"                  12", text("twelve")},
        {"12                  ", text("twelve")},
        {"+12", text("twelve")},
        {"00000000000000000012", text("twelve")},
        {"                   3", text("ةTة")},
        {"                   5", text("été")},
        {"                   7", kEmpty},  // only white space before the marker
        {"                   9", text(std::string(510 + 1024, '\0') + "xxtwelve")},  // to the next marker
        {"0000000000", kEmpty},
        {"", kEmpty},
        {"0", kEmpty},
        {"-1", kEmpty},
        {"1 2", kEmpty},
        {"1.0", kEmpty},
        {"0x1", kEmpty},
        {"13", kEmpty},  // fewer than 2 bytes in the block
        {"14", kEmpty},  // beyond the memo
        {"36028797018963968", kEmpty},                        // 2^55: × 512 overflows 64 bits
        {"18446744073709551615", kEmpty},                     // 2^64 - 1
        {"99999999999999999999", kEmpty},                     // does not fit in 64 bits
    };
    std::vector<std::string> pointers;
    for (const Case& c : cases) pointers.push_back(c.pointer);
    const std::string path = memo_table(dir, pointers, 20);
    const auto records = read_table(path);
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(cases[i].pointer);
        EXPECT_EQ(records[i][0].second, cases[i].expected);
    }
    expect_field_texts_as_get_str(path);
}

TEST(DbfReader, MemoRunsToTheEndOfAFileWithoutMarker) {
    // A small memo file, read whole when the table opens, and one of several
    // read windows, whose last text lies well past the first.
    for (const std::size_t blocks : {1u, 5u * 2048u + 7u}) {
        SCOPED_TRACE(blocks);
        TempDir dir;
        write_file(dir.file("MEMO.DBT"), std::string(blocks * 512, '\0') + "xxlast words  ");
        const auto records = read_table(memo_table(dir, {std::to_string(blocks)}, 10, 'W'));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0][0].second, text("last words"));
    }
}

// A memo text is at most MemoFile::kMaxText bytes: one without an end
// marker within them is cut there, and counted; one that ends right at the
// bound is whole.
TEST(DbfReader, MemoTextsStopAtTheirBound) {
    constexpr std::size_t kMax = MemoFile::kMaxText;
    const struct {
        const char* name;
        std::size_t length;  // bytes of text after the block's first two
        bool marker;         // an end marker after them, else the file's end
        std::size_t read;
        std::uint64_t cut;
    } cases[] = {
        {"one byte short of the bound", kMax - 1, true, kMax - 1, 0},
        {"at the bound, then its marker", kMax, true, kMax, 0},
        {"at the bound, then the file's end", kMax, false, kMax, 0},
        {"one byte past the bound", kMax + 1, true, kMax, 1},
        {"far past the bound, no marker", 3 * kMax, false, kMax, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("MEMO.DBT"), std::string(512, '\0') + "xx" + std::string(c.length, 'a') +
                                             (c.marker ? "\x1A" : ""));
        auto reader = DbfReader::open(memo_table(dir, {"1"}, 10));
        ASSERT_TRUE(reader.has_value()) << reader.error();
        const auto records = read_all(*reader);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0][0].second, text(std::string(c.read, 'a')));
        EXPECT_EQ(reader->memo_texts_cut(), c.cut);
    }
}

TEST(DbfReader, MemoFileLookup) {
    struct Case {
        const char* name;
        const char* table;
        const char* memo;   // nullptr: no memo file
        bool found;
    };
    const Case cases[] = {
        {"upper-case extension", "PAIES.DTA", "PAIES.DBT", true},
        {"lower-case extension", "PAIES.DTA", "PAIES.dbt", true},
        {"only the last extension goes", "pay.2024.dta", "pay.2024.DBT", true},
        {"a name starting with its only dot is kept whole", ".PAIES", ".PAIES.DBT", true},
        {"no memo file", "PAIES.DTA", nullptr, false},
        // Found by its name upper-cased, as a system that ignores letter case
        // finds it: both systems read such a folder alike.
        {"mixed-case extension", "PAIES.DTA", "PAIES.Dbt", true},
        {"lower-case table beside an upper-case memo", "paies.dta", "PAIES.DBT", true},
        {"letter case of accented letters", "paie\u00e9.dta", "PAIE\u00c9.DBT", true},
        {"a directory is not a memo", "PAIES.DTA", "PAIES.DBT/", false},
        {"nor one named in another case", "paies.dta", "PAIES.Dbt/", false},
        {"another stem is not the memo", "paies.dta", "PAIE.DBT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(c.table);
        ASSERT_TRUE(testing::write_table(path, {{"NOTE", 'C', 10}}, {{{"1"}}}).has_value());
        patch_byte(path, 32 + 11, 'M');
        if (c.memo != nullptr) {
            const std::string memo = dir.file(c.memo);
            if (memo.ends_with('/'))
                fs::create_directory(memo);
            else
                write_file(memo, std::string(512, '\0') + "xxhello\x1A");
        }
        auto reader = DbfReader::open(path);
        ASSERT_TRUE(reader.has_value()) << reader.error();
        EXPECT_EQ(reader->has_memo(), c.found);
        const auto records = read_all(*reader);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0][0].second, c.found ? text("hello") : kEmpty);
    }
}

TEST(DbfReader, MemoWrittenByTheTestWriter) {
    // Three memo texts of one, two and one blocks, read back in order.
    TempDir dir;
    const std::string path = dir.file("PAIES.DTA");
    const std::string long_text = "R;" + std::string(700, '7') + ";end";
    ASSERT_TRUE(testing::write_table(path, {{"MOIS", 'C', 8}, {"MONTANTS", 'M', 10}},
                                     {{{"202401", "R;100;200"}}, {{"202402", long_text}},
                                      {{"202403", "R;3"}}})
                    .has_value());
    const auto records = read_table(path);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(value_of(records[0], "MONTANTS"), text("R;100;200"));
    EXPECT_EQ(value_of(records[1], "MONTANTS"), text(long_text));
    EXPECT_EQ(value_of(records[2], "MONTANTS"), text("R;3"));
}

// A memo file several read windows long (so that the window after the one in
// use is read ahead meanwhile): texts of a few bytes to more than a window,
// each ended by its marker but the last, which runs to the end of the file;
// blocks is where each text starts.
struct LargeMemo {
    std::string bytes;
    std::vector<std::uint64_t> blocks;
};

LargeMemo large_memo() {
    constexpr std::size_t kWindow = MemoFile::kWindowSize;
    const std::size_t lengths[] = {90, 700, 5000, 130, kWindow / 2 + 3, 2 * 512 - 3, 40};
    LargeMemo memo;
    memo.bytes.assign(512, '\0');
    for (std::size_t i = 0; memo.bytes.size() < 3 * kWindow; ++i) {
        std::size_t length = lengths[i % std::size(lengths)];
        if (i == 11) length = kWindow + kWindow / 2;  // longer than a window
        std::string text = "T" + std::to_string(i) + ":";
        while (text.size() + 1 < length) text.push_back(static_cast<char>('a' + text.size() % 26));
        text.push_back('!');
        memo.blocks.push_back(memo.bytes.size() / 512);
        memo.bytes += "\r\n" + text + "\x1A";
        memo.bytes.resize((memo.bytes.size() + 511) / 512 * 512 + 512 * (i % 3), '\0');
    }
    memo.blocks.push_back(memo.bytes.size() / 512);
    memo.bytes += "\r\nlast words, to the end of the file";
    return memo;
}

// The text at `block` as the rule gives it, "" for none: from two bytes past
// the block's start to the first marker or the end of the file, and no more
// than MemoFile::kMaxText bytes (the text longer than a window is cut there).
std::string text_at_block(std::string_view memo, std::uint64_t block) {
    const std::size_t at = block * 512;
    if (at >= memo.size() || memo.size() - at < 2) return "";
    const std::size_t end =
        std::min({memo.find('\x1A', at + 2), memo.size(), at + 2 + MemoFile::kMaxText});
    return std::string(memo.substr(at + 2, end - at - 2));
}

TEST(DbfReader, MemoTextsInAnyOrderOfBlocks) {
    TempDir dir;
    const LargeMemo memo = large_memo();
    write_file(dir.file("MEMO.DBT"), memo.bytes);
    const std::vector<std::uint64_t>& texts = memo.blocks;
    const std::size_t n = texts.size();
    // The two blocks after each text's first start texts too: inside a long
    // one they run to its end, past a short one to the next marker.
    std::vector<std::uint64_t> with_inner;
    for (const std::uint64_t block : texts)
        for (std::uint64_t b = block; b < block + 3; ++b)
            if (b * 512 + 2 < memo.bytes.size()) with_inner.push_back(b);
    std::vector<std::uint64_t> shuffled = with_inner;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(2025));

    struct Case {
        const char* name;
        std::vector<std::uint64_t> blocks;
    };
    std::vector<Case> cases = {
        {"in order", texts},
        {"in order with the blocks inside texts", with_inner},
        {"backwards", {texts.rbegin(), texts.rend()}},
        {"in order, the last text now and then", {}},
        {"from both ends in turn", {}},
        {"shuffled", shuffled},
        {"one block again and again", std::vector<std::uint64_t>(50, texts[n / 2])},
    };
    for (std::size_t i = 0; i < n; ++i) {
        cases[3].blocks.push_back(texts[i]);
        if (i % 10 == 0) cases[3].blocks.push_back(texts.back());
        cases[4].blocks.push_back(i % 2 == 0 ? texts[i / 2] : texts[n - 1 - i / 2]);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pointers;
        for (const std::uint64_t block : c.blocks) pointers.push_back(std::to_string(block));
        const auto records = read_table(memo_table(dir, pointers, 10));
        ASSERT_EQ(records.size(), c.blocks.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::string expected = text_at_block(memo.bytes, c.blocks[i]);
            ASSERT_FALSE(expected.empty());
            ASSERT_EQ(records[i][0].second, text(expected)) << "record " << i << ", block " << c.blocks[i];
        }
    }
}

TEST(DbfReader, MemoFileCutOrGrownWhileReading) {
    // The reader has read the first window when the file changes: what lies
    // past the new end reads as nothing, a text across it ends there, and
    // bytes added later are never read.
    constexpr std::size_t kWindow = MemoFile::kWindowSize;
    std::string memo(4 * kWindow, '\0');
    const std::size_t cut = 2 * kWindow + 1000;
    const std::uint64_t across = (cut - 700) / 512;
    const auto put = [&](std::uint64_t block, std::string_view text) {
        memo.replace(block * 512, text.size(), text);
    };
    put(1, "xxfirst\x1A");
    put(kWindow / 512 + 3, "xxsecond\x1A");
    put(across, "xxacross the cut " + std::string(2000, 'y') + "\x1A");
    put(3 * kWindow / 512, "xxbeyond the cut\x1A");
    const std::string across_text = memo.substr(across * 512 + 2, cut - across * 512 - 2);

    struct Case {
        const char* name;
        std::size_t new_size;
        std::vector<std::pair<std::uint64_t, DbfValue>> expected;  // block, value
    };
    const Case cases[] = {
        {"cut short",
         cut,
         {{1, text("first")},
          {kWindow / 512 + 3, text("second")},
          {across, text(across_text)},
          {3 * kWindow / 512, kEmpty}}},
        {"grown",
         5 * kWindow,
         {{1, text("first")}, {4 * kWindow / 512, kEmpty}, {3 * kWindow / 512, text("beyond the cut")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string memo_path = dir.file("MEMO.DBT");
        write_file(memo_path, memo);
        std::vector<std::string> pointers;
        for (const auto& [block, value] : c.expected) pointers.push_back(std::to_string(block));
        auto reader = DbfReader::open(memo_table(dir, pointers, 10));
        ASSERT_TRUE(reader.has_value()) << reader.error();
        if (c.new_size > memo.size()) {
            // Texts where the file grows: a marker the reader must not see.
            std::ofstream(memo_path, std::ios::binary | std::ios::app)
                << "xxadded later\x1A" << std::string(c.new_size - memo.size() - 15, 'z');
        } else {
            fs::resize_file(testing::path_from_utf8(memo_path), c.new_size);
        }
        const auto records = read_all(*reader);
        ASSERT_EQ(records.size(), c.expected.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(c.expected[i].first);
            EXPECT_EQ(records[i][0].second, c.expected[i].second);
        }
    }
}

// ---- damaged headers --------------------------------------------------------------------

// Tables written by real dBASE III Plus, Clipper, dBASE IV and FoxPro (kept
// beside the sources): every record is read, and what these programs leave
// after the last record (an end-of-file byte, padding) is no sign of a table
// cut short: each holds the records its header announces, of the length its
// fields add up to. Their .DBT memo files are found and every pointer lies in them.
TEST(DbfReader, TablesOfRealDbasePrograms) {
    const auto root = std::filesystem::path(SALVANE_SOURCE_DIR) / ".." / "shared" / "realworld-dbf";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no " << root;
    int tables = 0;
    for (const auto& folder : std::filesystem::directory_iterator(root)) {
        if (!folder.is_directory()) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            std::string extension = entry.path().extension().string();
            for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (extension != ".dbf") continue;
            SCOPED_TRACE(entry.path().string());
            ++tables;
            auto reader = DbfReader::open(testing::utf8_of(entry.path()));
            ASSERT_TRUE(reader.has_value()) << reader.error();
            EXPECT_EQ(reader->records_in_file(), reader->record_count());
            EXPECT_EQ(reader->record_length(), reader->fields_length());
            // (FoxPro's memo file is an .FPT, which PCPAIE never writes.)
            if (!std::filesystem::exists(folder.path() / "MEMOTEST.FPT")) {
                EXPECT_FALSE(reader->memo_absence().has_value());
            }
            DbfRecord record;
            for (;;) {
                auto read = reader->read_record_into(record);
                ASSERT_TRUE(read.has_value()) << read.error();
                if (!*read) break;
            }
            EXPECT_EQ(reader->records_seen(), reader->record_count());
            EXPECT_EQ(reader->memo_pointers_past_end(), 0u);
            EXPECT_FALSE(reader->memo_failure().has_value());
        }
    }
    EXPECT_GT(tables, 0);
}

TEST(DbfReader, OpenFailures) {
    const std::vector<RawField> one = {{"A", 'C', 4}};
    const std::string good = raw_table(65, 5, one, " abcd");
    struct Case {
        const char* name;
        std::string bytes;
        std::string error_start;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"empty file", "", "Cannot read header: ", {}},
        {"header cut short", good.substr(0, 31), "Cannot read header: ", {}},
        {"descriptor cut short", good.substr(0, 50), "Cannot read field descriptor: ", {}},
        {"terminator missing", good.substr(0, 64), "Cannot read header terminator: ", {}},
        {"header length below 33", raw_table(32, 5, {}), "Invalid header: ", {"32", "33"}},
        {"header length 0", raw_table(0, 5, {}), "Invalid header: ", {"0", "33"}},
        {"record length 0", raw_table(65, 0, one), "Invalid header: ", {"record length is 0"}},
        {"fields longer than the record", raw_table(65, 4, one, " abcd"), "Invalid header: ",
         {"4 bytes", "record length 4"}},
        {"many fields over a short record",
         raw_table(32 + 3 * 32 + 1, 300, {{"A", 'C', 200}, {"B", 'C', 100}, {"C", 'C', 1}}),
         "Invalid header: ", {"301 bytes", "record length 300"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("BAD.DTA");
        write_file(path, c.bytes);
        const auto reader = DbfReader::open(path);
        ASSERT_FALSE(reader.has_value());
        EXPECT_TRUE(reader.error().starts_with(c.error_start)) << reader.error();
        EXPECT_GT(reader.error().size(), c.error_start.size()) << reader.error();
        for (const std::string& m : c.mentions)
            EXPECT_NE(reader.error().find(m), std::string::npos) << reader.error();
    }

    const auto missing = DbfReader::open("/nonexistent-dir/PERS0.DTA");
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("Cannot open /nonexistent-dir/PERS0.DTA: "));
    if (!testing::kWindows) {
        EXPECT_EQ(missing.error(),
                  "Cannot open /nonexistent-dir/PERS0.DTA: No such file or directory");
    }

    // Fields that exactly fill the record open; a header longer than the file
    // gives an empty table.
    TempDir dir;
    const std::string exact = dir.file("EXACT.DTA");
    write_file(exact, good);
    EXPECT_EQ(read_table(exact).size(), 1u);
    const std::string far = dir.file("FAR.DTA");
    write_file(far, raw_table(96, 5, one).substr(0, 65));  // first record at 96, file of 65 bytes
    EXPECT_TRUE(read_table(far).empty());
}

// ---- lookup --------------------------------------------------------------------------------

TEST(Lookup, GetStrAndGetBool) {
    const DbfRecord record = {
        {"MATRICULE", text("0042")}, {"MONTANT", number(1234.5)}, {"ENTIER", number(12.0)},
        {"ZERO", number(0.0)}, {"DEUX", number(2.0)}, {"NAN", number(std::nan(""))},
        {"ACTIF", logical(true)}, {"INACTIF", logical(false)}, {"NE_LE", date("19850415")},
        {"VIDE", kEmpty}, {"OUI", text("Y")}, {"UN", text("1")}, {"YES", text("YES")},
        {"NON", text("N")}, {"MATRICULE", text("second")}, {"É", text("accent")},
    };
    struct StrCase {
        const char* name;
        const char* expected;
    };
    const StrCase strs[] = {
        {"matricule", "0042"}, {"Montant", "1234.5"}, {"ENTIER", "12"}, {"zero", "0"},
        {"NAN", "NaN"}, {"actif", "T"}, {"INACTIF", "F"}, {"ne_le", "19850415"},
        {"VIDE", ""}, {"ABSENT", ""}, {"MATRICUL", ""}, {"MATRICULEX", ""},
        {"É", "accent"}, {"é", ""},  // only ASCII letters ignore case
    };
    for (const StrCase& c : strs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get_str(record, c.name), c.expected);
    }
    struct BoolCase {
        const char* name;
        bool expected;
    };
    const BoolCase bools[] = {
        {"absent", false}, {"actif", true}, {"inactif", false}, {"zero", false}, {"deux", true},
        {"nan", true}, {"oui", true}, {"un", true}, {"yes", false}, {"non", false},
        {"ne_le", false}, {"vide", false}, {"matricule", false},
    };
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get_bool(record, c.name), c.expected);
    }
}

}  // namespace
}  // namespace salvane
