// Tests of the file layer on POSIX systems: symbolic links in a listing, what
// a pipe, a socket or a device does to reading, and what writing keeps of the
// file it replaces (mode, links), long names, a write cut short, and the
// French reasons.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "temp_dir.hpp"

namespace salvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat, not stat, so a symbolic link reports its own mode. If lstat fails, the zeroed struct
// gives mode 0.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode;
}

// A FIFO with no writer blocks an ordinary open for reading, so the test finishing at all shows
// that open does not wait on it. The socket exists here only as a bound path.
TEST(InputFile, OpensNothingButRegularFilesAndNeverWaits) {
    TempDir dir;
    const std::string fifo = dir.file("PAIES.DBT");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sock = dir.file("s");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    sock.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const std::string& path : {fifo, sock, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        const auto file = InputFile::open(path);
        // Opening a socket's path fails in the system call, so only a failure is required, not
        // NotRegular.
        if (path == sock) {
            // A socket cannot be opened at all: the system says why.
            ASSERT_FALSE(file.has_value());
            continue;
        }
        // The FIFO and the /dev/null character device are refused as NotRegular.
        ASSERT_FALSE(file.has_value());
        EXPECT_EQ(file.error().kind, FileError::Kind::NotRegular);
        EXPECT_EQ(describe_fr(file.error()), "ce n'est pas un fichier ordinaire");
    }
    ::close(fd);

    // A folder opens; reading it says why it cannot be read.
    auto folder = InputFile::open(dir.path().string());
    // A folder passes open; the refusal comes on the first read.
    ASSERT_TRUE(folder.has_value());
    unsigned char byte;
    const auto read = folder->read(&byte, 1);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(describe_fr(read.error()), "c'est un dossier");
}

// A link is listed as what it leads to, but never as a folder of its own:
// whoever walks down folders does not leave the one it was given.
TEST(Folders, LinksAreNeverFoldersOfTheirOwn) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    std::ofstream(dir.path() / "file") << "x";
    fs::create_directory_symlink("real", dir.path() / "to-folder");
    fs::create_symlink("file", dir.path() / "to-file");
    fs::create_symlink("nowhere", dir.path() / "dangling");
    // entries_in follows links to decide regular but never sets folder through one. A dangling
    // link is not listed at all, as the expected list shows.
    auto entries = entries_in(dir.dir());
    ASSERT_TRUE(entries.has_value());
    std::vector<std::string> told;
    for (const FolderEntry& e : *entries)
        told.push_back(e.name + (e.regular ? " regular" : "") + (e.folder ? " folder" : ""));
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{"file regular", "real folder", "to-file regular",
                                              "to-folder"}));
}

TEST(WriteFileReplacing, KeepsTheModeOfTheFileItReplaces) {
    TempDir dir;
    const fs::path target = dir.path() / "pack.salvbox";
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // The replaced file's 0600 mode must survive the write.
    ASSERT_TRUE(write_file_replacing(target, "new").has_value());
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(mode_of(target) & 07777, 0600u);

    // A new file gets the usual mode under the process's mask.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(write_file_replacing(dir.file("fresh.salvbox"), "x").has_value());
    ::umask(mask);
    EXPECT_EQ(mode_of(dir.path() / "fresh.salvbox") & 07777, 0644u);
}

TEST(WriteFileReplacing, WritesThroughSymbolicLinksToTheirTarget) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    std::ofstream(dir.path() / "real" / "pack.salvbox") << "old";
    // A two-hop chain: link.salvbox points by absolute path at hop, and hop points relatively at
    // real/pack.salvbox. Both links must stay links, and only the final file changes.
    fs::create_symlink("real/pack.salvbox", dir.path() / "hop");
    fs::create_symlink(dir.path() / "hop", dir.path() / "link.salvbox");
    ASSERT_TRUE(write_file_replacing(dir.file("link.salvbox"), "new").has_value());
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.salvbox"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "hop"));
    EXPECT_EQ(contents(dir.path() / "real" / "pack.salvbox"), "new");

    // A dangling link: its target is created.
    fs::create_symlink("real/new.salvbox", dir.path() / "dangling");
    ASSERT_TRUE(write_file_replacing(dir.file("dangling"), "n").has_value());
    EXPECT_EQ(contents(dir.path() / "real" / "new.salvbox"), "n");

    // A link to itself never resolves, so the write fails with the French text for too many
    // symbolic links.
    fs::create_symlink("loop", dir.path() / "loop");
    const auto looped = write_file_replacing(dir.file("loop"), "x");
    ASSERT_FALSE(looped.has_value());
    EXPECT_EQ(describe_fr(looped.error()), "trop de liens symboliques");
}

TEST(WriteFileReplacing, NamesUpToTheSystemLimit) {
    TempDir dir;
    const long limit = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 8);
    // The 8 characters of .salvbox plus limit - 8 n's make a name exactly at the folder's limit;
    // with a limit of 255 that is 247 n's. One character more must fail with "nom trop long".
    const std::string longest = std::string(static_cast<std::size_t>(limit) - 8, 'n') + ".salvbox";
    ASSERT_TRUE(write_file_replacing(dir.file(longest), "{}").has_value());
    EXPECT_EQ(contents(dir.path() / longest), "{}");
    const auto too_long = write_file_replacing(dir.file("n" + longest), "{}");
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(describe_fr(too_long.error()), "nom trop long");
}

// A write that the system cuts short (here the file size limit, as a full
// disk would) leaves the earlier pack whole and no temporary file.
TEST(WriteFileReplacing, AWriteCutShortKeepsTheEarlierFile) {
    TempDir dir;
    const fs::path target = dir.path() / "pack.salvbox";
    std::ofstream(target) << "earlier pack";
    // The size limit is set in a child process so the test process keeps writing freely, and the
    // child's exit code carries the result back.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which would kill the child; with the signal
        // ignored, the write fails with EFBIG instead. 100000 bytes against a 4096-byte limit
        // always crosses it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto written = write_file_replacing(target, std::string(100000, 'x'));
        ::_exit(!written.has_value() && written.error().code == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The earlier pack is unchanged and is the folder's only entry, so no temporary file survives
    // the failed write.
    EXPECT_EQ(contents(target), "earlier pack");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteFileReplacing, AFolderThatCannotBeWrittenIsSaidInFrench) {
    // root bypasses the folder's permission bits, so the refusal cannot be produced.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    TempDir dir;
    fs::create_directory(dir.path() / "locked");
    ASSERT_EQ(::chmod((dir.path() / "locked").c_str(), 0500), 0);
    const auto written = write_file_replacing(dir.file("locked/pack.salvbox"), "{}");
    ::chmod((dir.path() / "locked").c_str(), 0700);
    // Write permission is restored before any assertion, so an assertion that stops the test does
    // not leave a locked folder behind.
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(describe_fr(written.error()), "permission refus\u00E9e");
}

// EPERM reads like EACCES and EDQUOT like ENOSPC. A code with no French text, such as EPIPE, comes
// back in the system's words, and only EBUSY counts as in use.
TEST(Reasons, CommonOnesInFrenchTheRestAsTheSystemSaysThem) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {EACCES, "permission refus\u00E9e"},
        {EPERM, "permission refus\u00E9e"},
        {ENOSPC, "disque plein"},
        {EDQUOT, "disque plein"},
        {EROFS, "syst\u00E8me de fichiers en lecture seule"},
        {ENAMETOOLONG, "nom trop long"},
        {ENOENT, "fichier ou dossier introuvable"},
        {ENOTDIR, "dossier introuvable"},
        {EIO, "erreur d'entr\u00E9e-sortie"},
        {EBUSY, "le fichier est utilis\u00E9 par un autre programme"},
        {EPIPE, "Broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(describe_fr(FileError{FileError::Kind::System, c.code}), c.text);
        EXPECT_EQ(is_in_use(FileError{FileError::Kind::System, c.code}), c.code == EBUSY);
    }
    // describe gives the system's wording, here the C library's text for ENOENT.
    EXPECT_EQ(describe(FileError{FileError::Kind::System, ENOENT}), "No such file or directory");
}

}  // namespace
}  // namespace salvane::platform
