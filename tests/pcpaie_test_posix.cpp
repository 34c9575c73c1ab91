// Tests of the folder scan that need what only POSIX systems have: symbolic
// links, pipes, sockets and devices standing in for tables, access times, and
// permissions that forbid a file.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "as_a_user.hpp"
#include "dbf_writer.hpp"
#include "pcpaie.hpp"
#include "sample_folder.hpp"
#include "temp_dir.hpp"

namespace salvane {
namespace {

using Folder = testing::TempDir;
namespace fs = std::filesystem;

TEST(FindFile, FollowsLinksToRegularFilesOnly) {
    Folder f;
    std::ofstream(f.file("target")) << "x";
    fs::create_symlink(f.file("target"), f.file("RubriqueX.dta"));
    fs::create_symlink(f.file("nowhere"), f.file("PAIES.DBT"));
    fs::create_symlink("/dev/null", f.file("VALEURS.DTA"));
    EXPECT_EQ(find_file(f.path(), "RUBRIQUEX.DTA"), f.file("RubriqueX.dta"));
    EXPECT_EQ(find_file(f.path(), "PAIES.DBT"), std::nullopt);
    EXPECT_EQ(find_file(f.path(), "VALEURS.DTA"), std::nullopt);
}

// A folder named by an old Latin-1 system: its name is bytes, not UTF-8, and
// the scan opens it and its tables by those bytes.
TEST(Scan, FolderWhoseNameIsNotUtf8) {
    Folder parent;
    const std::string folder = parent.dir() + "/donn\xE9" "es";
    fs::create_directory(folder);
    ASSERT_TRUE(testing::write_table(folder + "/PERS0.DTA", {{"MATRICULE", 'C', 6}},
                                     {{{"1"}}})
                    .has_value());
    const auto result = scan_pcpaie_folder(folder, {});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->employees.size(), 1u);
    EXPECT_EQ(find_file(folder, "PERS0.DTA"), folder + "/PERS0.DTA");
}

// Something that is not a regular file, standing where a table or the memo
// should be. Creating it must not block either.
void make_special(const std::string& path, const std::string& kind) {
    if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (kind == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    } else if (kind == "device") {
        fs::create_symlink("/dev/zero", path);
    } else if (kind == "folder") {
        fs::create_directory(path);
    }
}

// A pipe never has a writer here: opening it for reading the ordinary way
// would wait forever. Whatever stands in place of a table or of the memo file
// never blocks the scan, and is named for what it is: a memo file that is no
// file stops the scan (its slips' amounts would all read as nothing), and so
// does a table; VALEURS.DTA alone is left out silently, as when it is missing.
TEST(Scan, TablesAndMemosThatAreNotRegularFilesNeverBlockAndAreNamed) {
    for (const std::string kind : {"fifo", "socket", "device", "folder"}) {
        for (const std::string special : {"PAIES.DBT", "DOSSIER.DTA", "PAIES.DTA", "VALEURS.DTA"}) {
            SCOPED_TRACE(kind + " as " + special);
            // Socket paths are short: a folder of its own right under /tmp.
            Folder f;
            ASSERT_TRUE(testing::write_table(f.file("PERS0.DTA"),
                                             {{"MATRICULE", 'C', 6}, {"NOM", 'C', 10}},
                                             {{{"1", "ALPHA"}}})
                            .has_value());
            ASSERT_TRUE(testing::write_table(f.file("PAIES.DTA"),
                                             {{"MOIS", 'C', 6}, {"MATRICULE", 'C', 6},
                                              {"MONTANTS", 'M', 10}},
                                             {{{"012024", "1", "R500 100"}}})
                            .has_value());
            fs::remove(f.file(special));
            make_special(f.file(special), kind);

            ScanFailure failure;
            const auto result = scan_pcpaie_folder(f.path().string(), {}, &failure);
            if (special == "VALEURS.DTA") {
                ASSERT_TRUE(result.has_value()) << result.error();
                EXPECT_EQ(result->employees.at(0).years.at(2024)[0].salary_cents, 10000);
                continue;
            }
            ASSERT_FALSE(result.has_value());
            if (special == "PAIES.DBT") {
                EXPECT_TRUE(result.error().starts_with(
                    "PAIES.DBT n'est pas un fichier ordinaire \u2014 les montants des bulletins"))
                    << result.error();
                continue;
            }
            EXPECT_EQ(failure.table, special);
            EXPECT_EQ(failure.why.kind, DbfFailure::Kind::Open);
            ASSERT_TRUE(failure.why.system.has_value());
            EXPECT_EQ(failure.why.system->kind, platform::FileError::Kind::NotRegular);
        }
    }
}

// A folder that cannot be listed is said to be so, not to lack PERS0.DTA.
TEST(Scan, AFolderThatCannotBeListedSaysWhy) {
    Folder f;
    std::ofstream(f.file("not-a-folder")) << "x";
    for (const auto& [folder, reason] :
         {std::pair{f.file("not-a-folder"), "dossier introuvable"},
          std::pair{f.file("nowhere"), "fichier ou dossier introuvable"}}) {
        SCOPED_TRACE(folder);
        const auto result = scan_pcpaie_folder(folder, {});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "le dossier ne peut pas \u00EAtre lu \u2014 " + std::string(reason) + ".");
    }
}

// What the scan of `folder` gives, told in one line, as a user who is not
// root: "ok", or the failed table, its kind and reason and the text.
std::string scan_as_a_user(const std::string& folder) {
    return testing::as_a_user([&folder] {
        ScanFailure failure;
        const auto result = scan_pcpaie_folder(folder, {}, &failure);
        if (result) return std::string("ok");
        return failure.table + " " + std::to_string(static_cast<int>(failure.why.kind)) + " " +
               (failure.why.system ? std::strerror(static_cast<int>(failure.why.system->code))
                                   : "-") +
               " | " + result.error();
    });
}

// A memo file that is there but cannot be opened holds the slips' amounts
// all the same: the scan stops on it, naming it, rather than declare every
// salary as 0. A table that cannot be opened stops it likewise.
TEST(Scan, AFileThatIsThereButForbiddenStopsTheScan) {
    const int open_kind = static_cast<int>(DbfFailure::Kind::Open);
    for (const std::string forbidden : {"PAIES.DBT", "PAIES.DTA"}) {
        SCOPED_TRACE(forbidden);
        Folder f;
        ASSERT_TRUE(testing::write_sample_folder(f.path().string()).has_value());
        ASSERT_EQ(::chmod(f.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(f.file(forbidden).c_str(), 0), 0);
        EXPECT_EQ(scan_as_a_user(f.path().string()),
                  forbidden + " " + std::to_string(open_kind) + " Permission denied | Cannot open " +
                      f.file(forbidden) + ": Permission denied");
    }
}

// The system's reasons, in French, after the table's name, as the window
// and the batch say them.
TEST(ScanFailure, TheSystemsReasonForAnUnreadableTableIsFrench) {
    using Kind = DbfFailure::Kind;
    using platform::FileError;
    const struct {
        DbfFailure why;
        const char* text;
        const char* table = "PAIES.DTA";
    } cases[] = {
        {{Kind::Open, FileError{FileError::Kind::System, EACCES}},
         "PAIES.DTA ne peut pas \u00EAtre ouvert \u2014 permission refus\u00E9e."},
        // a file the payroll program holds: what to do as well
        {{Kind::Open, FileError{FileError::Kind::System, EBUSY}},
         "PAIES.DTA ne peut pas \u00EAtre ouvert \u2014 le fichier est utilis\u00E9 par un autre "
         "programme. Fermez PCPAIE puis r\u00E9essayez."},
        {{Kind::Read, FileError{FileError::Kind::System, EBUSY}},
         "PAIES.DBT n'a pas pu \u00EAtre lu \u2014 le fichier est utilis\u00E9 par un autre "
         "programme. Fermez PCPAIE puis r\u00E9essayez.",
         "PAIES.DBT"},
        {{Kind::Open, FileError{FileError::Kind::NotRegular, 0}},
         "PAIES.DTA ne peut pas \u00EAtre ouvert \u2014 ce n'est pas un fichier ordinaire."},
        {{Kind::Read, FileError{FileError::Kind::System, EIO}},
         "PAIES.DTA n'a pas pu \u00EAtre lu \u2014 erreur d'entr\u00E9e-sortie."},
        {{Kind::Truncated, std::nullopt},
         "PAIES.DTA est tronqu\u00E9 \u2014 le fichier s'arr\u00EAte avant la fin de son en-t\u00EAte. "
         "Si PCPAIE est ouvert, il est peut-\u00EAtre en train de l'\u00E9crire : fermez PCPAIE puis "
         "r\u00E9essayez."},
    };
    for (const auto& c : cases) EXPECT_EQ(scan_failure_fr(ScanFailure{c.table, c.why}), c.text);
}

// The scan reads the folder without touching it, down to the access times of
// the folder and its tables (the tests own these files, as a user owns theirs).
// The scan reads the folder without touching it, down to the access times of
// the folder and its tables (the tests own these files, as a user owns theirs).
TEST(SampleFolder, ScanLeavesEveryTimestampAlone) {
    Folder f;
    ASSERT_TRUE(testing::write_sample_folder(f.path()).has_value());
    const timespec past[2] = {{1577836800, 0}, {UTIME_OMIT, 0}};  // atime 2020-01-01
    std::vector<std::string> paths{f.path().string()};
    for (const auto& entry : fs::directory_iterator(f.path())) paths.push_back(entry.path().string());
    for (const auto& p : paths) ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), past, 0), 0) << p;
    const auto times = [&] {
        std::vector<std::pair<timespec, timespec>> out;
        for (const auto& p : paths) {
            struct stat st {};
            ::stat(p.c_str(), &st);
            out.emplace_back(st.st_atim, st.st_mtim);
        }
        return out;
    };
    const auto before = times();

    ASSERT_TRUE(scan_pcpaie_folder(f.path().string(), {}).has_value());

    const auto after = times();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(after[i].first.tv_sec, before[i].first.tv_sec);
        EXPECT_EQ(after[i].first.tv_nsec, before[i].first.tv_nsec);
        EXPECT_EQ(after[i].second.tv_sec, before[i].second.tv_sec);
        EXPECT_EQ(after[i].second.tv_nsec, before[i].second.tv_nsec);
    }
}

}  // namespace
}  // namespace salvane
