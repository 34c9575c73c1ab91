// The file system on Windows: UTF-16 long paths, tables opened for reading
// while the payroll program keeps them open (every sharing mode granted, no
// lock taken), folders listed with FindFirstFileExW, and replacement through
// a temporary file, FlushFileBuffers and MoveFileExW.
//
// Sections: reasons · reading · folders and paths · writing.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "files.hpp"
#include "wide_win.hpp"

namespace salvane::platform {

// ---- reasons ----------------------------------------------------------------------

bool is_not_found(const FileError& error) {
    // Only system errors count; a missing folder on the way is reported as not found like a
    // missing file.
    return error.kind == FileError::Kind::System &&
           (error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND);
}

bool is_in_use(const FileError& error) {
    // Sharing and lock violations mean another program holds the file.
    return error.kind == FileError::Kind::System &&
           (error.code == ERROR_SHARING_VIOLATION || error.code == ERROR_LOCK_VIOLATION);
}

std::string describe(const FileError& error) {
    if (error.kind == FileError::Kind::NotRegular) return "Not a regular file";
    wchar_t* text = nullptr;
    // FormatMessageW allocates the text with LocalAlloc and returns its length in wide characters,
    // so the buffer is freed with LocalFree below.
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string described;
    if (size != 0 && text != nullptr) described = narrow(std::wstring_view(text, size));
    if (text != nullptr) LocalFree(text);
    // Trailing spaces, periods and line breaks are trimmed from the end of the system text.
    while (!described.empty() &&
           (described.back() == '\n' || described.back() == '\r' || described.back() == ' ' ||
            described.back() == '.'))
        described.pop_back();
    // A code the system has no text for gives a number: code 1234 reads "Windows error 1234".
    if (described.empty()) described = "Windows error " + std::to_string(error.code);
    return described;
}

std::string describe_fr(const FileError& error) {
    if (error.kind == FileError::Kind::NotRegular) return "ce n'est pas un fichier ordinaire";
    // Windows codes map onto the French messages, with codes for invalid names and existing files
    // added; any other code uses describe's system text.
    switch (error.code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD: return "permission refus\u00E9e";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_NOT_ENOUGH_QUOTA: return "disque plein";
        case ERROR_WRITE_PROTECT: return "syst\u00E8me de fichiers en lecture seule";
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW: return "nom trop long";
        case ERROR_FILE_NOT_FOUND: return "fichier ou dossier introuvable";
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE: return "dossier introuvable";
        case ERROR_INVALID_NAME: return "nom de fichier non valide";
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_IO_DEVICE: return "erreur d'entr\u00E9e-sortie";
        case ERROR_DIRECTORY: return "c'est un dossier";
        case ERROR_TOO_MANY_OPEN_FILES: return "trop de fichiers ouverts";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return "m\u00E9moire insuffisante";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return "le fichier est utilis\u00E9 par un autre programme";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return "le fichier existe d\u00E9j\u00E0";
        default: return describe(error);
    }
}

namespace {

// GetLastError must be read right after the failing call.
FileError last_error() { return FileError{FileError::Kind::System, static_cast<long>(GetLastError())}; }

// handle_ holds the HANDLE as an integer; -1 equals INVALID_HANDLE_VALUE and marks no handle.
HANDLE handle_of(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

FileStamp stamp_from(const BY_HANDLE_FILE_INFORMATION& info) {
    FileStamp stamp;
    stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // written is in FILETIME units of 100 ns since 1601, not nanoseconds since 1970.
    stamp.written = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
    // File index XOR volume serial shifted 32 bits: the same file on the same volume gives the
    // same identity.
    stamp.identity = ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) ^
                     (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 32);
    return stamp;
}

}  // namespace

// ---- reading ----------------------------------------------------------------------

std::expected<InputFile, FileError> InputFile::open(const std::string& path) {
    // A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS, and a pipe
    // never sits in a folder listing: the kind is checked on the handle anyway.
    const HANDLE h = CreateFileW(long_path(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    InputFile file;
    // The handle is stored before the checks so each early return closes it through the
    // destructor.
    file.handle_ = reinterpret_cast<std::intptr_t>(h);
    BY_HANDLE_FILE_INFORMATION info{};
    // A pipe, console or other non-disk handle, a folder, or a failed GetFileInformationByHandle
    // is reported as NotRegular rather than with a system code.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::unexpected(FileError{FileError::Kind::NotRegular, 0});
    file.stamp_ = stamp_from(info);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), stamp_(other.stamp_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        // -1 means nothing to close.
        if (handle_ != -1) CloseHandle(handle_of(handle_));
        handle_ = std::exchange(other.handle_, -1);
        stamp_ = other.stamp_;
    }
    return *this;
}

InputFile::~InputFile() {
    if (handle_ != -1) CloseHandle(handle_of(handle_));
}

std::expected<std::size_t, FileError> InputFile::read(unsigned char* dst, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // ReadFile takes a DWORD count, so reads go in chunks of at most 2^30 bytes: a 3 GiB
        // request takes three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(handle_of(handle_), dst + done, chunk, &n, nullptr)) {
            // ERROR_HANDLE_EOF ends the read with what was gathered; n == 0 is the other
            // end-of-file signal.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::expected<void, FileError> InputFile::seek(std::uint64_t offset) {
    // Offsets above LONGLONG's range would turn negative, so they are refused before
    // SetFilePointerEx.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
        return std::unexpected(FileError{FileError::Kind::System, ERROR_NEGATIVE_SEEK});
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_of(handle_), distance, nullptr, FILE_BEGIN))
        return std::unexpected(last_error());
    return {};
}

std::expected<std::size_t, FileError> InputFile::read_at(std::uint64_t offset, unsigned char* dst,
                                                         std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        // Each chunk's start goes into OVERLAPPED as low and high 32 bits: 0x1'0000'0010 gives
        // Offset 0x10 and OffsetHigh 1.
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD n = 0;
        if (!ReadFile(handle_of(handle_), dst + done, chunk, &n, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

unsigned char* allocate_file_buffer(std::size_t size) {
    // A plain malloc; a zero size asks for one byte.
    return static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
}

void free_file_buffer(unsigned char* bytes) noexcept { std::free(bytes); }

// ---- folders and paths --------------------------------------------------------------

std::optional<std::vector<FolderEntry>> entries_in(const std::string& folder) {
    std::wstring pattern = long_path(folder);
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    // The folder plus "\\*" matches every name in it: "C:\\a" gives "C:\\a\\*".
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // ERROR_FILE_NOT_FOUND means no name matched, so an empty list comes back instead of
        // nullopt.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>{};
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD attributes = entry.dwFileAttributes;
        // Regular means neither folder nor device, so a file carrying a reparse point counts as
        // regular.
        const bool regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
        // A symbolic link or a junction names another place (its reparse tag
        // says so, in dwReserved0); a folder that the cloud keeps in step
        // carries a reparse point too, and is a folder of its own.
        const bool elsewhere = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                               IsReparseTagNameSurrogate(entry.dwReserved0);
        // A folder is own_folder unless its reparse tag names another place.
        const bool own_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !elsewhere;
        entries.push_back({narrow(entry.cFileName), regular, own_folder});
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return entries;
}

std::optional<std::vector<std::string>> regular_files_in(const std::string& folder) {
    auto entries = entries_in(folder);
    if (!entries) return std::nullopt;
    std::vector<std::string> names;
    for (FolderEntry& entry : *entries)
        if (entry.regular) names.push_back(std::move(entry.name));
    return names;
}

std::optional<FileStamp> stamp_of(const std::string& path) {
    // Opened for its attributes alone, sharing everything: a file that
    // another program holds without sharing still gives its state.
    const HANDLE h = CreateFileW(long_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Every failure gives nullopt with no reason.
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    // The handle is closed before ok is checked, so it is released on both paths.
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return stamp_from(info);
}

std::optional<FileError> listing_failure(const std::string& folder) {
    std::wstring pattern = long_path(folder);
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        // No matching name means an empty folder, which lists fine.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;  // empty
        return last_error();
    }
    FindClose(find);
    return std::nullopt;
}

namespace {

// Both backslash and forward slash count as separators.
bool is_separator(char c) { return c == '\\' || c == '/'; }

std::size_t last_separator(const std::string& path) { return path.find_last_of("\\/"); }

}  // namespace

bool exists(const std::string& path) {
    // Any failure of GetFileAttributesW, not only absence, reads as not existing.
    return GetFileAttributesW(long_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_regular_file(const std::string& path) {
    // Attributes are read without opening the file: a file held without
    // sharing still shows.
    const DWORD attributes = GetFileAttributesW(long_path(path).c_str());
    // Anything not a folder or a device counts, including a file held without sharing.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::string join_path(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string path = folder;
    // No separator follows a drive's colon, so "C:" and "x" give "C:x".
    if (!is_separator(path.back()) && path.back() != ':') path += '\\';
    path += name;
    return path;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = last_separator(path);
    if (slash == std::string::npos) return ".";
    // A root keeps its separator: "\\x" gives "\\" and "C:\\x" gives "C:\\"; "C:x" has none and
    // gives ".".
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
    const std::size_t slash = last_separator(path);
    // Text after the last separator of either kind.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- writing ----------------------------------------------------------------------

namespace {

// The file a symbolic link ends at (`path` itself when it is none, or when it
// does not exist yet).
std::wstring final_target(const std::string& path) {
    std::wstring wide = long_path(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A name that does not exist yet, or carries no reparse point, is used as is.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return wide;
    // Access 0 with backup semantics opens files and folders alike, only to ask for the final
    // path; if the open fails the unresolved path is kept.
    const HANDLE h = CreateFileW(wide.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return wide;
    std::wstring final(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    // An error, or a result that does not fit the buffer, keeps the unresolved path.
    if (n == 0 || n >= final.size()) return wide;
    final.resize(n);
    return final;
}

class TempFile {
public:
    ~TempFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }

    std::expected<void, FileError> create(const std::wstring& target) {
        static std::atomic<unsigned> counter{0};
        const std::size_t slash = target.find_last_of(L'\\');
        // The folder is cut at the target's last backslash, so the temporary file sits beside the
        // target and MoveFileExW stays on one volume.
        const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash);
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Names combine the process id and a counter shared by all threads, such as
            // ".salvane-4120-7.tmp"; CREATE_NEW fails rather than reuse an existing name.
            const std::wstring candidate = folder + L"\\.salvane-" +
                                           std::to_wstring(GetCurrentProcessId()) + L"-" +
                                           std::to_wstring(counter.fetch_add(1)) + L".tmp";
            // Share mode 0: no other program can open the temporary file while it is written.
            handle_ = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE) {
                path_ = candidate;
                return {};
            }
            // Only a name clash is retried, up to 100 times; any other failure ends at once.
            if (GetLastError() != ERROR_FILE_EXISTS) return std::unexpected(last_error());
        }
        return std::unexpected(FileError{FileError::Kind::System, ERROR_FILE_EXISTS});
    }

    std::expected<void, FileError> append(std::string_view bytes) {
        while (!bytes.empty()) {
            // WriteFile takes a DWORD count, so writes go in chunks of at most 2^30 bytes.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD n = 0;
            if (!WriteFile(handle_, bytes.data(), chunk, &n, nullptr))
                return std::unexpected(last_error());
            bytes.remove_prefix(n);
        }
        return {};
    }

    std::expected<void, FileError> close() {
        // Flushed before closing so the data is on disk before the move shows it under the
        // target's name.
        if (!FlushFileBuffers(handle_)) return std::unexpected(last_error());
        // handle_ becomes invalid before CloseHandle so the destructor cannot close it again.
        const HANDLE h = std::exchange(handle_, INVALID_HANDLE_VALUE);
        if (!CloseHandle(h)) return std::unexpected(last_error());
        return {};
    }

    std::expected<void, FileError> commit(const std::wstring& target) {
        // MOVEFILE_REPLACE_EXISTING lets the move overwrite the target; MOVEFILE_WRITE_THROUGH
        // returns only once the move is on disk.
        if (!MoveFileExW(path_.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return std::unexpected(last_error());
        // Clearing the path keeps the destructor from deleting the file now at the target's name.
        path_.clear();
        return {};
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::wstring path_;
};

}  // namespace

std::expected<bool, FileError> write_file_replacing_with(
    const std::string& path, const std::function<bool(const AppendBytes&)>& fill) {
    const std::wstring target = final_target(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    // Only a folder is refused up front; no owner or attributes of an existing target are carried
    // over.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::unexpected(FileError{FileError::Kind::System, ERROR_DIRECTORY});
    TempFile temp;
    if (auto made = temp.create(target); !made) return std::unexpected(made.error());
    std::optional<FileError> failed;
    // After the first failed append, later calls write nothing and return false, with the reason
    // kept in failed.
    const AppendBytes append = [&](std::string_view bytes) {
        if (!failed) {
            if (auto appended = temp.append(bytes); !appended) failed = appended.error();
        }
        return !failed;
    };
    const bool filled = fill(append);
    // A write failure wins over fill's own answer; a plain false returns false, and the destructor
    // deletes the temporary file with the target untouched.
    if (failed) return std::unexpected(*failed);
    if (!filled) return false;
    if (auto closed = temp.close(); !closed) return std::unexpected(closed.error());
    if (auto committed = temp.commit(target); !committed) return std::unexpected(committed.error());
    return true;
}

std::expected<void, FileError> write_file_replacing(const std::string& path,
                                                    std::string_view bytes) {
    const auto written = write_file_replacing_with(
        path, [bytes](const AppendBytes& append) { return append(bytes); });
    if (!written) return std::unexpected(written.error());
    return {};
}

}  // namespace salvane::platform
