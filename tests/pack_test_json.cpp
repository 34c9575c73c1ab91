// Tests of the streaming JSON writer against nlohmann's dump, which the pack
// and the command line wrote their documents with before they streamed them:
// strings escaped alike (malformed UTF-8 included), random documents laid out
// alike compact and indented, the bytes handed on in pieces, a sink that
// refuses; and the pack written as it goes against the pack built whole as
// nlohmann's value.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "json_writer.hpp"
#include "pack.hpp"
#include "whole_document_json.hpp"

namespace salvane {
namespace {

using Json = nlohmann::ordered_json;

// Dumps with nlohmann's replace error handler, so malformed UTF-8 becomes U+FFFD instead of
// throwing. ensure_ascii is false, so valid non-ASCII text stays raw UTF-8. The writer's escaping
// must match exactly this output.
std::string dump(const Json& j, int indent) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Runs the writer's escaper alone on one string, without quotes, so that its result can be set
// beside the inside of nlohmann's quoted dump.
std::string escaped(std::string_view text) {
    std::string out;
    append_json_escaped(out, text);
    return out;
}

// Dumps the string compactly as a JSON string, then drops the first and last characters, the
// quotes. For the text a"b the dump is "a\"b" and the result is a\"b.
std::string nlohmann_escaped(const std::string& text) {
    const std::string quoted = dump(Json(text), -1);
    return quoted.substr(1, quoted.size() - 2);
}

TEST(JsonWriter, EscapesStringsAsNlohmann) {
    // The fixed cases cover the empty string, each short escape, and control bytes. They also
    // cover valid multibyte text and each kind of malformed UTF-8 named in the strings: lone
    // continuation bytes, overlong forms, a surrogate, code points past the Unicode range, and
    // sequences cut by another byte, by a quote or by the end. The NUL case needs its explicit
    // length 4, or the literal would stop at the first byte.
    const std::string cases[] = {
        "",
        "plain ASCII / and DEL \x7f",
        "quote \" backslash \\ \b\t\n\f\r",
        std::string("\x00\x01\x0b\x1f", 4),
        "Étoile ﷲ 😀 \u00A0",
        "lone continuation \x80 and \xBF",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "surrogate \xED\xA0\x80",
        "past U+10FFFF \xF4\x90\x80\x80 and \xF5",
        "cut by a byte \xE2\x82 and by a quote \xE2\"",
        "cut at the end \xF0\x9F\x98",
    };
    for (const std::string& text : cases) {
        // Prints the raw bytes of the failing case, since malformed strings would not show legibly
        // otherwise.
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(escaped(text), nlohmann_escaped(text));
    }

    // Random strings over the bytes that matter to UTF-8 and to escaping.
    const unsigned char alphabet[] = {'a',  '"',  '\\', '\n', 0x00, 0x1f, 0x7f, 0x80, 0x8f,
                                      0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xe1,
                                      0xed, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff};
    // The seed is fixed, so a failing random string comes back on every run. random() % 10 gives
    // lengths 0 to 9, and each byte is drawn from the alphabet above.
    std::mt19937 random(2025);
    for (int n = 0; n < 50'000; ++n) {
        std::string text(random() % 10, '\0');
        for (char& c : text) c = static_cast<char>(alphabet[random() % sizeof alphabet]);
        const std::string ours = escaped(text);
        // ASSERT stops the 50 000-string loop at the first mismatch instead of reporting
        // thousands.
        ASSERT_EQ(ours, nlohmann_escaped(text)) << ::testing::PrintToString(text);
    }
}

// A random document, built as nlohmann's value and written through the
// writer at once.
Json random_value(std::mt19937& random, JsonWriter& w, int depth) {
    // The texts give an empty string, a quote and a tab to escape, a lone invalid byte, and a
    // digit string that must stay a string. They also serve as member-name stems.
    const std::string texts[] = {"", "x", "Aït \"Saïd\"\t", "\xff", "1"};
    // The containers, cases 6 to 8, can only come up while depth is below 4, so nesting stops by
    // the fifth level. At deeper levels the modulus is 6 and only the scalar cases 0 to 5 remain.
    switch (random() % (depth < 4 ? 9 : 6)) {
        case 0: {
            // The int64 extremes check that the full signed range prints like nlohmann.
            const std::int64_t values[] = {0, -1, 42, std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max()};
            const std::int64_t v = values[random() % 5];
            w.number(v);
            return v;
        }
        case 1: {
            // The uint64 maximum lies beyond int64, so this case takes the unsigned path of both
            // writers.
            const std::uint64_t v = random() % 2 ? std::numeric_limits<std::uint64_t>::max() : 7u;
            w.number(v);
            return v;
        }
        case 2: {
            const bool v = random() % 2 == 0;
            w.boolean(v);
            return v;
        }
        case 3:
            w.null();
            return nullptr;
        case 4:
        case 5: {
            const std::string& t = texts[random() % 5];
            w.string(t);
            return t;
        }
        case 6:
        case 7: {
            Json object = Json::object();
            w.begin_object();
            const int members = random() % 4;
            for (int i = 0; i < members; ++i) {
                // The index suffix keeps names distinct within one object. With i below 4 the
                // suffix is one digit, so "1"+"0" cannot collide with ""+"10". A repeated name
                // would let object[name] overwrite a member the writer had already written twice.
                const std::string name = texts[random() % 5] + std::to_string(i);
                w.key(name);
                // The key goes to the writer before the value's own calls, in the same order as
                // the reference object gets its member.
                object[name] = random_value(random, w, depth + 1);
            }
            w.end_object();
            return object;
        }
        default: {
            Json array = Json::array();
            w.begin_array();
            const int items = random() % 4;
            for (int i = 0; i < items; ++i) array.push_back(random_value(random, w, depth + 1));
            w.end_array();
            return array;
        }
    }
}

TEST(JsonWriter, LaysOutDocumentsAsNlohmann) {
    for (const int indent : {-1, 2, 4}) {
        SCOPED_TRACE(indent);
        // Each indent gets its own seed, so the three layouts are tried on different documents.
        std::mt19937 random(static_cast<unsigned>(indent + 10));
        for (int n = 0; n < 2'000; ++n) {
            std::string written;
            // The sink appends every piece and accepts it. The comparison waits for flush, so that
            // all output has reached the sink first.
            JsonWriter w(
                [&written](std::string_view bytes) {
                    written += bytes;
                    return true;
                },
                indent);
            const Json value = random_value(random, w, 0);
            ASSERT_TRUE(w.flush());
            // indent -1 is the compact layout; 2 and 4 are the indented ones.
            ASSERT_EQ(written, dump(value, indent));
        }
    }
}

TEST(JsonWriter, HandsOnPiecesAndStopsAtARefusal) {
    std::vector<std::string> pieces;
    // The sink accepts the first piece and refuses the second. After the refusal the writer must
    // stop calling it, so exactly two pieces are recorded.
    JsonWriter w([&pieces](std::string_view bytes) {
        pieces.emplace_back(bytes);
        return pieces.size() < 2;  // the second piece is refused
    });
    Json reference = Json::array();
    w.begin_array();
    // Each "item" costs 7 bytes with its quotes and comma, so the array is about 280 000 bytes.
    // That is well above the 80 000 bound on the first piece, so the writer must hand bytes on
    // before the array ends.
    for (int i = 0; i < 40'000; ++i) {
        w.string("item");
        reference.push_back("item");
    }
    w.end_array();
    // flush reports the earlier refusal as false.
    EXPECT_FALSE(w.flush());
    ASSERT_EQ(pieces.size(), 2u);  // nothing after the refusal
    EXPECT_LT(pieces[0].size(), 80'000u);
    // The two pieces joined must be an exact prefix of the compact dump, so nothing is lost,
    // repeated or reordered between them.
    EXPECT_EQ(pieces[0] + pieces[1],
              dump(reference, -1).substr(0, pieces[0].size() + pieces[1].size()));
}

// Builds 3 000 employees whose fields vary with the index. Names carry accents or an invalid byte,
// first names are sometimes empty, and NAS values sometimes have padding spaces. NO_CNAS is set on
// every 13th and the salary is negative on every 9th. Every 4th employee also has 2023 quarters,
// so the pack meets escaping, exclusions and both years.
ScanResult varied_scan() {
    ScanResult scan;
    // The company name and address hold a quote and a tab, which the pack must escape.
    scan.company = ScanCompany{"0612345678", "Société \"Générale\"", "Rue\tde l'Étoile", "31001"};
    for (int i = 0; i < 3'000; ++i) {
        EmployeeScan e;
        e.matricule = std::to_string(100'000 + i);
        e.last_name = i % 7 == 0 ? "Aït-Saïd" : i % 11 == 0 ? "bad \xff byte" : "Nom";
        e.first_name = i % 5 == 0 ? "" : "Lyès";
        e.nas = i % 3 == 0 ? " 850123456738 " : "";
        e.birth_date = "1985-04-15";
        e.no_cnas = i % 13 == 0;
        // 100 000 * i is computed as int; with i below 3 000 it stays under 300 000 000, inside
        // the int range.
        const std::int64_t salary = i % 9 == 0 ? -15'000 : 100'000 * i;
        // Months come from i % 4 and i % 2, so some quarters hold amounts with zero months and
        // others months with no amount.
        e.years[2024] = {QuarterAgg{salary, static_cast<std::uint8_t>(i % 4)}, QuarterAgg{},
                         QuarterAgg{0, static_cast<std::uint8_t>(i % 2)}, QuarterAgg{i % 2, 0}};
        if (i % 4 == 0) e.years[2023] = {QuarterAgg{}, QuarterAgg{-1, 0}, QuarterAgg{5, 3}, {}};
        scan.employees.push_back(std::move(e));
    }
    scan.years = {2024, 2023};
    return scan;
}

TEST(PackStream, WritesTheBytesOfThePackBuiltWhole) {
    const ScanResult scan = varied_scan();
    struct Case {
        const char* name;
        bool include_no_cnas;
        std::uint32_t year;
    };
    // The three cases vary whether NO_CNAS employees are included, and which year is packed.
    const Case cases[] = {{"NO_CNAS left out", false, 2024},
                          {"NO_CNAS included", true, 2024},
                          {"the other year", true, 2023}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackInput input;
        input.include_no_cnas = c.include_no_cnas;
        // A fix carrying a control character and an empty NAS, and one exclusion, make the
        // streamed pack apply fixes and exclusions as the whole one does.
        input.fixes["100003"].last_name = "Corrigé\x1f";
        input.fixes["100003"].nas = "";
        input.excluded = {"100004"};
        std::vector<std::string> pieces;
        const auto streamed =
            pack::write_signed_pack(scan, c.year, input, [&](std::string_view bytes) {
                pieces.emplace_back(bytes);
                return true;
            });
        ASSERT_TRUE(streamed.has_value()) << streamed.error();
        // More than one piece shows the pack was handed on while written, not buffered to the end.
        EXPECT_GT(pieces.size(), 1u);  // handed on as it went, not at the end at once
        std::string joined;
        for (const std::string& piece : pieces) joined += piece;
        const std::string whole = whole::pack_file(scan, c.year, input);
        // The test takes an empty result from first_difference as the two documents being byte for
        // byte the same.
        EXPECT_EQ(whole::first_difference(joined, whole), "");
        // The signature returned by the streaming call must equal the one written in the whole
        // document's "signature" member.
        EXPECT_EQ(streamed->signature, Json::parse(whole).at("signature"));
    }

    PackInput input;
    // Building the pack whole and only signing it must agree on signature and counts for the same
    // default input.
    const auto whole = pack::build_signed_pack(scan, 2024, input);
    ASSERT_TRUE(whole.has_value());
    const auto signed_only = pack::sign_pack(scan, 2024, input);
    ASSERT_TRUE(signed_only.has_value());
    EXPECT_EQ(signed_only->signature, whole->document.signature);
    EXPECT_EQ(signed_only->employee_count, whole->employee_count);
    EXPECT_EQ(signed_only->missing_nas_count, whole->missing_nas_count);

    // A sink that refuses fails the pack; nobody paid fails before any byte.
    const auto refused =
        pack::write_signed_pack(scan, 2024, input, [](std::string_view) { return false; });
    // A sink that refuses every piece makes the whole pack fail.
    EXPECT_FALSE(refused.has_value());
    bool called = false;
    // varied_scan pays only in 2024 and 2023, so 1999 fails with the French message before a
    // single byte reaches the sink.
    const auto nobody = pack::write_signed_pack(scan, 1999, input, [&](std::string_view) {
        called = true;
        return true;
    });
    ASSERT_FALSE(nobody.has_value());
    EXPECT_EQ(nobody.error(), "Aucun salarié payé en 1999 dans ce dossier.");
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace salvane
