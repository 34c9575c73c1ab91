// Tests of the batch's search that need what only POSIX systems have:
// symbolic links to folders, never followed, and folders that a user may not
// list.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "as_a_user.hpp"
#include "batch.hpp"
#include "temp_dir.hpp"

namespace salvane::batch {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Names = std::vector<std::string>;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

Names relatives(const std::vector<FoundFolder>& folders) {
    Names names;
    for (const FoundFolder& f : folders) names.push_back(f.relative);
    return names;
}

// The search stays inside the chosen folder: a link leading out of it, back up
// to it or to a client already there is passed by. A PERS0.DTA that is a link
// to a table counts, as the scan reads through it.
TEST(FindPcpaieFolders, NeverFollowsALinkToAFolder) {
    TempDir outside;
    TempDir root;
    touch(outside.at("client/PERS0.DTA"));
    touch(outside.at("tables/PERS0.DTA"));
    touch(root.at("vrai/PERS0.DTA"));
    fs::create_directory_symlink(outside.at("client"), root.at("dehors"));
    fs::create_directory_symlink(root.path(), root.at("boucle"));
    fs::create_directory_symlink(root.at("vrai"), root.at("raccourci"));
    fs::create_directory(root.at("lie"));
    fs::create_symlink(outside.at("tables/PERS0.DTA"), root.at("lie/PERS0.DTA"));

    const auto found = find_pcpaie_folders(root.dir());
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(relatives(found->folders), (Names{"lie", "vrai"}));
    EXPECT_TRUE(found->unreadable.empty());

    // Chosen itself, a link to a client's folder is read as that folder.
    const auto chosen = find_pcpaie_folders(root.file("raccourci"));
    ASSERT_TRUE(chosen.has_value()) << chosen.error();
    EXPECT_EQ(relatives(chosen->folders), Names{"."});
}

// A folder the user may not list is reported with why, and the search goes
// on beside it; the chosen folder itself unlistable stops it.
TEST(FindPcpaieFolders, AFolderThatCannotBeListedIsReportedAndPassedBy) {
    TempDir root;
    touch(root.at("ouvert/PERS0.DTA"));
    touch(root.at("ferme/client/PERS0.DTA"));
    touch(root.at("bureau/interdit/client/PERS0.DTA"));
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(root.at("ferme").c_str(), 0), 0);
    ASSERT_EQ(::chmod(root.at("bureau/interdit").c_str(), 0), 0);

    const std::string told = testing::as_a_user([&] {
        std::string text;
        const auto found = find_pcpaie_folders(root.dir());
        if (!found) return "failed: " + found.error();
        for (const FoundFolder& f : found->folders) text += f.relative + "\n";
        for (const UnreadableFolder& u : found->unreadable)
            text += u.folder.relative + " (" + u.reason + ")\n";
        const auto closed = find_pcpaie_folders(root.file("ferme"));
        text += closed ? std::string("listed") : closed.error();
        return text;
    });
    EXPECT_EQ(told,
              "ouvert\n"
              "bureau/interdit (permission refus\u00E9e)\n"
              "ferme (permission refus\u00E9e)\n"
              "le dossier ne peut pas \u00EAtre lu \u2014 permission refus\u00E9e.");
    ::chmod(root.at("ferme").c_str(), 0755);
    ::chmod(root.at("bureau/interdit").c_str(), 0755);
}

}  // namespace
}  // namespace salvane::batch
