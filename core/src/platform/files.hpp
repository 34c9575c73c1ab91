// What the program asks of the file system, the same on every system: reading
// a payroll table without locking or changing it, listing a folder, writing a
// file in place of another without ever leaving it half written, and the
// system's reasons for a failure. One implementation per system, chosen by the
// build (files_posix.cpp, files_win.cpp). Paths are the system's bytes on
// POSIX and UTF-8 on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace salvane::platform {

// Why a file operation failed: the system's own code (errno, or Windows'
// GetLastError()), or a file that is not a regular one (a folder, a pipe, a
// device), which the program never reads.
struct FileError {
    enum class Kind : std::uint8_t { System, NotRegular };
    Kind kind = Kind::System;
    long code = 0;
};

// A file or folder that is not there.
bool is_not_found(const FileError& error);
// A file that another program holds: opened without sharing, or locked where
// it was to be read (Windows' sharing and lock violations; a busy file on
// POSIX systems).
bool is_in_use(const FileError& error);
// The system's own description of the failure, as it words it.
std::string describe(const FileError& error);
// The common reasons in French (permission refusée, disque plein…); the
// system's own description for the rest.
std::string describe_fr(const FileError& error);

// One state of a file: its size, when it was last written and which file it
// is. A program that writes the file, or renames another file over its name,
// gives it another stamp. Stamps are compared, never read as dates.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t written = 0;     // the system's own ticks
    std::uint64_t identity = 0;   // the file's number on its volume
    bool operator==(const FileStamp&) const = default;
};

// One regular file open for reading only. Others may go on reading, writing,
// renaming or deleting it meanwhile: nothing is locked. The access time stays
// as it was where the system allows it. Opening never blocks, whatever the
// file is: a pipe, a socket or a device is refused with Kind::NotRegular. A
// folder is refused by Windows; POSIX systems open it, and reading it then
// fails with their reason.
class InputFile {
public:
    static std::expected<InputFile, FileError> open(const std::string& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Up to `size` bytes; fewer only at the end of the file, 0 there.
    std::expected<std::size_t, FileError> read(unsigned char* dst, std::size_t size);
    // Moves the next read to `offset` bytes from the start.
    std::expected<void, FileError> seek(std::uint64_t offset);
    // Up to `size` bytes from `offset` bytes into the file; fewer only at the
    // end of the file, 0 there or past it. Where read() goes on afterwards is
    // left unsaid (Windows moves it, POSIX systems do not): a file is read
    // either in order or by position.
    std::expected<std::size_t, FileError> read_at(std::uint64_t offset, unsigned char* dst,
                                                  std::size_t size);
    // The file's size when it was opened.
    std::uint64_t size() const { return stamp_.size; }
    // The file's state when it was opened.
    const FileStamp& stamp() const { return stamp_; }
    // False for a folder opened on a POSIX system.
    bool regular() const { return regular_; }

private:
    InputFile() = default;
    std::intptr_t handle_ = -1;  // a descriptor, or a Windows HANDLE
    FileStamp stamp_;
    bool regular_ = true;
};

// Memory for a whole file's bytes, given back with free_file_buffer. Large
// ones are laid out so that filling them is cheap. Null when it cannot be had.
unsigned char* allocate_file_buffer(std::size_t size);
void free_file_buffer(unsigned char* bytes) noexcept;

// The names of the entries of `folder` that are regular files once links are
// followed, in the system's order; nothing when the folder cannot be listed.
std::optional<std::vector<std::string>> regular_files_in(const std::string& folder);
// One entry of a folder whose kind could be read: a regular file once links
// are followed, or something else (a folder, a pipe, a device…).
struct FolderEntry {
    std::string name;
    bool regular = false;
    // A folder of its own, not a link to one: neither a symbolic link nor, on
    // Windows, a junction or a mounted volume (a folder that the cloud keeps
    // in step is one of its own).
    bool folder = false;
};
// The entries of `folder` but "." and "..", in the system's order, those
// whose kind cannot be read left out; nothing when it cannot be listed.
std::optional<std::vector<FolderEntry>> entries_in(const std::string& folder);
// Why `folder` cannot be listed (missing, not a folder, no permission);
// nothing when it can.
std::optional<FileError> listing_failure(const std::string& folder);
// The state of the file at `path` now, links followed; nothing when it
// cannot be had (the file is gone, say).
std::optional<FileStamp> stamp_of(const std::string& path);
// Whether anything (a file, a folder, a link) stands at `path`.
bool exists(const std::string& path);
// Whether a regular file stands at `path` once links are followed, even one
// that cannot be opened (forbidden, or held by another program).
bool is_regular_file(const std::string& path);
// The path of `name` inside `folder`.
std::string join_path(const std::string& folder, std::string_view name);
// The parent folder and file name of a path.
std::string folder_of(const std::string& path);
std::string file_name_of(const std::string& path);

// Writes `bytes` as the whole content of `path`: into a new temporary file
// beside the target (through a symbolic link, beside its final target),
// flushed to the disk, then moved over the target in one step. An earlier
// file at `path` stays whole until then and gives the new one its
// permissions; on any failure it is left as it was and the temporary file is
// removed.
std::expected<void, FileError> write_file_replacing(const std::string& path,
                                                    std::string_view bytes);

// Appends bytes to a file being written; false once a write has failed.
using AppendBytes = std::function<bool(std::string_view)>;

// write_file_replacing with the content written as `fill` makes it, so that
// it is never held whole: `fill` is called once with a function that appends
// to the temporary file, and returns false to give up. True once the file
// took the target's place; false when `fill` gave up, and the failure of a
// write otherwise: in both cases the target is left as it was and the
// temporary file removed.
std::expected<bool, FileError> write_file_replacing_with(
    const std::string& path, const std::function<bool(const AppendBytes&)>& fill);

}  // namespace salvane::platform
