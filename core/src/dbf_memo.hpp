// The memo file of a dBASE table (.DBT), read as the records ask for their
// texts rather than held whole: a window of large positional reads that follows
// the records' mostly increasing block order (the next window read meanwhile
// on a thread of its own), a small second window for a block out of that
// order, and the whole file at once only when such blocks are the rule.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace salvane {

// Why a memo file that is there could not be read.
struct MemoFailure {
    std::string path;
    bool opening = false;  // it could not be opened; else its bytes could not be read
    platform::FileError error;
};

// Why a table's memo file could not be had at all: there is none beside the
// table, or what stands under its name is not a regular file.
struct MemoAbsence {
    std::string path;  // the name it was looked for under, or the entry found
    bool not_regular = false;
};

class MemoFile {
public:
    // Bytes read at once while the records go on in order.
    static constexpr std::size_t kWindowSize = std::size_t{1} << 20;
    // Bytes read at once for a block out of that order.
    static constexpr std::size_t kOutOfOrderRead = 4096;
    // The window read ahead starts this many bytes before the end of the
    // current one, so that a text across that end lies whole in the next.
    static constexpr std::size_t kReadAheadOverlap = 8 * 1024;
    // The longest text read: far above any payroll memo (a few hundred
    // bytes), and what keeps memory flat when a pointer leads into a region
    // with no end marker (the zeros of a damaged or sparse file).
    static constexpr std::size_t kMaxText = std::size_t{1} << 20;

    // The memo file beside the table at `table_path`: the table's stem followed
    // by .DBT, else .dbt. Nothing when neither is there, or when the first one
    // found is not a regular file (a folder, say). Nothing as well when it is
    // there but cannot be opened or its start cannot be read, and then
    // `failure`, when given, says which file and why; when there is none, or
    // it is not a regular file, `absence` says so.
    static std::unique_ptr<MemoFile> open(const std::string& table_path,
                                          MemoFailure* failure = nullptr,
                                          MemoAbsence* absence = nullptr);

    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;
    ~MemoFile();

    // The text of the memo whose block starts `offset` bytes into the file:
    // its bytes from offset + 2 up to the first 0x1A byte after them, or to the
    // end of the file, and no more than kMaxText of them (texts_cut() counts
    // those cut there). Nothing when fewer than 2 bytes lie at and after
    // `offset`. The view lasts until the next call.
    std::optional<std::string_view> text_at(std::uint64_t offset) {
        // The usual text lies whole in the main window, its marker too.
        if (main_.holds(offset)) {
            const std::uint64_t end = std::min({main_.end(), size_, offset + 2 + kMaxText});
            if (offset + 2 <= end) {
                const auto* first = main_.bytes.get() + (offset + 2 - main_.begin);
                const auto* last = main_.bytes.get() + (end - main_.begin);
                if (const void* marker = std::memchr(first, 0x1A, static_cast<std::size_t>(last - first)))
                    return std::string_view(reinterpret_cast<const char*>(first),
                                            static_cast<const unsigned char*>(marker) - first);
            }
        }
        return text_anywhere(offset);
    }

    // The file's size when it was opened; less once a read finds it shorter
    // (another program cut it meanwhile), or fails, from there on.
    std::uint64_t size() const { return size_; }
    // The file's size when it was opened, whatever came after.
    std::uint64_t opened_size() const { return file_.size(); }
    // The file's state when it was opened.
    const platform::FileStamp& stamp() const { return file_.stamp(); }
    // Texts cut at kMaxText so far.
    std::uint64_t texts_cut() const { return texts_cut_; }
    // The first read that failed, if one did: the texts past it read as if
    // the file ended there.
    const std::optional<platform::FileError>& read_failure() const { return read_failure_; }
    const std::string& path() const { return path_; }

private:
    struct FreeBytes {
        void operator()(unsigned char* bytes) const noexcept;
    };
    // Bytes of the file from `begin` on, `filled` of them, in room for `capacity`.
    struct Window {
        std::unique_ptr<unsigned char[], FreeBytes> bytes;
        std::size_t capacity = 0;
        std::uint64_t begin = 0;
        std::size_t filled = 0;

        std::uint64_t end() const { return begin + filled; }
        bool holds(std::uint64_t offset) const { return offset >= begin && offset - begin < filled; }
    };

    class ReadAhead;

    MemoFile(platform::InputFile file, std::string path);

    // text_at for any text: in either window, moving them, or with the whole file.
    std::optional<std::string_view> text_anywhere(std::uint64_t offset);

    // The text at `offset` out of `window`, which is first moved there (reading
    // at least `first_read` bytes) unless it holds that offset already.
    std::optional<std::string_view> text_in(Window& window, std::uint64_t offset,
                                            std::size_t first_read);
    // Moves `window` to `offset` and reads `wanted` bytes there.
    void refill(Window& window, std::uint64_t offset, std::size_t wanted);
    // Reads up to `wanted` more bytes after those `window` holds, making room
    // for them; false when the file cannot be read (or the room cannot be had).
    bool extend(Window& window, std::size_t wanted);
    // Starts reading the window after the main one, on the read-ahead thread.
    void start_read_ahead();
    // Makes the window read ahead the main one once its bytes are in; false
    // when it was not going to hold `offset`, or does not.
    bool take_read_ahead(std::uint64_t offset);
    // The whole file in the main window.
    void hold_whole_file();

    platform::InputFile file_;
    std::string path_;
    std::uint64_t size_ = 0;
    std::optional<platform::FileError> read_failure_;
    Window main_;   // follows the records in order
    Window side_;   // a block out of that order
    Window ahead_;  // the window after the main one, while it is read
    std::size_t ahead_wanted_ = 0;
    std::uint64_t out_of_order_reads_ = 0;
    std::uint64_t texts_cut_ = 0;
    // Last, so that its thread ends before the windows and the file go.
    std::unique_ptr<ReadAhead> read_ahead_;
};

}  // namespace salvane
