// The folder scan on a large generated PCPAIE folder (5 000 employees over 10
// years, about 600 000 pay slips with their memo file), beside the floor of
// merely reading every byte of the same folder through a 128 KiB buffer.
// The dBASE reader alone over PAIES shows how much of the scan is decoding.
// Prints the times, then the best run of the scan against the best run of the
// floor (other work on the machine only ever slows a run down) and the slips
// per second of that best scan.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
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

void BM_ReadFolderBytes(benchmark::State& state) {
    std::vector<char> buffer(128 * 1024);
    std::int64_t bytes = 0;
    BestRun run;
    for (auto _ : state) {
        run.start();
        for (const auto& entry : fs::directory_iterator(g_folder)) {
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(
                std::fopen(entry.path().c_str(), "rb"), &std::fclose);
            if (!f) {
                state.SkipWithError("cannot open a table");
                return;
            }
            std::setvbuf(f.get(), nullptr, _IONBF, 0);
            for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f.get())) > 0;)
                bytes += static_cast<std::int64_t>(n);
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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const fs::path dir =
        fs::temp_directory_path() / ("salvane-bench-scan-" + std::to_string(::getpid()));
    g_folder = dir.string();
    std::fprintf(stderr, "Writing the folder (5 000 employees, 10 years) into %s…\n",
                 g_folder.c_str());
    salvane::testing::SampleOptions options;
    options.employees = 5000;
    options.years = 10;
    if (auto written = salvane::testing::write_sample_folder(g_folder, options); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    std::fprintf(stderr, "Folder size: %.1f MB\n",
                 static_cast<double>(folder_size(g_folder)) / 1e6);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_best_floor_ms > 0 && g_best_scan_ms > 0)
        std::printf("best scan / best read floor: %.2f× (%.1f ms vs %.1f ms), %.0f slips/s\n",
                    g_best_scan_ms / g_best_floor_ms, g_best_scan_ms, g_best_floor_ms,
                    static_cast<double>(g_slips) / (g_best_scan_ms / 1000));

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
