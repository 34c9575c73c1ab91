// The folder scan on a large generated PCPAIE folder (5 000 employees over 10
// years, about 600 000 pay slips, each with memo blocks of its own), beside the
// floor of merely reading every byte of the same folder through a 128 KiB
// buffer. The dBASE reader alone over PAIES shows how much of the scan is
// decoding. Prints the times, then the best run of the scan against the best
// run of the floor (other work on the machine only ever slows a run down), the
// slips per second of that best scan, and the peak memory of one scan and of
// one floor reading beside the folder's size. bench/README.md says what each
// stage costs.
//
//   bench_scan [--folder=DIR] [benchmark options]
//
// --folder reads an existing folder instead of writing one (to compare two
// builds on the same bytes).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dbf.hpp"
#include "pcpaie.hpp"
#include "sample_folder.hpp"

namespace {

namespace fs = std::filesystem;

std::string g_folder;
double g_best_floor_ms = 0;
double g_best_scan_ms = 0;
std::uint64_t g_slips = 0;

// The shortest of the timed runs, in milliseconds.
class BestRun {
public:
    void start() { start_ = std::chrono::steady_clock::now(); }
    void stop() {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
                .count();
        best_ = best_ == 0 ? ms : std::min(best_, ms);
    }
    double best() const { return best_; }

private:
    std::chrono::steady_clock::time_point start_;
    double best_ = 0;
};

// Every byte of the folder's files through one 128 KiB buffer; false when a
// file cannot be opened.
bool read_folder_bytes(std::int64_t& bytes) {
    std::vector<char> buffer(128 * 1024);
    for (const auto& entry : fs::directory_iterator(g_folder)) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(entry.path().c_str(), "rb"),
                                                          &std::fclose);
        if (!f) return false;
        std::setvbuf(f.get(), nullptr, _IONBF, 0);
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f.get())) > 0;)
            bytes += static_cast<std::int64_t>(n);
    }
    return true;
}

void BM_ReadFolderBytes(benchmark::State& state) {
    std::int64_t bytes = 0;
    BestRun run;
    for (auto _ : state) {
        run.start();
        if (!read_folder_bytes(bytes)) {
            state.SkipWithError("cannot open a table");
            return;
        }
        benchmark::DoNotOptimize(bytes);
        run.stop();
    }
    state.SetBytesProcessed(bytes);
    g_best_floor_ms = run.best();
}

// The dBASE reader alone over PAIES.DTA and its memo file: the share of the
// scan spent decoding records.
void BM_ReadPaiesRecords(benchmark::State& state) {
    std::uint64_t records = 0;
    for (auto _ : state) {
        auto reader = salvane::DbfReader::open(g_folder + "/PAIES.DTA");
        if (!reader) {
            state.SkipWithError(reader.error().c_str());
            return;
        }
        for (;;) {
            auto record = reader->read_record();
            if (!record || !*record) break;
            ++records;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(records));
}

void BM_ScanFolder(benchmark::State& state) {
    std::uint64_t slips = 0;
    BestRun run;
    for (auto _ : state) {
        run.start();
        auto result = salvane::scan_pcpaie_folder(g_folder, {});
        run.stop();
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
        slips += result->pay_records_read;
        g_slips = result->pay_records_read;
        benchmark::DoNotOptimize(result->employees.data());
    }
    g_best_scan_ms = run.best();
    state.counters["slips_per_s"] =
        benchmark::Counter(static_cast<double>(slips), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(slips));
}

BENCHMARK(BM_ReadFolderBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReadPaiesRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

std::uintmax_t folder_size(const std::string& dir) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(dir)) total += entry.file_size();
    return total;
}

// ---- the folder's shape -----------------------------------------------------------

// How many live slips PAIES holds, how many of them point into the memo file,
// and how many distinct blocks they point to: the realistic folder gives every
// slip blocks of its own, so that the scan reads the whole memo file.
struct MemoShape {
    std::uint64_t slips = 0;
    std::uint64_t pointers = 0;
    std::uint64_t distinct_blocks = 0;
};

std::optional<MemoShape> memo_shape(const std::string& table_path) {
    std::ifstream in(table_path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 32) return std::nullopt;
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                        static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const std::size_t header = u16(8);
    const std::size_t record = u16(10);
    if (header < 33 || record == 0 || header > bytes.size()) return std::nullopt;
    std::size_t offset = 1, memo_offset = 0, memo_length = 0;
    for (std::size_t d = 32; d + 32 <= header - 1; d += 32) {
        const auto length = static_cast<unsigned char>(bytes[d + 16]);
        if (std::string_view(bytes.data() + d, 8) == std::string_view("MONTANTS", 8)) {
            memo_offset = offset;
            memo_length = length;
        }
        offset += length;
    }
    if (memo_length == 0) return std::nullopt;
    MemoShape shape;
    std::set<std::uint64_t> blocks;
    for (std::size_t at = header; at + record <= bytes.size(); at += record) {
        if (bytes[at] == '*') continue;
        ++shape.slips;
        std::uint64_t block = 0;
        for (std::size_t k = 0; k < memo_length; ++k) {
            const char c = bytes[at + memo_offset + k];
            if (c >= '0' && c <= '9') block = block * 10 + static_cast<unsigned>(c - '0');
        }
        if (block == 0) continue;
        ++shape.pointers;
        blocks.insert(block);
    }
    shape.distinct_blocks = blocks.size();
    return shape;
}

// ---- peak memory --------------------------------------------------------------------

// A field of /proc/self/status in bytes, 0 when it cannot be read.
std::uint64_t status_bytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// The resident memory that one run of `stage` adds at its peak, measured in a
// child process so that nothing done before counts: the child gives back the
// free memory it inherited (else the stage would reuse it unseen), sets its
// high-water mark back to what it holds, runs the stage, and reports the mark
// less what it held at the start. Nothing when the system cannot tell.
std::optional<std::uint64_t> peak_memory_of(const std::function<bool()>& stage) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(fds[0]);
        ::malloc_trim(0);
        std::uint64_t added = 0;
        bool reset = false;
        if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            reset = std::fputs("5", clear) >= 0;
            reset = std::fclose(clear) == 0 && reset;
        }
        const std::uint64_t before = status_bytes("VmRSS");
        if (reset && before != 0 && stage()) {
            const std::uint64_t peak = status_bytes("VmHWM");
            added = peak > before ? peak - before : 0;
        } else {
            added = ~std::uint64_t{0};
        }
        [[maybe_unused]] const ssize_t written = ::write(fds[1], &added, sizeof added);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::uint64_t added = ~std::uint64_t{0};
    const bool got = ::read(fds[0], &added, sizeof added) == static_cast<ssize_t>(sizeof added);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got || added == ~std::uint64_t{0}) return std::nullopt;
    return added;
}

// The largest of three measurements (each run allocates alike; the largest is
// the one to plan for).
std::optional<std::uint64_t> peak_memory(const std::function<bool()>& stage) {
    std::optional<std::uint64_t> largest;
    for (int i = 0; i < 3; ++i) {
        const auto peak = peak_memory_of(stage);
        if (!peak) return std::nullopt;
        largest = std::max(largest.value_or(0), *peak);
    }
    return largest;
}

std::string megabytes(std::optional<std::uint64_t> bytes) {
    if (!bytes) return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(*bytes) / 1e6);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with("--folder=")) continue;
        given = std::string(arg.substr(9));
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
        --i;
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const fs::path dir =
        given.empty() ? fs::temp_directory_path() / ("salvane-bench-scan-" + std::to_string(::getpid()))
                      : fs::path(given);
    g_folder = dir.string();
    if (given.empty()) {
        std::fprintf(stderr, "Writing the folder (5 000 employees, 10 years) into %s…\n",
                     g_folder.c_str());
        salvane::testing::SampleOptions options;
        options.employees = 5000;
        options.years = 10;
        if (auto written = salvane::testing::write_sample_folder(g_folder, options); !written) {
            std::fprintf(stderr, "%s\n", written.error().c_str());
            return 1;
        }
    }
    const std::uintmax_t size = folder_size(g_folder);
    std::fprintf(stderr, "Folder size: %.1f MB\n", static_cast<double>(size) / 1e6);
    if (const auto shape = memo_shape(g_folder + "/PAIES.DTA"))
        std::fprintf(stderr, "PAIES: %llu slips, %llu memo pointers, %llu distinct memo blocks\n",
                     static_cast<unsigned long long>(shape->slips),
                     static_cast<unsigned long long>(shape->pointers),
                     static_cast<unsigned long long>(shape->distinct_blocks));

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_best_floor_ms > 0 && g_best_scan_ms > 0)
        std::printf("best scan / best read floor: %.2f× (%.1f ms vs %.1f ms), %.0f slips/s\n",
                    g_best_scan_ms / g_best_floor_ms, g_best_scan_ms, g_best_floor_ms,
                    static_cast<double>(g_slips) / (g_best_scan_ms / 1000));

    const auto scan_peak = peak_memory([] {
        const auto result = salvane::scan_pcpaie_folder(g_folder, {});
        return result.has_value();
    });
    const auto floor_peak = peak_memory([] {
        std::int64_t bytes = 0;
        return read_folder_bytes(bytes);
    });
    std::printf("peak memory: scan %s, read floor %s, folder %s", megabytes(scan_peak).c_str(),
                megabytes(floor_peak).c_str(), megabytes(size).c_str());
    if (scan_peak && size > 0)
        std::printf(" (scan peak / folder size: %.2f)", static_cast<double>(*scan_peak) / static_cast<double>(size));
    std::printf("\n");

    if (given.empty()) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    return 0;
}
