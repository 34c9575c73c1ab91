// FriBidi's DLL loaded at run time (Windows): the French advice when it is not
// in the folder, the functions once it is. The cases run in this order in one
// process: nothing has loaded FriBidi before the first, and this test program
// has no DLL beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "bidi.hpp"

namespace salvane {
namespace {

namespace fs = std::filesystem;

fs::path empty_folder() {
    const fs::path folder =
        fs::temp_directory_path() / ("salvane-bidi-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(BidiLoad, WithoutTheDllEveryCharacterIsLeftToRightAndNothingIsReordered) {
    EXPECT_FALSE(bidi::ready());
    EXPECT_EQ(bidi::bidi_type(U'\u0627'), FRIBIDI_TYPE_LTR);
    EXPECT_EQ(bidi::joining_type(U'\u0628'), FRIBIDI_JOINING_TYPE_U);
    const FriBidiChar logical[] = {0x0645, 0x062D};
    FriBidiChar visual[2] = {};
    FriBidiParType direction = FRIBIDI_PAR_ON;
    EXPECT_EQ(bidi::log2vis(logical, 2, &direction, visual), 0);
}

TEST(BidiLoad, AFolderWithoutTheDllGivesTheAdviceToExtractTheZip) {
    const fs::path folder = empty_folder();
    const auto loaded = bidi::load(folder);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(),
              "Salvane ne trouve pas libfribidi-0.dll \u00E0 c\u00F4t\u00E9 de salvane.exe. "
              "Extrayez tout le dossier du fichier zip (clic droit \u2192 Extraire tout\u2026) "
              "puis lancez salvane.exe depuis le dossier extrait.");
    fs::remove_all(folder);
}

TEST(BidiLoad, TheDllsFolderGivesFriBidisFunctions) {
    ASSERT_TRUE(bidi::load(SALVANE_FRIBIDI_DIR));
    EXPECT_TRUE(bidi::ready());
    EXPECT_EQ(bidi::bidi_type(U'\u0627'), FRIBIDI_TYPE_AL);
    EXPECT_EQ(bidi::bidi_type(U'A'), FRIBIDI_TYPE_LTR);
    EXPECT_TRUE(FRIBIDI_IS_JOINING_TYPE_D(bidi::joining_type(U'\u0628')));
    const FriBidiChar logical[] = {0x0645, 0x062D};
    FriBidiChar visual[2] = {};
    FriBidiParType direction = FRIBIDI_PAR_ON;
    EXPECT_NE(bidi::log2vis(logical, 2, &direction, visual), 0);
    EXPECT_EQ(direction, FRIBIDI_PAR_RTL);
    // reordered and shaped: Hah final, Meem initial
    EXPECT_EQ(visual[0], 0xFEA2u);
    EXPECT_EQ(visual[1], 0xFEE3u);
}

}  // namespace
}  // namespace salvane
