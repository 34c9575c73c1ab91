// Reading speed of the dBASE reader: a 1 000 000-record pay-slip table with its
// memo file (three or four amount lines per slip), read record by record with
// the memo texts, beside the floor of merely reading the same files' bytes
// through a 128 KiB buffer: a new record each time (read_record), then one
// record read into again and again (read_record_into). The counter x_floor is
// the best table time over the best floor time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf.hpp"
#include "dbf_writer.hpp"

namespace {

namespace fs = std::filesystem;

// Every check of a read table compares against this count; with employee = i % 2000, the 1 000 000
// slips are 500 for each of 2000 employees.
constexpr int kRecords = 1'000'000;
constexpr std::size_t kBufferSize = 128 * 1024;

// The table and its memo, written once into a temporary folder removed at exit.
class PaySlips {
public:
    // The function-local static writes the files on the first call, which each benchmark makes
    // before its timed loop, so the writing is never timed; it is destroyed at exit, which removes
    // the folder.
    static PaySlips& get() {
        static PaySlips slips;
        return slips;
    }
    const std::string& table() const { return table_; }
    const std::string& memo() const { return memo_; }
    std::size_t total_bytes() const { return fs::file_size(table_) + fs::file_size(memo_); }
    // Set only by BM_ReadFloor; BM_ReadTable reports x_floor only while it is above zero, so the
    // ratio needs the floor benchmark to have run first.
    double best_floor_seconds = 0;

    ~PaySlips() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

private:
    PaySlips() {
        std::string pattern = (fs::temp_directory_path() / "bench_dbf_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, so the pattern then holds the folder's
        // real name; without a folder nothing can be measured, hence the abort.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        table_ = dir_ + "/PAIES.DTA";
        memo_ = dir_ + "/PAIES.DBT";
        auto writer = salvane::testing::DbfWriter::create(
            table_, {{"MOIS", 'C', 8}, {"MATRICULE", 'C', 10}, {"N_SECU_SLE", 'C', 20},
                     {"NOM", 'C', 30}, {"PRENOM", 'C', 30}, {"SECT1", 'C', 6}, {"MONTANTS", 'M', 10}});
        if (!writer) std::abort();
        const char* const names[] = {"BENALI", "HADJ SAÏD", "OUARET", "BOUMEDIENE", "LAMRI"};
        const char* const first_names[] = {"Karim", "Hélène", "Mohamed Amine", "Nadia", "Yacine"};
        std::vector<std::string> values(7);
        for (int i = 0; i < kRecords; ++i) {
            const int employee = i % 2000;
            // The month is zero-padded to two digits: i = 13 gives i % 12 = 1, so "202402"; i = 9
            // gives 9, not below 9, so "202410".
            values[0] = "2024" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1);
            values[1] = std::to_string(100000 + employee);
            values[2] = std::to_string(850415000000LL + employee * 37LL);
            values[3] = salvane::testing::to_cp1252(names[employee % 5]);
            values[4] = salvane::testing::to_cp1252(first_names[employee % 5]);
            values[5] = "S" + std::to_string(employee % 40);
            // For employee 13, base = 30091, so the memo reads R001 30091.00, R010 3009.50, R500
            // 33100.50; odd records add an R610 line, giving three or four amount lines.
            const int base = 30000 + employee * 7;
            values[6] = "R001 " + std::to_string(base) + ".00\r\nR010 " + std::to_string(base / 10) +
                        ".50\r\nR500 " + std::to_string(base + base / 10) + ".50\r\n";
            if (i % 2) values[6] += "R610 -" + std::to_string(base / 11) + ".25\r\n";
            writer->add(values);
        }
        if (!writer->finish()) std::abort();
    }

    std::string dir_;
    std::string table_;
    std::string memo_;
};

std::size_t read_through_buffer(const std::string& path, unsigned char* buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    std::size_t total = 0;
    unsigned char check = 0;
    for (;;) {
        // Reusing one caller-owned buffer keeps allocation out of the floor, so only the bytes'
        // reading is timed.
        const ssize_t n = ::read(fd, buffer, kBufferSize);
        // Ends at end of file and also on a read error, returning what was counted so far.
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
        // n is above zero here, so buffer[n - 1] is inside what was read; folding it into check
        // keeps the compiler from dropping the reads.
        check ^= buffer[n - 1];
    }
    ::close(fd);
    benchmark::DoNotOptimize(check);
    return total;
}

void BM_ReadFloor(benchmark::State& state) {
    PaySlips& slips = PaySlips::get();
    const auto buffer = std::make_unique<unsigned char[]>(kBufferSize);
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t bytes = read_through_buffer(slips.table(), buffer.get());
        bytes += read_through_buffer(slips.memo(), buffer.get());
        benchmark::DoNotOptimize(bytes);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    slips.best_floor_seconds = best;
    // Each iteration reads both files whole, so the bytes are the iterations times the two files'
    // combined size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * slips.total_bytes()));
}

// Reads the whole table with `read`, which returns the next record (null at
// the end); the arguments select read_record or read_record_into.
template <bool kInto>
void BM_ReadTable(benchmark::State& state) {
    PaySlips& slips = PaySlips::get();
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Opening sits inside the timed region, so each best time includes opening the table and
        // its memo.
        auto reader = salvane::DbfReader::open(slips.table());
        if (!reader || !reader->has_memo()) {
            state.SkipWithError("cannot open the table");
            return;
        }
        std::size_t records = 0;
        std::size_t memo_bytes = 0;
        salvane::DbfRecord reused;
        for (;;) {
            const salvane::DbfRecord* record = nullptr;
            // fresh owns the record read_record returns for this pass only; record points either
            // into it or into reused, and is null at the end.
            std::optional<salvane::DbfRecord> fresh;
            if constexpr (kInto) {
                auto read = reader->read_record_into(reused);
                if (!read) {
                    state.SkipWithError(read.error().c_str());
                    return;
                }
                if (*read) record = &reused;
            } else {
                auto read = reader->read_record();
                if (!read) {
                    state.SkipWithError(read.error().c_str());
                    return;
                }
                fresh = std::move(*read);
                if (fresh) record = &*fresh;
            }
            if (record == nullptr) break;
            ++records;
            // The memo field MONTANTS is the last field declared, so back() reaches its value;
            // only a resolved text adds to the count.
            const salvane::DbfValue& memo = record->back().second;
            if (const auto* text = std::get_if<salvane::DbfText>(&memo)) memo_bytes += text->text.size();
        }
        // A short count means the reading stopped early; zero memo bytes means no memo text came
        // through.
        if (records != static_cast<std::size_t>(kRecords) || memo_bytes == 0) {
            state.SkipWithError("wrong record count or no memo text");
            return;
        }
        benchmark::DoNotOptimize(memo_bytes);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * slips.total_bytes()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords);
    // Best table time over best floor time: a 2.4 s table read against a 0.3 s floor gives 8.
    if (slips.best_floor_seconds > 0) state.counters["x_floor"] = best / slips.best_floor_seconds;
}

// Benchmarks run in registration order, so the floor is measured before either table reading uses
// its figure.
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadTable<false>)->Name("BM_ReadTable")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadTable<true>)
    ->Name("BM_ReadTableInto")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
