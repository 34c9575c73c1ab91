// Tests of the file layer that hold on every system: reading a table's bytes,
// listing a folder, paths, and writing a file in place of another.
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_dir.hpp"

namespace salvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The file API takes UTF-8 strings. Going through u8string gives UTF-8 for non-ASCII names,
// whatever the platform's native path encoding.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Reads the whole file as bytes; a file that cannot be opened reads as empty.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts every entry of a folder, so a temporary file left behind by a write shows up as one entry
// too many.
std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(InputFile, ReadsSeeksAndRefusesWhatIsNoFile) {
    TempDir dir;
    std::ofstream(dir.path() / "T.DTA", std::ios::binary) << "0123456789";
    auto file = InputFile::open(utf8(dir.path() / "T.DTA"));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), 10u);
    unsigned char bytes[16] = {};
    EXPECT_EQ(file->read(bytes, 4), 4u);
    ASSERT_TRUE(file->seek(8).has_value());
    // From offset 8 only two bytes remain. A read comes back short only at the end, and at the end
    // it returns 0 rather than an error.
    EXPECT_EQ(file->read(bytes, sizeof bytes), 2u);  // short only at the end
    EXPECT_EQ(bytes[0], '8');
    EXPECT_EQ(file->read(bytes, sizeof bytes), 0u);

    const auto missing = InputFile::open(utf8(dir.path() / "NONE.DTA"));
    ASSERT_FALSE(missing.has_value());
    // A missing file is recognised by is_not_found and described in French by describe_fr, while
    // describe gives the system's wording.
    EXPECT_TRUE(is_not_found(missing.error()));
    EXPECT_EQ(describe_fr(missing.error()), "fichier ou dossier introuvable");
    EXPECT_FALSE(describe(missing.error()).empty());

}

TEST(InputFile, ReadsAtAnyOffsetInAnyOrder) {
    TempDir dir;
    std::ofstream(dir.path() / "M.DBT", std::ios::binary) << "0123456789";
    auto file = InputFile::open(utf8(dir.path() / "M.DBT"));
    ASSERT_TRUE(file.has_value());
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::size_t size;
        const char* expected;
    };
    // In this order: later reads go back, and none depends on the one before.
    const Case cases[] = {
        {"from the start", 0, 4, "0123"},
        {"further on", 6, 3, "678"},
        {"back again", 2, 2, "23"},
        {"cut at the end", 7, 8, "789"},
        {"nothing asked", 3, 0, ""},
        {"at the end", 10, 4, ""},
        {"past the end", 1000, 4, ""},
        {"far past the end", std::uint64_t{1} << 40, 4, ""},
        {"the whole file", 0, 64, "0123456789"},
    };
    // read_at takes its offset with each call and needs no seek, so the cases can go back and
    // forth. Asking at or far past the end, or asking for 0 bytes, gives 0 bytes rather than an
    // error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char bytes[64] = {};
        const auto n = file->read_at(c.offset, bytes, c.size);
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), *n), c.expected);
    }
}

// The subfolder is not listed. Names come back as UTF-8 as stored, in no promised order, hence the
// sort.
TEST(Folders, ListsRegularFilesWithTheirNamesAsStored) {
    TempDir dir;
    fs::create_directory(dir.path() / "sub");
    std::ofstream(dir.path() / u8"paiés.dta") << "x";
    std::ofstream(dir.path() / "PERS0.DTA") << "x";
    auto names = regular_files_in(utf8(dir.path()));
    ASSERT_TRUE(names.has_value());
    std::sort(names->begin(), names->end());
    // Sorted bytewise, uppercase P (0x50) comes before lowercase p (0x70).
    EXPECT_EQ(*names, (std::vector<std::string>{"PERS0.DTA", "pai\u00E9s.dta"}));
    // A missing folder is an error, not an empty list.
    EXPECT_FALSE(regular_files_in(utf8(dir.path() / "missing")).has_value());
}

TEST(Folders, EntriesTellFoldersFromRegularFiles) {
    TempDir dir;
    fs::create_directory(dir.path() / "sub");
    std::ofstream(dir.path() / "PERS0.DTA") << "x";
    auto entries = entries_in(utf8(dir.path()));
    ASSERT_TRUE(entries.has_value());
    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, "PERS0.DTA");
    EXPECT_TRUE((*entries)[0].regular);
    EXPECT_FALSE((*entries)[0].folder);
    EXPECT_EQ((*entries)[1].name, "sub");
    EXPECT_FALSE((*entries)[1].regular);
    EXPECT_TRUE((*entries)[1].folder);
}

// join_path and the two splitters must undo each other for a non-ASCII name, one starting with a
// dot and one containing a space. An empty folder joins to the bare name.
TEST(Paths, JoinAndSplitAgree) {
    TempDir dir;
    const std::string folder = utf8(dir.path());
    for (const std::string name : {"PERS0.DTA", "pai\u00E9s.dta", ".salvbox", "a b.salvbox"}) {
        SCOPED_TRACE(name);
        const std::string path = join_path(folder, name);
        EXPECT_EQ(file_name_of(path), name);
        EXPECT_EQ(folder_of(path), folder);
    }
    EXPECT_EQ(join_path("", "x"), "x");
    EXPECT_EQ(file_name_of("x"), "x");
}

TEST(WriteFileReplacing, CreatesOrReplacesWholeAndLeavesNothingBehind) {
    TempDir dir;
    const fs::path target = dir.path() / u8"déclaration.salvbox";
    ASSERT_TRUE(write_file_replacing(utf8(target), "first").has_value());
    EXPECT_EQ(contents(target), "first");
    // The target is grown to 10000 bytes before the second write, so a write in place that left
    // the old tail would fail the next check.
    std::ofstream(target, std::ios::binary | std::ios::trunc) << std::string(10000, 'x');
    ASSERT_TRUE(write_file_replacing(utf8(target), "{}").has_value());
    EXPECT_EQ(contents(target), "{}");
    // A single entry means nothing temporary is left beside the target.
    EXPECT_EQ(entries(dir.path()), 1u);
    EXPECT_TRUE(exists(utf8(target)));
    EXPECT_FALSE(exists(utf8(dir.path() / "other")));
}

TEST(WriteFileReplacing, FailuresLeaveTheTargetAndTheFolderAsTheyWere) {
    TempDir dir;
    // A folder stands at the target's path. The write must fail with "c'est un dossier" and leave
    // the folder and its contents untouched.
    fs::create_directory(dir.path() / "taken.salvbox");
    std::ofstream(dir.path() / "taken.salvbox" / "inside") << "kept";
    const auto in_the_way = write_file_replacing(utf8(dir.path() / "taken.salvbox"), "{}");
    ASSERT_FALSE(in_the_way.has_value());
    EXPECT_EQ(describe_fr(in_the_way.error()), "c'est un dossier");
    EXPECT_EQ(contents(dir.path() / "taken.salvbox" / "inside"), "kept");

    const auto no_folder = write_file_replacing(utf8(dir.path() / "missing" / "p.salvbox"), "{}");
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_TRUE(is_not_found(no_folder.error()));
    // Still only the taken.salvbox folder: the failed write into a missing folder created nothing,
    // not even that folder.
    EXPECT_EQ(entries(dir.path()), 1u);
}

// Past the 260 characters that Windows once set as a path's limit.
TEST(LongPaths, WriteListAndReadPastTwoHundredSixtyCharacters) {
    TempDir dir;
    fs::path folder = dir.path();
    // Six levels, each a 57-character name with accented letters, put the folder alone past 340
    // characters; its UTF-8 length in bytes is larger still.
    for (int i = 0; i < 6; ++i) folder /= u8"Société Générale " + std::u8string(40, u8'x');
    fs::create_directories(folder);
    const fs::path target = folder / u8"salvbox-2025-مؤسسة.salvbox";
    ASSERT_GT(utf8(target).size(), 300u);
    ASSERT_TRUE(write_file_replacing(utf8(target), "{}").has_value());
    const auto names = regular_files_in(utf8(folder));
    ASSERT_TRUE(names.has_value());
    // The listed name must equal the non-ASCII name written, as UTF-8.
    EXPECT_EQ(*names, std::vector<std::string>{"salvbox-2025-\u0645\u0624\u0633\u0633\u0629.salvbox"});
    auto file = InputFile::open(utf8(target));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), 2u);
}

}  // namespace
}  // namespace salvane::platform
