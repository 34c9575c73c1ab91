// The display form of texts: composing, Arabic joining and the visual order of
// mixed lines, left-out marks and invalid bytes; the cache and the characters
// it records for the font atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "display_text.hpp"

namespace salvane {
namespace {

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
    {"empty", "", ""},
};

TEST(DisplayText, ComposedOrderedAndShaped) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visual_text(c.logical), c.shown);
        EXPECT_EQ(display_text(c.logical), c.shown);
    }
}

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
    EXPECT_EQ(display_text(plain).data(), plain.data());

    const std::string first = "\u0633\u0644\u0627\u0645";
    EXPECT_EQ(display_text(first), "\uFEE1\uFEFC\uFEB3");
    for (int i = 0; i < 40000; ++i) {
        const std::string other = "\u0645 " + std::to_string(i);
        ASSERT_EQ(display_text(other), visual_text(other));
        if (i % 5000 == 0) {
            ASSERT_EQ(display_text(first), "\uFEE1\uFEFC\uFEB3");
        }
    }
    EXPECT_EQ(display_text(first), "\uFEE1\uFEFC\uFEB3");
}

TEST(DisplayText, RecordsTheCharactersMetWithEveryFormOfTheirLetters) {
    const auto has = [](char32_t c) {
        const auto& all = met_characters().characters;
        return std::binary_search(all.begin(), all.end(), c);
    };
    const auto before = met_characters().generation;
    display_text("\u0393");  // Gamma, met by no other test
    EXPECT_NE(met_characters().generation, before);
    EXPECT_TRUE(has(0x0393));

    display_text("\u0628");  // Beh, isolated: its other forms, the alphabet and its digits
    for (const char32_t c : {0x0628, 0xFE8F, 0xFE90, 0xFE91, 0xFE92, 0x0642, 0xFED7, 0x0669}) {
        EXPECT_TRUE(has(c)) << std::hex << static_cast<unsigned>(c);
    }
    display_text("\u0644");  // Lam: the Lam-Alef ligatures too
    for (char32_t c = 0xFEF5; c <= 0xFEFC; ++c) {
        EXPECT_TRUE(has(c)) << std::hex << static_cast<unsigned>(c);
    }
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

}  // namespace
}  // namespace salvane
