// Fuzz target: one dBASE table, with or without its memo file, read three
// ways in step: DbfReader into a fresh record each time, DbfReader into one
// reused record with some fields skipped, and the plain reading of
// dbf_reference.hpp. All three must agree, and every value must be what its
// field type allows.
//
// The reader's counts go along: records in the file and looked at, progress
// reports, memo pointers past the memo file's end or without one, texts cut.
//
// Input: one flags byte, then the table's bytes; with flag 1 the rest is cut
// at the first kNext into the table and its memo file, and a second kNext in
// the memo part puts 2 MiB of filler there (texts past the 1 MiB bound, a
// file the memo reader reads ahead in).
//   flag 1    a memo file is written beside the table
//   flag 2    the memo file is named .dbt (else .DBT)
//   flag 4    skipped fields are decoded on every other record only
//   bits 3–6  which fields the second reader skips (field i when bit i mod 4 is set)
//   flag 128  the records are repeated past the reader's 128 KiB buffer, so
//             that records straddle its refills (the memo is left out then)
#include <algorithm>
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

// get_str and get_bool of a field that no earlier field shares its name with.
void check_lookups(const DbfRecord& record, std::size_t i) {
    const auto& [name, value] = record[i];
    std::string text;
    bool flag = false;
    if (const auto* t = std::get_if<DbfText>(&value)) {
        text = t->text;
        flag = text == "1" || text == "T" || text == "Y" || text == "t" || text == "y";
    } else if (const auto* x = std::get_if<double>(&value)) {
        text = format_number(*x);
        flag = *x != 0 || std::isnan(*x);
    } else if (const auto* b = std::get_if<bool>(&value)) {
        text = *b ? "T" : "F";
        flag = *b;
    } else if (const auto* d = std::get_if<DbfDate>(&value)) {
        text = d->text;
    }
    SALVANE_FUZZ_CHECK(get_str(record, name) == text);
    SALVANE_FUZZ_CHECK(get_bool(record, name) == flag);
}

void check_record(const DbfReader& reader, const DbfRecord& record) {
    const auto& fields = reader.fields();
    SALVANE_FUZZ_CHECK(record.size() == fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SALVANE_FUZZ_CHECK(record[i].first == fields[i].name);
        check_value(fields[i], record[i].second, reader.has_memo());
        // The lookups on the first few names (each one walks the record).
        if (i < 8 && std::none_of(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(i),
                                  [&](const auto& pair) {
                                      return equal_ignoring_ascii_case(pair.first, fields[i].name);
                                  }))
            check_lookups(record, i);
    }
}

ScratchFolder& scratch() {
    static ScratchFolder folder;
    return folder;
}

// The reader's buffer.
constexpr std::size_t kBufferSize = std::size_t{128} << 10;

// The table with its records repeated until the file runs a few records
// past the reader's first refill, which reads the 128 KiB that follow the
// header; and where that refill starts.
struct Grown {
    std::string bytes;
    std::size_t refill = 0;
};
Grown past_the_buffer(std::string_view table) {
    Grown grown{std::string(table), 0};
    if (table.size() < 12) return grown;
    const std::size_t header_length =
        static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
    if (header_length >= table.size()) return grown;
    const std::string_view body = table.substr(header_length);
    grown.refill = header_length + kBufferSize;
    while (grown.bytes.size() < grown.refill + 4096) grown.bytes += body;
    return grown;
}

// Memo pointers a reader met, by what they met.
struct PointerCounts {
    std::uint64_t past_end = 0, unmet = 0, cut = 0;
    void add(reference::Pointer kind) {
        past_end += kind == reference::Pointer::PastEnd;
        unmet += kind == reference::Pointer::Unmet;
        cut += kind == reference::Pointer::Cut;
    }
    bool operator==(const PointerCounts&) const = default;
};
PointerCounts counts_of(const DbfReader& reader) {
    return {reader.memo_pointers_past_end(), reader.memo_pointers_unmet(), reader.memo_texts_cut()};
}

// The values a report_every callback gets while records from+1 … to are
// looked at: the multiples of `every` among them.
void expect_reports(std::vector<std::uint64_t>& out, std::uint64_t every, std::uint64_t from,
                    std::uint64_t to) {
    for (std::uint64_t seen = from + 1; seen <= to; ++seen)
        if (seen % every == 0) out.push_back(seen);
}

// Records that start before `compare_from` are only counted, not compared
// (the table past the buffer repeats the same records).
void run(std::uint8_t flags, std::string_view table, std::optional<std::string_view> memo,
         std::size_t compare_from = 0) {
    scratch().fresh();
    const std::string path = scratch().write("TABLE.DTA", table);
    if (memo) scratch().write((flags & 2) != 0 ? "TABLE.dbt" : "TABLE.DBT", *memo);

    reference::Table expected(table, memo);
    auto fresh = DbfReader::open(path);
    SALVANE_FUZZ_CHECK(fresh.has_value() == expected.valid());
    if (!fresh) {
        SALVANE_FUZZ_CHECK(!fresh.error().empty());
        return;
    }
    SALVANE_FUZZ_CHECK(fresh->header_length() >= 33 && fresh->record_length() >= 1);
    SALVANE_FUZZ_CHECK(fresh->record_count() == expected.record_count());
    SALVANE_FUZZ_CHECK(fresh->fields_length() == expected.fields_length());
    SALVANE_FUZZ_CHECK(fresh->records_in_file() == expected.records_in_file());
    const auto& fields = fresh->fields();
    SALVANE_FUZZ_CHECK(fields.size() == expected.fields().size());
    std::size_t field_bytes = 0;
    bool memo_fields = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const DbfField& got = fields[i];
        const DbfField& want = expected.fields()[i];
        SALVANE_FUZZ_CHECK(got.name == want.name && got.field_type == want.field_type &&
                           got.length == want.length && got.decimals == want.decimals);
        SALVANE_FUZZ_CHECK(valid_utf8(got.name));
        field_bytes += got.length;
        memo_fields |= got.field_type == 'M' || got.field_type == 'W';
    }
    SALVANE_FUZZ_CHECK(field_bytes < fresh->record_length());
    SALVANE_FUZZ_CHECK(fresh->has_memo() == (memo_fields && memo.has_value()));
    // A memo file the fields ask for and that is not there is told, under
    // the first name it was looked for under.
    const auto& absence = fresh->memo_absence();
    SALVANE_FUZZ_CHECK(absence.has_value() == (memo_fields && !memo.has_value()));
    if (absence)
        SALVANE_FUZZ_CHECK(!absence->not_regular && absence->path.ends_with("/TABLE.DBT"));

    // Progress every few records, then every few others from the first record on.
    const std::uint64_t every = 1 + table.size() % 5;
    std::vector<std::uint64_t> reported, want_reported;
    std::uint64_t switched_at = 0;  // records looked at when `every` changes
    fresh->report_every(every, [&](std::uint64_t seen) { reported.push_back(seen); });

    // The second reader reuses one record and skips the fields the flags pick.
    auto reusing = DbfReader::open(path);
    SALVANE_FUZZ_CHECK(reusing.has_value());
    const unsigned skip_mask = (flags >> 3) & 0xF;
    std::vector<std::string_view> skipped;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if ((skip_mask >> (i % 4)) & 1) skipped.push_back(fields[i].name);
    reusing->skip_fields(skipped);
    // A field is skipped when any listed name matches its own, as the reader matches them.
    std::vector<bool> is_skipped(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (const std::string_view name : skipped)
            if (equal_ignoring_ascii_case(fields[i].name, name)) is_skipped[i] = true;
    // The pointers the reusing reader meets: those of the fields it decodes.
    PointerCounts reusing_counts;

    DbfRecord reused;
    for (std::size_t k = 0;; ++k) {
        // The files are local and whole: reading them never fails.
        auto record = fresh->read_record();
        SALVANE_FUZZ_CHECK(record.has_value());
        auto read = reusing->read_record_into(reused);
        SALVANE_FUZZ_CHECK(read.has_value());
        const bool compare = expected.last_offset() + 2 * expected.record_length() >= compare_from;
        const std::optional<DbfRecord> want = expected.next(compare);
        SALVANE_FUZZ_CHECK(record->has_value() == want.has_value());
        SALVANE_FUZZ_CHECK(*read == want.has_value());
        SALVANE_FUZZ_CHECK(fresh->records_seen() == expected.looked_at());
        SALVANE_FUZZ_CHECK(reusing->records_seen() == expected.looked_at());
        if (k == 0) {
            switched_at = expected.looked_at();
            expect_reports(want_reported, every, 0, switched_at);
            fresh->report_every(every + 1, [&](std::uint64_t seen) { reported.push_back(seen); });
        }
        if (!want) break;
        const bool decode_skipped = compare && ((flags & 4) == 0 || k % 2 == 0);
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!is_skipped[i] || decode_skipped) reusing_counts.add(expected.kind(i));
        if (!compare) continue;

        const DbfRecord& got = **record;
        check_record(*fresh, got);
        SALVANE_FUZZ_CHECK(same_record(got, *want));
        SALVANE_FUZZ_CHECK(reused.size() == fields.size());
        if (decode_skipped) {
            reusing->decode_skipped_fields(reused);
            SALVANE_FUZZ_CHECK(same_record(reused, got));
        } else {
            // Skipped fields keep what they held; the others are current.
            for (std::size_t i = 0; i < fields.size(); ++i) {
                SALVANE_FUZZ_CHECK(reused[i].first == got[i].first);
                if (!is_skipped[i]) SALVANE_FUZZ_CHECK(same_value(reused[i].second, got[i].second));
            }
        }
    }
    // Every whole record of the file was looked at, no more.
    SALVANE_FUZZ_CHECK(expected.looked_at() == expected.records_in_file());
    expect_reports(want_reported, every + 1, switched_at, expected.looked_at());
    SALVANE_FUZZ_CHECK(reported == want_reported);
    SALVANE_FUZZ_CHECK(counts_of(*fresh) ==
                       (PointerCounts{expected.past_end(), expected.unmet(), expected.cut()}));
    SALVANE_FUZZ_CHECK(counts_of(*reusing) == reusing_counts);
}

}  // namespace
}  // namespace salvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvane::fuzz;
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((flags & 128) != 0) {
        const Grown grown = past_the_buffer(split(rest, 2)[0]);
        run(flags, grown.bytes, std::nullopt,
            grown.refill - std::min<std::size_t>(grown.refill, 4096));
    } else if ((flags & 1) != 0) {
        const auto parts = split(rest, 3);
        if (parts.size() > 2) {
            // Each text of the filler is 1 MiB to read: a few records only.
            run(flags, at_most_records(parts[0], 8), with_filler(parts[1], parts[2]));
        } else {
            run(flags, parts[0], parts.size() > 1 ? parts[1] : std::string_view());
        }
    } else {
        run(flags, rest, std::nullopt);
    }
    // The public decoder on the same bytes: always UTF-8.
    SALVANE_FUZZ_CHECK(valid_utf8(salvane::decode_text(rest.substr(0, 4096))));
    return 0;
}
