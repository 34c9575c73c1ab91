// The memo file of a dBASE table, read through two windows of positional
// reads: the main one moves ahead with the records' blocks while the next one
// is read on a thread of its own, a small one serves a block out of their
// order, and a text longer than what a window holds makes that window grow
// until the text ends.
//
// Sections: the read-ahead thread · opening · texts · reading.
#include "dbf_memo.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <expected>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "text.hpp"

namespace salvane {

// ---- the read-ahead thread ---------------------------------------------------

// Reads one range of the file at a time on a thread of its own. The caller
// starts a read, works, then finishes it, which waits for its bytes. The
// request and the result pass under one mutex, with one condition for both
// ways (the semaphores of this standard library can miss a wake-up).
class MemoFile::ReadAhead {
public:
    explicit ReadAhead(platform::InputFile& file) : file_(file), thread_([this] { run(); }) {}

    // A read under way is finished first: its bytes go into memory still there.
    ~ReadAhead() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    bool pending() const { return pending_; }

    // Starts reading `size` bytes at `offset` into `dst`, which stays untouched
    // by the caller until finish(); no read may be under way.
    void start(std::uint64_t offset, unsigned char* dst, std::size_t size) {
        {
            const std::lock_guard lock(mutex_);
            offset_ = offset;
            dst_ = dst;
            size_ = size;
            requested_ = true;
        }
        pending_ = true;
        changed_.notify_all();
    }

    // Waits for the read started last, and gives what read_at gave.
    std::expected<std::size_t, platform::FileError> finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return done_; });
        done_ = false;
        pending_ = false;
        return result_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return requested_ || stopping_; });
            if (!requested_) return;  // stopping, nothing under way
            requested_ = false;
            const std::uint64_t offset = offset_;
            unsigned char* const dst = dst_;
            const std::size_t size = size_;
            lock.unlock();
            auto result = file_.read_at(offset, dst, size);
            lock.lock();
            result_ = std::move(result);
            done_ = true;
            changed_.notify_all();
        }
    }

    platform::InputFile& file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Under the mutex: the request, the result, and whether each is there.
    std::uint64_t offset_ = 0;
    unsigned char* dst_ = nullptr;
    std::size_t size_ = 0;
    bool requested_ = false;
    bool done_ = false;
    bool stopping_ = false;
    std::expected<std::size_t, platform::FileError> result_ = 0;
    bool pending_ = false;  // the caller's own
    std::thread thread_;    // last: it starts once the rest is there
};

namespace {

// A read out of order costs about as much as reading this many bytes in order
// (the system call, and the window that starts over). Once such reads have
// cost as much as the whole file, the file is held whole.
constexpr std::uint64_t kOutOfOrderCost = 64 * 1024;

constexpr unsigned char kEndOfText = 0x1A;

// The memo file beside the table: the stem followed by .DBT, else .dbt.
std::vector<std::string> memo_candidates(const std::string& table_path) {
    const std::string name = platform::file_name_of(table_path);
    const std::size_t name_start = table_path.size() - name.size();
    const std::size_t dot = name.rfind('.');
    const std::size_t stem_size = dot == std::string::npos || dot == 0 ? name.size() : dot;
    const std::string base = table_path.substr(0, name_start + stem_size);
    return {base + ".DBT", base + ".dbt"};
}

// Failing both, the first regular file of the table's folder whose name,
// upper-cased, is the first candidate's: what a system that ignores letter
// case opens (`paies.dta` beside `PAIES.DBT`), by the rule the tables
// themselves are found with.
std::optional<std::string> memo_in_any_case(const std::string& table_path) {
    const std::string folder = platform::folder_of(table_path);
    const std::string wanted = upper_utf8(platform::file_name_of(memo_candidates(table_path)[0]));
    const auto names = platform::regular_files_in(folder);
    if (!names) return std::nullopt;
    for (const std::string& entry : *names)
        if (upper_utf8(entry) == wanted) return platform::join_path(folder, entry);
    return std::nullopt;
}

}  // namespace

void MemoFile::FreeBytes::operator()(unsigned char* bytes) const noexcept {
    platform::free_file_buffer(bytes);
}

// ---- opening -------------------------------------------------------------------

MemoFile::MemoFile(platform::InputFile file, std::string path)
    : file_(std::move(file)), path_(std::move(path)), size_(file_.size()) {}

MemoFile::~MemoFile() = default;

std::unique_ptr<MemoFile> MemoFile::open(const std::string& table_path, MemoFailure* failure,
                                         MemoAbsence* absence) {
    std::vector<std::string> candidates = memo_candidates(table_path);
    const auto not_regular = [absence](const std::string& path) {
        if (absence != nullptr) *absence = MemoAbsence{path, true};
        return nullptr;
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string& candidate = candidates[i];
        auto file = platform::InputFile::open(candidate);
        if (!file) {
            if (platform::is_not_found(file.error())) {
                if (i + 1 == candidates.size())
                    if (auto other = memo_in_any_case(table_path)) candidates.push_back(std::move(*other));
                continue;
            }
            // A folder or a device by that name is no memo file; a file that
            // is there but refused (in use, forbidden) is one that cannot be read.
            if (platform::is_regular_file(candidate)) {
                if (failure != nullptr) *failure = MemoFailure{candidate, true, file.error()};
                return nullptr;
            }
            return not_regular(candidate);
        }
        if (!file->regular()) return not_regular(candidate);
        std::unique_ptr<MemoFile> memo(new MemoFile(std::move(*file), candidate));
        // Records mostly start at the first blocks: they are read now, and a
        // file that cannot be read is no memo.
        if (!memo->extend(memo->main_, kWindowSize)) {
            if (failure != nullptr && memo->read_failure_)
                *failure = MemoFailure{candidate, false, *memo->read_failure_};
            return nullptr;
        }
        // A file of a few windows is read in turn; a larger one has the next
        // window read meanwhile, where a thread can be had.
        if (memo->size_ > 2 * kWindowSize) {
            try {
                memo->read_ahead_ = std::make_unique<ReadAhead>(memo->file_);
            } catch (const std::system_error&) {
            }
            memo->start_read_ahead();
        }
        return memo;
    }
    if (absence != nullptr) *absence = MemoAbsence{candidates.front(), false};
    return nullptr;
}

// ---- texts ----------------------------------------------------------------------

std::optional<std::string_view> MemoFile::text_anywhere(std::uint64_t offset) {
    if (offset >= size_ || size_ - offset < 2) return std::nullopt;
    if (main_.holds(offset)) return text_in(main_, offset, kWindowSize);
    if (side_.holds(offset)) return text_in(side_, offset, kOutOfOrderRead);
    // Ahead of the main window by less than its size: the records go on in order.
    if (offset >= main_.end() && offset - main_.end() < kWindowSize) {
        if (!take_read_ahead(offset)) {
            refill(main_, offset, kWindowSize);
            start_read_ahead();
        }
        return text_in(main_, offset, kWindowSize);
    }
    // Just past the side window: they go on in order from there.
    if (side_.filled != 0 && offset >= side_.end() && offset - side_.end() < kOutOfOrderRead) {
        std::swap(main_, side_);
        refill(main_, offset, kWindowSize);
        start_read_ahead();
        return text_in(main_, offset, kWindowSize);
    }
    if (++out_of_order_reads_ * kOutOfOrderCost >= size_) {
        out_of_order_reads_ = 0;
        hold_whole_file();
        if (main_.holds(offset)) return text_in(main_, offset, kWindowSize);
    }
    return text_in(side_, offset, kOutOfOrderRead);
}

std::optional<std::string_view> MemoFile::text_in(Window& window, std::uint64_t offset,
                                                  std::size_t first_read) {
    if (!window.holds(offset)) refill(window, offset, first_read);
    // No marker lies before `searched` (an offset in the file).
    std::uint64_t searched = offset + 2;
    for (;;) {
        if (offset + 2 > size_) return std::nullopt;  // the file turned out shorter
        // The text's bytes end at `limit` at the latest; the byte there is
        // looked at too, since a marker there ends a text of kMaxText bytes.
        const std::uint64_t limit = offset + 2 + kMaxText;
        const std::uint64_t end = std::min({window.end(), size_, limit + 1});
        const auto* bytes = window.bytes.get();
        const auto first = static_cast<std::size_t>(offset + 2 - window.begin);
        if (searched < end) {
            const auto from = static_cast<std::size_t>(searched - window.begin);
            const auto to = static_cast<std::size_t>(end - window.begin);
            const void* marker = std::memchr(bytes + from, kEndOfText, to - from);
            if (marker != nullptr)
                return std::string_view(reinterpret_cast<const char*>(bytes) + first,
                                        static_cast<const unsigned char*>(marker) - (bytes + first));
            searched = end;
        }
        if (end == limit + 1) {  // no marker within the bound: cut there
            ++texts_cut_;
            return std::string_view(reinterpret_cast<const char*>(bytes) + first, kMaxText);
        }
        if (end == size_)
            return std::string_view(reinterpret_cast<const char*>(bytes) + first,
                                    static_cast<std::size_t>(end - window.begin) - first);
        // The text goes on past the window: in the next one, read ahead, when
        // it starts there; else kept from its block on, and read on into the
        // room left, or as much again as the window holds.
        if (&window == &main_ && take_read_ahead(offset)) continue;
        if (window.begin < offset) {
            const auto dropped = static_cast<std::size_t>(offset - window.begin);
            std::memmove(window.bytes.get(), window.bytes.get() + dropped, window.filled - dropped);
            window.filled -= dropped;
            window.begin = offset;
        }
        const std::size_t room = window.capacity - window.filled;
        extend(window, room != 0 ? room : std::max(window.filled, kOutOfOrderRead));
    }
}

// ---- reading ---------------------------------------------------------------------

void MemoFile::refill(Window& window, std::uint64_t offset, std::size_t wanted) {
    window.begin = offset;
    window.filled = 0;
    extend(window, wanted);
}

bool MemoFile::extend(Window& window, std::size_t wanted) {
    const std::uint64_t from = window.end();
    if (from >= size_) return true;
    wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size_ - from));
    if (window.capacity - window.filled < wanted) {
        const std::size_t capacity = std::max(window.capacity * 2, window.filled + wanted);
        std::unique_ptr<unsigned char[], FreeBytes> bytes(platform::allocate_file_buffer(capacity));
        if (!bytes) {
            size_ = from;  // what cannot be held is read as if the file ended here
            return false;
        }
        if (window.filled != 0) std::memcpy(bytes.get(), window.bytes.get(), window.filled);
        window.bytes = std::move(bytes);
        window.capacity = capacity;
    }
    const auto n = file_.read_at(from, window.bytes.get() + window.filled, wanted);
    if (!n) {
        size_ = from;  // nothing past here can be read
        if (!read_failure_) read_failure_ = n.error();
        return false;
    }
    window.filled += *n;
    if (*n < wanted) size_ = window.end();  // the file was cut short meanwhile
    return true;
}

void MemoFile::start_read_ahead() {
    if (!read_ahead_) return;
    if (read_ahead_->pending()) read_ahead_->finish();  // a window no longer wanted
    if (main_.end() >= size_) return;
    const std::uint64_t begin =
        main_.end() - std::min<std::uint64_t>(kReadAheadOverlap, main_.filled);
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, size_ - begin));
    if (ahead_.capacity < wanted) {
        ahead_.bytes.reset(platform::allocate_file_buffer(kWindowSize));
        ahead_.capacity = ahead_.bytes ? kWindowSize : 0;
        if (!ahead_.bytes) return;
    }
    ahead_.begin = begin;
    ahead_.filled = 0;
    ahead_wanted_ = wanted;
    read_ahead_->start(begin, ahead_.bytes.get(), wanted);
}

bool MemoFile::take_read_ahead(std::uint64_t offset) {
    if (!read_ahead_ || !read_ahead_->pending() || offset < ahead_.begin ||
        offset - ahead_.begin >= ahead_wanted_)
        return false;
    const auto n = read_ahead_->finish();
    if (!n) return false;  // the main window's own reads meet the failure
    ahead_.filled = *n;
    if (*n < ahead_wanted_) size_ = std::min(size_, ahead_.end());  // the file was cut short
    if (!ahead_.holds(offset)) return false;
    std::swap(main_, ahead_);
    start_read_ahead();
    return true;
}

void MemoFile::hold_whole_file() {
    if (size_ > std::numeric_limits<std::size_t>::max()) return;
    if (read_ahead_ && read_ahead_->pending()) read_ahead_->finish();
    Window whole;
    whole.bytes.reset(platform::allocate_file_buffer(static_cast<std::size_t>(size_)));
    if (!whole.bytes) return;  // the windows go on as they were
    whole.capacity = static_cast<std::size_t>(size_);
    if (!extend(whole, whole.capacity)) return;
    main_ = std::move(whole);
}

}  // namespace salvane
