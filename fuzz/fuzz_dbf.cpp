// Fuzz target: one dBASE table, with or without its memo file, read through
// DbfReader twice: record by record into fresh records, then into one reused
// record with some fields skipped. Both reads must agree with each other and
// with the plain reading of dbf_reference.hpp, and every value must be what
// its field type allows.
//
// Input: one flags byte, then the table's bytes; with flag 1 the rest is cut
// at the first kNext into the table and its memo file.
//   flag 1   a memo file is written beside the table
//   flag 2   the memo file is named .dbt (else .DBT)
//   flag 4   skipped fields are decoded on every other record only
//   bits 3–7 which fields the second read skips (field i when bit i mod 5 is set)
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf.hpp"
#include "dbf_reference.hpp"
#include "fuzz_support.hpp"

namespace salvane::fuzz {
namespace {

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1, cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2, cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3, cp = b & 0x07;
        } else {
            return false;
        }
        if (text.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const char32_t least = n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool same_double(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    std::uint64_t x, y;
    std::memcpy(&x, &a, 8);
    std::memcpy(&y, &b, 8);
    return x == y;  // tells -0 from 0
}

bool same_value(const DbfValue& a, const DbfValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<double>(&a)) return same_double(*x, std::get<double>(b));
    return a == b;
}

bool same_record(const DbfRecord& a, const DbfRecord& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || !same_value(a[i].second, b[i].second)) return false;
    return true;
}

// The number syntax: the quick path and the full one agree, and a text that
// from_chars reads whole (and finite) reads as the same double.
void check_number_text(std::string_view text) {
    if (text.size() > 64) return;
    const auto parsed = parse_number(text);
    if (double plain; parse_plain_decimal(text, plain)) {
        const auto full = detail::parse_number_in_full(text);
        SALVANE_FUZZ_CHECK(full.has_value() && same_double(*full, plain));
    }
    std::string_view body = text;
    if (body.starts_with('+')) {
        body.remove_prefix(1);
        if (body.starts_with('-') || body.starts_with('+')) return;
    }
    double reference = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), reference,
                                        std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != body.data() + body.size()) return;
    if (!std::isfinite(reference)) return;
    SALVANE_FUZZ_CHECK(parsed.has_value() && same_double(*parsed, reference));
}

// What the field's type allows, decoded and trimmed.
void check_value(const DbfField& field, const DbfValue& value, bool memo_loaded) {
    switch (field.field_type) {
        case 'L':
            SALVANE_FUZZ_CHECK(std::holds_alternative<bool>(value));
            return;
        case 'D':
            SALVANE_FUZZ_CHECK(std::holds_alternative<DbfDate>(value) ||
                               std::holds_alternative<DbfEmpty>(value));
            break;
        case 'N':
            SALVANE_FUZZ_CHECK(std::holds_alternative<double>(value) ||
                               std::holds_alternative<DbfEmpty>(value));
            break;
        case 'M':
        case 'W':
            SALVANE_FUZZ_CHECK(std::holds_alternative<DbfText>(value) ||
                               std::holds_alternative<DbfEmpty>(value));
            if (!memo_loaded) SALVANE_FUZZ_CHECK(std::holds_alternative<DbfEmpty>(value));
            break;
        default:
            SALVANE_FUZZ_CHECK(std::holds_alternative<DbfText>(value) ||
                               std::holds_alternative<DbfEmpty>(value));
            break;
    }
    const std::string* text = nullptr;
    if (const auto* t = std::get_if<DbfText>(&value)) text = &t->text;
    if (const auto* d = std::get_if<DbfDate>(&value)) text = &d->text;
    if (text != nullptr) {
        SALVANE_FUZZ_CHECK(!text->empty());
        SALVANE_FUZZ_CHECK(valid_utf8(*text));
        SALVANE_FUZZ_CHECK(trim_ws(*text) == *text);
        check_number_text(*text);
    }
    if (const auto* x = std::get_if<double>(&value)) {
        // format_number gives back the very number.
        const auto again = parse_number(format_number(*x));
        SALVANE_FUZZ_CHECK(again.has_value() && same_double(*again, *x));
    }
}

void check_record(const DbfReader& reader, const DbfRecord& record) {
    const auto& fields = reader.fields();
    SALVANE_FUZZ_CHECK(record.size() == fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SALVANE_FUZZ_CHECK(record[i].first == fields[i].name);
        check_value(fields[i], record[i].second, reader.has_memo());
        // The lookups on the first few names (each one walks the record).
        if (i < 8) {
            (void)get_str(record, fields[i].name);
            (void)get_bool(record, fields[i].name);
        }
    }
}

ScratchFolder& scratch() {
    static ScratchFolder folder;
    return folder;
}

void run(std::uint8_t flags, std::string_view table, std::string_view memo, bool with_memo) {
    scratch().fresh();
    const std::string path = scratch().write("TABLE.DTA", table);
    if (with_memo) scratch().write((flags & 2) != 0 ? "TABLE.dbt" : "TABLE.DBT", memo);

    const reference::Table expected_table =
        reference::read(table, with_memo ? std::optional(memo) : std::nullopt);
    auto first = DbfReader::open(path);
    SALVANE_FUZZ_CHECK(first.has_value() == expected_table.valid);
    if (!first) {
        SALVANE_FUZZ_CHECK(!first.error().empty());
        return;
    }
    SALVANE_FUZZ_CHECK(first->fields().size() == expected_table.fields.size());
    for (std::size_t i = 0; i < expected_table.fields.size(); ++i) {
        const DbfField& got = first->fields()[i];
        const DbfField& want = expected_table.fields[i];
        SALVANE_FUZZ_CHECK(got.name == want.name && got.field_type == want.field_type &&
                           got.length == want.length && got.decimals == want.decimals);
    }
    const DbfReader& header = *first;
    SALVANE_FUZZ_CHECK(header.header_length() >= 33 && header.record_length() >= 1);
    std::size_t field_bytes = 0;
    bool memo_fields = false;
    for (const DbfField& f : header.fields()) {
        SALVANE_FUZZ_CHECK(valid_utf8(f.name));
        field_bytes += f.length;
        memo_fields |= f.field_type == 'M' || f.field_type == 'W';
    }
    SALVANE_FUZZ_CHECK(field_bytes < header.record_length());
    SALVANE_FUZZ_CHECK(!first->has_memo() || (memo_fields && with_memo));

    // First read: a fresh record each time.
    std::vector<DbfRecord> records;
    std::optional<std::string> first_error;
    for (;;) {
        auto record = first->read_record();
        if (!record) {
            first_error = record.error();
            break;
        }
        if (!*record) break;
        check_record(*first, **record);
        records.push_back(std::move(**record));
    }
    // The files are local and whole: reading them never fails.
    SALVANE_FUZZ_CHECK(!first_error.has_value());
    SALVANE_FUZZ_CHECK(records.size() == expected_table.records.size());
    for (std::size_t k = 0; k < records.size(); ++k)
        SALVANE_FUZZ_CHECK(same_record(records[k], expected_table.records[k]));

    // Second read: one record reused, some fields skipped and decoded on demand.
    auto second = DbfReader::open(path);
    SALVANE_FUZZ_CHECK(second.has_value());
    const auto& fields = second->fields();
    const unsigned skip_mask = flags >> 3;
    std::vector<std::string_view> skipped;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if ((skip_mask >> (i % 5)) & 1) skipped.push_back(fields[i].name);
    second->skip_fields(skipped);
    // A field is skipped when any listed name matches its own, as the reader matches them.
    std::vector<bool> is_skipped(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (const std::string_view name : skipped)
            if (equal_ignoring_ascii_case(fields[i].name, name)) is_skipped[i] = true;
    DbfRecord reused;
    for (std::size_t k = 0;; ++k) {
        auto read = second->read_record_into(reused);
        if (!read) {
            SALVANE_FUZZ_CHECK(first_error.has_value() && k == records.size());
            break;
        }
        if (!*read) {
            SALVANE_FUZZ_CHECK(!first_error.has_value() && k == records.size());
            break;
        }
        SALVANE_FUZZ_CHECK(k < records.size());
        SALVANE_FUZZ_CHECK(reused.size() == fields.size());
        const DbfRecord& expected = records[k];
        const bool decode_all = (flags & 4) == 0 || k % 2 == 0;
        if (decode_all) {
            second->decode_skipped_fields(reused);
            SALVANE_FUZZ_CHECK(same_record(reused, expected));
        } else {
            // Fields the reader was told to skip keep what they held; the others are current.
            for (std::size_t i = 0; i < fields.size(); ++i) {
                SALVANE_FUZZ_CHECK(reused[i].first == expected[i].first);
                if (!is_skipped[i])
                    SALVANE_FUZZ_CHECK(same_value(reused[i].second, expected[i].second));
            }
        }
    }
}

}  // namespace
}  // namespace salvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvane::fuzz;
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool with_memo = (flags & 1) != 0;
    if (with_memo) {
        const auto parts = split(rest, 2);
        run(flags, parts[0], parts.size() > 1 ? parts[1] : std::string_view(), true);
    } else {
        run(flags, rest, {}, false);
    }
    // The public decoder on the same bytes: always UTF-8.
    SALVANE_FUZZ_CHECK(valid_utf8(salvane::decode_text(rest.substr(0, 4096))));
    return 0;
}
