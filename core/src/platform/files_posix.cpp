// The file system on Linux and other POSIX systems: descriptors opened without
// blocking and without touching access times, folders listed through their
// descriptor, and replacement through mkstemp, fsync and rename.
//
// Sections: reasons · reading · folders and paths · writing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "files.hpp"

namespace salvane::platform {

// ---- reasons ----------------------------------------------------------------------

bool is_not_found(const FileError& error) {
    // Only system errors count; ENOTDIR is grouped with ENOENT because a path whose middle part is
    // not a folder cannot name anything either, so both read as absent.
    return error.kind == FileError::Kind::System && (error.code == ENOENT || error.code == ENOTDIR);
}

bool is_in_use(const FileError& error) {
    // EBUSY and ETXTBSY are the reasons that mean another program holds the file; a NotRegular
    // error is never in use, whatever its code.
    return error.kind == FileError::Kind::System && (error.code == EBUSY || error.code == ETXTBSY);
}

std::string describe(const FileError& error) {
    // NotRegular carries code 0, so it gets its own text before strerror is asked about that code.
    if (error.kind == FileError::Kind::NotRegular) return "Not a regular file";
    return std::strerror(static_cast<int>(error.code));
}

std::string describe_fr(const FileError& error) {
    if (error.kind == FileError::Kind::NotRegular) return "ce n'est pas un fichier ordinaire";
    // Several errno values share one French message (EACCES with EPERM, ENOSPC with EDQUOT, EMFILE
    // with ENFILE); any code not listed falls back to the English strerror text from describe.
    switch (error.code) {
        case EACCES:
        case EPERM: return "permission refus\u00E9e";
        case ENOSPC:
        case EDQUOT: return "disque plein";
        case EROFS: return "syst\u00E8me de fichiers en lecture seule";
        case ENAMETOOLONG: return "nom trop long";
        case ENOENT: return "fichier ou dossier introuvable";
        case ENOTDIR: return "dossier introuvable";
        case EIO: return "erreur d'entr\u00E9e-sortie";
        case EISDIR: return "c'est un dossier";
        case ELOOP: return "trop de liens symboliques";
        case EMFILE:
        case ENFILE: return "trop de fichiers ouverts";
        case ENOMEM: return "m\u00E9moire insuffisante";
        case EFBIG: return "fichier trop volumineux";
        case EBUSY:
        case ETXTBSY: return "le fichier est utilis\u00E9 par un autre programme";
        default: return describe(error);
    }
}

namespace {

// Must be called right after the failing call, before anything else can overwrite errno.
FileError last_error() { return FileError{FileError::Kind::System, errno}; }

// Up to `size` bytes through `read_some(done)`, a read or pread of what is
// still wanted once `done` bytes are in, repeated until they all are, the
// file ends or the system fails; an interrupted call is made again.
template <class ReadSome>
std::expected<std::size_t, FileError> read_until_full(std::size_t size, ReadSome read_some) {
    std::size_t done = 0;
    // With size 0 no call is made and 0 is returned.
    while (done < size) {
        const ssize_t n = read_some(done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            // A zero return is end of file: the count so far is returned, short of size, with no
            // error.
            break;
        } else if (errno != EINTR) {
            // Bytes already copied into the buffer are not reported; the caller sees only the
            // error.
            return std::unexpected(last_error());
        }
    }
    return done;
}

FileStamp stamp_from(const struct stat& st) {
    FileStamp stamp;
    // A negative st_size is clamped to 0 so the unsigned size cannot wrap to a huge value.
    stamp.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Modification time in nanoseconds since the epoch: 1 s and 500 ns gives 1'000'000'500.
    stamp.written = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // Inode XOR device shifted 40 bits: inode 5 on device 1 gives 5 ^ (1 << 40), so on one device
    // equal identities mean equal inodes.
    stamp.identity = static_cast<std::uint64_t>(st.st_ino) ^ (static_cast<std::uint64_t>(st.st_dev) << 40);
    return stamp;
}

// Repeats open only when a signal interrupted it; any other failure returns -1 with errno kept for
// last_error.
int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The payroll folder is only read: where the system allows it (the files'
// owner), not even the access times change.
int open_for_reading(const std::string& path, int flags) {
    // O_CLOEXEC keeps the descriptor out of programs this process later runs.
    flags |= O_RDONLY | O_CLOEXEC;
    const int fd = open_retrying(path.c_str(), flags | O_NOATIME);
    // O_NOATIME is refused with EPERM when the caller does not own the file; only then is the open
    // retried without it, and every other result, success or failure, stands.
    if (fd >= 0 || errno != EPERM) return fd;
    return open_retrying(path.c_str(), flags);
}

}  // namespace

// ---- reading ----------------------------------------------------------------------

std::expected<InputFile, FileError> InputFile::open(const std::string& path) {
    // O_NONBLOCK: a pipe would otherwise wait for a writer right here.
    const int fd = open_for_reading(path, O_NONBLOCK);
    // errno from the last open attempt becomes the error.
    if (fd < 0) return std::unexpected(last_error());
    InputFile file;
    // The descriptor is stored before fstat so each early return below closes it through the
    // destructor.
    file.handle_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(last_error());
    // A folder opens, as it always has here; reading it fails with the system's reason.
    if ((!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) || st.st_size < 0)
        return std::unexpected(FileError{FileError::Kind::NotRegular, 0});
    // Blocking mode comes back once the kind is known, so later reads wait normally; if F_GETFL
    // fails the flags are left as they are.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.regular_ = S_ISREG(st.st_mode);
    file.stamp_ = stamp_from(st);
    // A folder's stamp reports size 0, whatever st_size says.
    if (!file.regular_) file.stamp_.size = 0;
    return file;
}

// The moved-from object keeps -1, so its destructor closes nothing; stamp and kind are copied.
InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), stamp_(other.stamp_), regular_(other.regular_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held before is closed first; the self-move check keeps it from closing
        // the one being taken over.
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
        stamp_ = other.stamp_;
        regular_ = other.regular_;
    }
    return *this;
}

InputFile::~InputFile() {
    // -1 marks an object that was moved from or never opened.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::expected<std::size_t, FileError> InputFile::read(unsigned char* dst, std::size_t size) {
    const int fd = static_cast<int>(handle_);
    // Reads from the current file position and advances it; fewer than size bytes come back only
    // at end of file.
    return read_until_full(size, [&](std::size_t done) { return ::read(fd, dst + done, size - done); });
}

std::expected<void, FileError> InputFile::seek(std::uint64_t offset) {
    // Offsets above the largest off_t would turn negative when cast, so they are refused with
    // EINVAL before lseek.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return std::unexpected(FileError{FileError::Kind::System, EINVAL});
    if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<std::size_t, FileError> InputFile::read_at(std::uint64_t offset, unsigned char* dst,
                                                         std::size_t size) {
    // kLast bounds offset + done for each chunk, not just the start offset.
    constexpr auto kLast = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > kLast) return std::unexpected(FileError{FileError::Kind::System, EINVAL});
    const int fd = static_cast<int>(handle_);
    return read_until_full(size, [&](std::size_t done) -> ssize_t {
        if (offset + done > kLast) return 0;  // nothing lies past the largest offset
        // pread leaves the position used by read and seek unchanged.
        return ::pread(fd, dst + done, size - done, static_cast<off_t>(offset + done));
    });
}

// A large buffer is 2 MiB-aligned and advised for transparent huge pages:
// filling it then takes a few hundred page faults in place of one per 4 KiB
// page, and giving it back is as cheap.
unsigned char* allocate_file_buffer(std::size_t size) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    // Below 2 MiB a plain malloc; a zero size asks for one byte so a real block is still
    // requested.
    if (size < kHugePage) return static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
    // Sizes whose rounding up would overflow size_t are refused with nullptr, like a failed
    // allocation.
    if (size > std::numeric_limits<std::size_t>::max() - kHugePage) return nullptr;
    // Rounded up to a whole number of 2 MiB pages, as aligned_alloc expects a multiple of the
    // alignment: 5 MiB becomes 6 MiB.
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* bytes = std::aligned_alloc(kHugePage, rounded);
    if (bytes != nullptr) ::madvise(bytes, rounded, MADV_HUGEPAGE);  // advice only
    return static_cast<unsigned char*>(bytes);
}

// Blocks from both malloc and aligned_alloc go back through free.
void free_file_buffer(unsigned char* bytes) noexcept { std::free(bytes); }

// ---- folders and paths --------------------------------------------------------------

std::optional<std::vector<FolderEntry>> entries_in(const std::string& folder) {
    // O_DIRECTORY makes a path naming anything but a folder fail here, giving nullopt.
    const int fd = open_for_reading(folder, O_DIRECTORY);
    if (fd < 0) return std::nullopt;
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    // Once fdopendir succeeds the DIR owns fd and closedir closes it; only on failure must fd be
    // closed by hand.
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    // readdir's end and its failure both end the list.
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // An entry that fstatat cannot read, such as one removed since readdir, is skipped rather
        // than failing the listing.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Taken before links are followed, so a link to a folder is never own_folder.
        const bool own_folder = S_ISDIR(st.st_mode);
        // A link is a regular file when it leads to one, never a folder of its own.
        if (S_ISLNK(st.st_mode) && ::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) != 0)
            continue;  // kind unreadable
        // After the second fstatat, st describes the link's target, so regular reflects what the
        // link leads to.
        entries.push_back({std::string(name), S_ISREG(st.st_mode), own_folder});
    }
    return entries;
}

// Keeps entries whose kind, after following links, is regular; the names are moved out of the list
// that is dropped.
std::optional<std::vector<std::string>> regular_files_in(const std::string& folder) {
    auto entries = entries_in(folder);
    if (!entries) return std::nullopt;
    std::vector<std::string> names;
    for (FolderEntry& entry : *entries)
        if (entry.regular) names.push_back(std::move(entry.name));
    return names;
}

std::optional<FileStamp> stamp_of(const std::string& path) {
    struct stat st;
    // stat follows links, so the stamp is the target's; every failure gives nullopt with no
    // reason.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return stamp_from(st);
}

std::optional<FileError> listing_failure(const std::string& folder) {
    // Opens and closes the folder only to learn why a listing would fail; nullopt means it opened.
    const int fd = open_for_reading(folder, O_DIRECTORY);
    if (fd < 0) return last_error();
    ::close(fd);
    return std::nullopt;
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat: a symbolic link whose target is missing still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a regular file counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string join_path(const std::string& folder, std::string_view name) {
    // An empty folder gives the bare name; a folder already ending in '/' gets no second one: "a/"
    // and "b" give "a/b".
    if (folder.empty()) return std::string(name);
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // No slash gives "."; a slash only at the front gives "/"; "a/b" gives "a" and "a/b/" gives
    // "a/b".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Text after the last slash; a path ending in '/' gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- writing ----------------------------------------------------------------------

namespace {

// The file a chain of symbolic links ends at (`path` itself when it is none).
std::expected<std::string, FileError> final_target(std::string path) {
    // At most 40 links are followed; a longer chain or a loop ends in ELOOP.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        // A path lstat cannot read, such as a link's target not created yet, is returned as is, so
        // the new file is made under that name.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        // One byte more than st_size, or 256 when st_size is 0; readlink adds no terminator, and n
        // gives the length.
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return std::unexpected(last_error());
        link.resize(static_cast<std::size_t>(n));
        // An absolute link replaces the path; a relative one is read from the link's folder: "a/l"
        // pointing to "x" gives "a/x".
        path = !link.empty() && link.front() == '/' ? link : join_path(folder_of(path), link);
    }
    return std::unexpected(FileError{FileError::Kind::System, ELOOP});
}

// The temporary file until it takes the target's place.
class TempFile {
public:
    // Until forget is called the destructor deletes the temporary file, so each early return in
    // write_file_replacing_with leaves no temporary file behind.
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    std::expected<void, FileError> create(const std::string& folder) {
        // Made in the target's own folder so rename stays within one file system; mkstemp replaces
        // the X's and creates the file exclusively.
        std::string name = join_path(folder, ".salvane-XXXXXX");
        fd_ = ::mkstemp(name.data());
        if (fd_ < 0) return std::unexpected(last_error());
        ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
        // path_ is set only after success, so the destructor unlinks only a file this object
        // created.
        path_ = std::move(name);
        return {};
    }

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    std::expected<void, FileError> close() {
        // fd_ becomes -1 before close so the destructor cannot close it again, even when close
        // fails; EINTR counts as closed.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_error());
        return {};
    }
    // Called once rename has moved the file away, so the destructor does not unlink under the
    // temporary name.
    void forget() { path_.clear(); }

private:
    int fd_ = -1;
    std::string path_;
};

mode_t new_file_mode() {
    // umask can only be read by setting it, so it is set to 0 and put back at once; mask 022 gives
    // mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::expected<bool, FileError> write_file_replacing_with(
    const std::string& path, const std::function<bool(const AppendBytes&)>& fill) {
    // Writing to the link's final target keeps the link itself in place.
    const auto target = final_target(path);
    if (!target) return std::unexpected(target.error());
    struct stat old {};
    const bool exists = ::stat(target->c_str(), &old) == 0;
    // A folder is refused with EISDIR and any other non-regular kind with NotRegular, before a
    // temporary file exists.
    if (exists && S_ISDIR(old.st_mode))
        return std::unexpected(FileError{FileError::Kind::System, EISDIR});
    if (exists && !S_ISREG(old.st_mode))
        return std::unexpected(FileError{FileError::Kind::NotRegular, 0});

    TempFile temp;
    if (auto made = temp.create(folder_of(*target)); !made) return std::unexpected(made.error());
    if (exists) {
        // The owner matters only where it can be given (to root); the mode always.
        [[maybe_unused]] const int owned = ::fchown(temp.fd(), old.st_uid, old.st_gid);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits
        // of st_mode.
        if (::fchmod(temp.fd(), old.st_mode & 07777) != 0) return std::unexpected(last_error());
    } else if (::fchmod(temp.fd(), new_file_mode()) != 0) {
        return std::unexpected(last_error());
    }
    std::optional<FileError> failed;
    // Each call writes every byte, looping over short writes and EINTR; after the first failure it
    // writes nothing more and returns false, with the reason kept in failed.
    const AppendBytes append = [&](std::string_view bytes) {
        while (!failed && !bytes.empty()) {
            const ssize_t n = ::write(temp.fd(), bytes.data(), bytes.size());
            if (n >= 0)
                bytes.remove_prefix(static_cast<std::size_t>(n));
            else if (errno != EINTR)
                failed = last_error();
        }
        return !failed;
    };
    const bool filled = fill(append);
    // A write failure wins over fill's own answer; a plain false from fill returns false, and the
    // destructor deletes the temporary file with the target untouched.
    if (failed) return std::unexpected(*failed);
    if (!filled) return false;
    // EINVAL and EROFS from fsync mean the file cannot be synced and are not treated as failure.
    if (::fsync(temp.fd()) != 0 && errno != EINVAL && errno != EROFS)
        return std::unexpected(last_error());
    // Closed before rename so a failing close still leaves the target untouched.
    if (auto closed = temp.close(); !closed) return std::unexpected(closed.error());
    // rename replaces the target in one step: readers see the old or the new contents, never a
    // mix.
    if (::rename(temp.path().c_str(), target->c_str()) != 0) return std::unexpected(last_error());
    temp.forget();
    // The rename itself reaches the disk with the folder.
    if (const int dir = open_for_reading(folder_of(*target), O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // The folder's fsync is best effort; its failure does not change the result.
    return true;
}

std::expected<void, FileError> write_file_replacing(const std::string& path,
                                                    std::string_view bytes) {
    // append returns false only after a write failure, which comes back as an error, so a true
    // result is the only success and folds into void.
    const auto written = write_file_replacing_with(
        path, [bytes](const AppendBytes& append) { return append(bytes); });
    if (!written) return std::unexpected(written.error());
    return {};
}

}  // namespace salvane::platform
