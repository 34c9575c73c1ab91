// The display form of texts: composing, Arabic joining and the visual order of
// mixed lines, left-out marks and invalid bytes; the cache and the characters
// it records for the font atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "display_text.hpp"
#include "text.hpp"

namespace salvane {
namespace {

// Each case pairs a text in stored (logical) order with the exact UTF-8 that must be drawn:
// composed, shaped into presentation forms and laid out left to right. The edit-line test reuses
// the table and must show the same bytes.
struct Case {
    const char* name;
    std::string logical;
    std::string shown;
};

// Arabic presentation forms used below: Meem initial FEE3, medial FEE4; Hah
// medial FEA4; Dal final FEAA; Seen initial FEB3; Meem isolated FEE1; Lam-Alef
// isolated FEFB, final FEFC; Alef with hamza above isolated FE83.
const Case kCases[] = {
    {"plain Latin", "BENALI Mohamed", "BENALI Mohamed"},
    {"composed accents stay", "H\u00C9L\u00C8NE", "H\u00C9L\u00C8NE"},
    {"decomposed accents are composed", "HE\u0301LE\u0300NE A\u0308I\u0308T",
     "H\u00C9L\u00C8NE \u00C4\u00CFT"},
    {"a mark with no composed letter stays after its letter", "q\u0303", "q\u0303"},
    {"invalid bytes read as U+FFFD", "A\xFF" "B\xC3", "A\uFFFD" "B\uFFFD"},
    {"Arabic word joined, right to left", "\u0645\u062D\u0645\u062F",
     "\uFEAA\uFEE4\uFEA4\uFEE3"},
    {"Lam-Alef ligature alone", "\u0644\u0627", "\uFEFB"},
    {"Lam-Alef ligature inside a word, and a letter after Alef stands alone",
     "\u0633\u0644\u0627\u0645", "\uFEE1\uFEFC\uFEB3"},
    {"decomposed Arabic is composed before shaping", "\u0627\u0654", "\uFE83"},
    {"Latin first: left-to-right line, the Arabic run reversed in place",
     "BENALI \u0645\u062D\u0645\u062F Karim", "BENALI \uFEAA\uFEE4\uFEA4\uFEE3 Karim"},
    {"digits after Arabic letters belong to their right-to-left run",
     "BENALI \u0645\u062D\u0645\u062F 12", "BENALI 12 \uFEAA\uFEE4\uFEA4\uFEE3"},
    {"Arabic first: right-to-left line, digits keep their own order",
     "\u0645\u062D\u0645\u062F 1234", "1234 \uFEAA\uFEE4\uFEA4\uFEE3"},
    {"brackets of a right-to-left line are mirrored", "(\u0645\u062D\u0645\u062F)",
     "(\uFEAA\uFEE4\uFEA4\uFEE3)"},
    {"Arabic-Indic digits are not reversed", "\u0661\u0662\u0663", "\u0661\u0662\u0663"},
    {"directional marks and joiners are left out", "A\u200FB\u200D\u202BC\u202C",
     "ABC"},
    {"emoji and other planes pass unchanged", "Sa\u00EFd \U0001F600 \U0001F44D",
     "Sa\u00EFd \U0001F600 \U0001F44D"},
    {"a NUL is shown as its mark", std::string("Gh\0il\u00E8s\0", 9), "Gh\u2400il\u00E8s\u2400"},
    {"empty", "", ""},
};

// visual_text computes the result directly and display_text goes through the cache, so both paths
// are held to the same expected text.
TEST(DisplayText, ComposedOrderedAndShaped) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visual_text(c.logical), c.shown);
        EXPECT_EQ(display_text(c.logical), c.shown);
    }
}

// right_to_left follows the first character that has a direction of its own. Digits, spaces, the
// middle dot and emoji are passed over, so a line with no such letter, or an empty line, reads
// left to right.
TEST(DisplayText, ALineReadsFromTheRightWhenItsFirstLetterWritesSo) {
    EXPECT_TRUE(right_to_left("\u0645\u062D\u0645\u062F BENALI"));
    EXPECT_TRUE(right_to_left("12 \u00B7 \u05E9\u05DC\u05D5\u05DD"));  // digits have no direction
    EXPECT_FALSE(right_to_left("BENALI \u0645\u062D\u0645\u062F"));
    EXPECT_FALSE(right_to_left("\u00C9lise"));
    EXPECT_FALSE(right_to_left("12 \U0001F600"));
    EXPECT_FALSE(right_to_left(""));
}

TEST(DisplayText, PlainTextIsDrawnAsGivenAndOthersSurviveTheCacheTurningOver) {
    const std::string plain = "Ch\u00E9rif \u00C7a\u00EFd \u0152uvre";
    // This compares data() pointers, not contents: text already in display form must come back as
    // a view of the caller's own bytes.
    EXPECT_EQ(display_text(plain).data(), plain.data());

    const std::string first = "\u0633\u0644\u0627\u0645";
    EXPECT_EQ(display_text(first), "\uFEE1\uFEFC\uFEB3");
    // Forty thousand distinct lines, each an Arabic letter, a space and a number, churn the cache,
    // and each must still match the uncached visual_text.
    for (int i = 0; i < 40000; ++i) {
        const std::string other = "\u0645 " + std::to_string(i);
        ASSERT_EQ(display_text(other), visual_text(other));
        // On every 5000th pass, eight times in all, the first text is asked for again. Whatever
        // the cache has kept or dropped by then, its result must not change.
        if (i % 5000 == 0) {
            ASSERT_EQ(display_text(first), "\uFEE1\uFEFC\uFEB3");
        }
    }
    EXPECT_EQ(display_text(first), "\uFEE1\uFEFC\uFEB3");
}

TEST(DisplayText, RecordsTheCharactersMetWithEveryFormOfTheirLetters) {
    // met_characters() is read again on each call because display_text may have added to it.
    // binary_search is valid only because the list stays sorted, which the end of this test
    // checks.
    const auto has = [](char32_t c) {
        const auto& all = met_characters().characters;
        return std::binary_search(all.begin(), all.end(), c);
    };
    // The generation must move when a character not met before is recorded and stay put otherwise,
    // so its value alone tells whether the set grew.
    const auto before = met_characters().generation;
    display_text("\u0393");  // Gamma, met by no other test
    EXPECT_NE(met_characters().generation, before);
    EXPECT_TRUE(has(0x0393));

    // Meeting one Arabic letter records more than that letter: its presentation forms, other
    // letters of the alphabet with their forms, and the Arabic-Indic digits.
    display_text("\u0628");  // Beh, isolated: its other forms, the alphabet and its digits
    for (const char32_t c : {0x0628, 0xFE8F, 0xFE90, 0xFE91, 0xFE92, 0x0642, 0xFED7, 0x0669}) {
        EXPECT_TRUE(has(c)) << std::hex << static_cast<unsigned>(c);
    }
    // Lam can join a following Alef into a ligature, so all eight forms from FEF5 to FEFC must be
    // listed after a lone Lam.
    display_text("\u0644");  // Lam: the Lam-Alef ligatures too
    for (char32_t c = 0xFEF5; c <= 0xFEFC; ++c) {
        EXPECT_TRUE(has(c)) << std::hex << static_cast<unsigned>(c);
    }
    // A combining mark typed decomposed is recorded even though display composes it away. A
    // directional mark, which display leaves out, must not be listed.
    display_text("E\u0301 \u2713 \U0001F600");
    EXPECT_TRUE(has(0x0301));  // typed decomposed, drawn by the field while edited
    EXPECT_TRUE(has(0x2713));
    EXPECT_TRUE(has(0x1F600));
    EXPECT_FALSE(has(0x200F));

    const auto settled = met_characters().generation;
    display_text("\u0628\u0628\u0628 E\u0301");
    EXPECT_EQ(met_characters().generation, settled);
    EXPECT_TRUE(std::is_sorted(met_characters().characters.begin(),
                               met_characters().characters.end()));
}

// ---- a line being edited ------------------------------------------------------

// Every drawn character 10 units wide.
CaretPlaces unit_places(const EditLine& line) {
    // There is one width per piece, in piece order: ten units per code point of the piece's shown
    // bytes. The Lam-Alef ligature is one code point for two letters, so it is 10 wide, and the
    // caret between its letters falls at its midpoint, 15, in the four-letter case below.
    std::vector<float> widths;
    for (const EditLine::Piece& piece : line.pieces) {
        const std::string_view bytes(line.shown.data() + piece.begin, piece.end - piece.begin);
        widths.push_back(10.0f * static_cast<float>(code_points(bytes).size()));
    }
    return CaretPlaces(line, widths);
}

// bounds are code-point offsets into the logical text where the caret may stand. caret_x and
// rightward speak of places, which are indexes into bounds, so in E, a combining accent, T, place
// 1 is code point 2.
struct EditCase {
    const char* name;
    std::u32string logical;
    std::vector<std::size_t> bounds;  // the caret's places in code points
    std::vector<float> caret_x;       // x of each place
    std::vector<std::size_t> rightward;  // the places met walking right from the leftmost
};

// Worked example, the Latin line with an Arabic run: "AB " fills 0 to 30 and the reversed run
// fills 30 to 70. Place 3, before the first Arabic letter, sits at the run's right edge, 70, and
// place 7, the end of the text, at its left edge, 30. Walking right from place 2 at 20 next meets
// place 7.
const EditCase kEditCases[] = {
    {"plain", U"Ali", {0, 1, 2, 3}, {0, 10, 20, 30}, {0, 1, 2, 3}},
    {"a letter and its marks are one place, drawn composed", U"E\u0301T", {0, 2, 3},
     {0, 10, 20}, {0, 1, 2}},
    {"Arabic: the caret starts at the right", U"\u0645\u062D\u0645\u062F", {0, 1, 2, 3, 4},
     {40, 30, 20, 10, 0}, {4, 3, 2, 1, 0}},
    {"Lam-Alef: one glyph, the caret between its letters in its middle",
     U"\u0633\u0644\u0627\u0645", {0, 1, 2, 3, 4}, {30, 20, 15, 10, 0}, {4, 3, 2, 1, 0}},
    {"Latin line with an Arabic run", U"AB \u0645\u062D\u0645\u062F", {0, 1, 2, 3, 4, 5, 6, 7},
     {0, 10, 20, 70, 60, 50, 40, 30}, {0, 1, 2, 7, 6, 5, 4, 3}},
    {"a directional mark takes no room; the walk passes it", U"A\u200FB", {0, 1, 2, 3},
     {0, 10, 10, 20}, {0, 1, 3}},
    {"an emoji with its skin tone is one place", U"\U0001F44D\U0001F3FD!", {0, 2, 3},
     {0, 20, 30}, {0, 1, 2}},
    {"empty", U"", {0}, {0}, {0}},
};

TEST(EditLine, PlacesAndWalksOverWhatIsDrawn) {
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.name);
        const EditLine line = edit_line(c.logical);
        EXPECT_EQ(line.bounds, c.bounds);
        const CaretPlaces places = unit_places(line);
        std::vector<float> xs;
        for (std::size_t p = 0; p < line.bounds.size(); ++p) xs.push_back(places.x(p));
        EXPECT_EQ(xs, c.caret_x);

        // The walk stops when right_of returns the place it was given, which means nothing lies
        // further right. With the directional mark, places 1 and 2 share x 10; the walk lands on 1
        // and skips 2.
        std::vector<std::size_t> walked{c.rightward.front()};
        for (std::size_t p = places.right_of(walked.back()); p != walked.back();
             p = places.right_of(walked.back())) {
            walked.push_back(p);
        }
        EXPECT_EQ(walked, c.rightward);
        std::vector<std::size_t> back{walked.back()};
        for (std::size_t p = places.left_of(back.back()); p != back.back();
             p = places.left_of(back.back())) {
            back.push_back(p);
        }
        // the way back stops at the same x (of two places drawn at one x, the
        // logically nearer)
        ASSERT_EQ(back.size(), walked.size());
        // Places are compared by x, not by index. From place 3 in the directional-mark line, the
        // way back stops at place 2, the logically nearer of the two drawn at 10, where the way
        // right stopped at 1.
        for (std::size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(places.x(back[back.size() - 1 - i]), places.x(walked[i]));
        }

        // a click beside a caret place puts the caret there
        for (std::size_t p = 0; p < line.bounds.size(); ++p) {
            // A click one unit left of each place must land on a place drawn at that x. The
            // leftmost place has nothing to its left, so its click goes one unit right instead.
            EXPECT_EQ(places.x(places.at(places.x(p) + (p == walked.front() ? 1.0f : -1.0f))),
                      places.x(p)) << "place " << p;
        }
    }
}

// At rest, the edit line must draw exactly what display_text draws, its pieces must tile shown in
// order with no gap or overlap, and its direction flag must agree with right_to_left.
TEST(EditLine, ShowsWhatTheLineShowsAtRest) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const EditLine line = edit_line(code_points(c.logical));
        EXPECT_EQ(line.shown, c.shown);
        std::string joined;
        for (const EditLine::Piece& piece : line.pieces) {
            joined += line.shown.substr(piece.begin, piece.end - piece.begin);
        }
        EXPECT_EQ(joined, c.shown);
        EXPECT_EQ(line.rtl, right_to_left(c.logical));
    }
}

TEST(EditLine, SelectionSpansWhatItsClustersDraw) {
    const EditLine line = edit_line(U"AB \u0645\u062D\u0645\u062F");
    const CaretPlaces places = unit_places(line);
    using Spans = std::vector<std::pair<float, float>>;
    // Places 1 to 5 cover B, the space and the first two Arabic letters. B and the space draw from
    // 10 to 30, and the two letters draw from 50 to 70 inside the reversed run, so one logical
    // range gives two spans.
    EXPECT_EQ(places.spans(1, 5), (Spans{{10, 30}, {50, 70}}));
    // The ends may be given in either order, and equal ends select nothing.
    EXPECT_EQ(places.spans(5, 1), places.spans(1, 5));
    EXPECT_EQ(places.spans(0, 7), (Spans{{0, 70}}));
    EXPECT_TRUE(places.spans(3, 3).empty());
    // a caret between Lam and Alef: Backspace takes the Lam, half the ligature
    const EditLine lam_alef = edit_line(U"\u0644\u0627");
    // The single glyph spans 0 to 10 and the line runs right to left, so the Lam, drawn first,
    // takes the right half, 5 to 10.
    EXPECT_EQ(unit_places(lam_alef).spans(0, 1), (Spans{{5, 10}}));
    // place_after maps a code-point offset to the first place at or after it. Here offset 1 is
    // itself a bound, so the result is place 1.
    EXPECT_EQ(lam_alef.place_after(1), 1u);
    const EditLine accent = edit_line(U"E\u0301T");
    // In the accented line, offset 1 falls inside the cluster: place_after moves forward to code
    // point 2, and place_before moves back to code point 0.
    EXPECT_EQ(accent.place_after(1), 1u);  // inside \u00C9: after it
    EXPECT_EQ(accent.bounds[accent.place_after(1)], 2u);
    EXPECT_EQ(accent.bounds[accent.place_before(1)], 0u);
}

}  // namespace
}  // namespace salvane
