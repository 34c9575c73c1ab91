// salvane-cli scan: scans a PCPAIE folder and prints the ScanResult as one JSON
// object on stdout; with --progress, every progress report goes to stderr as
// one JSON line at the moment it is sent. A failed scan prints its text alone.
// The result is written as it is laid out, never held whole as text.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands.hpp"
#include "json_writer.hpp"
#include "pcpaie.hpp"

namespace salvane::cli {

namespace {

using Json = nlohmann::ordered_json;

// One line with no indentation; ensure_ascii off keeps non-ASCII text as UTF-8, and the replace
// handler puts U+FFFD in place of invalid UTF-8 bytes instead of throwing.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// ordered_json keeps keys in the order they are set here, so each progress line reads stage,
// detail, done, total, percent.
Json progress_json(const ScanProgress& p) {
    Json j;
    j["stage"] = p.stage;
    j["detail"] = p.detail;
    j["done"] = p.done;
    j["total"] = p.total;
    j["percent"] = p.percent;
    return j;
}

void write_employee(JsonWriter& w, const EmployeeScan& e) {
    w.begin_object();
    w.member("matricule", e.matricule);
    w.member("last_name", e.last_name);
    w.member("first_name", e.first_name);
    w.member("nas", e.nas);
    w.member("birth_date", e.birth_date);
    w.member("hire_date", e.hire_date);
    w.member("exit_date", e.exit_date);
    w.member("function", e.function);
    w.key("years");
    w.begin_object();
    // Year keys become strings because JSON object keys must be strings; each year maps to an
    // array of quarter objects in their stored order.
    for (const auto& [year, quarters] : e.years) {
        w.key(std::to_string(year));
        w.begin_array();
        for (const auto& q : quarters) {
            w.begin_object();
            w.member("salary_cents", q.salary_cents);
            w.member("months", q.months);
            w.end_object();
        }
        w.end_array();
    }
    w.end_object();
    w.member("no_cnas", e.no_cnas);
    w.member("nas_shortened", e.nas_shortened);
    w.member("paies_only", e.paies_only);
    w.end_object();
}

template <class T>
void write_array(JsonWriter& w, std::string_view name, const std::vector<T>& items) {
    w.key(name);
    w.begin_array();
    for (const T& item : items) {
        // Chosen at compile time, so only the matching writer call is instantiated for each
        // element type.
        if constexpr (std::is_same_v<T, std::string>)
            w.string(item);
        else
            w.number(item);
    }
    w.end_array();
}

// The JSON form of a scan on one line, keys in the record's field order.
void write_scan(JsonWriter& w, const ScanResult& r) {
    w.begin_object();
    w.member("pay_records_read", r.pay_records_read);
    w.member("unreadable_periods", r.unreadable_periods);
    w.key("company");
    // The value is null when the scan holds no company, so a reader of this output must accept
    // both shapes.
    if (r.company) {
        w.begin_object();
        w.member("employer_number", r.company->employer_number);
        w.member("company_name", r.company->company_name);
        w.member("address", r.company->address);
        w.member("paying_centre", r.company->paying_centre);
        w.end_object();
    } else {
        w.null();
    }
    w.key("employees");
    w.begin_array();
    for (const auto& e : r.employees) write_employee(w, e);
    w.end_array();
    write_array(w, "years", r.years);
    write_array(w, "warnings", r.warnings);
    write_array(w, "alerts", r.alerts);
    w.end_object();
    // Ends the single-line object, so the whole result is one newline-terminated line.
    w.raw("\n");
}

}  // namespace

int cmd_scan(Args args) {
    bool progress = false;
    std::string folder;
    for (const auto a : args) {
        // A repeated --progress is refused like any unknown option.
        if (a == "--progress" && !progress) {
            progress = true;
        } else if (!a.starts_with("--") && folder.empty()) {
            folder = a;
        } else {
            // Clearing the folder sends every rejected argument to the usage check below: with
            // "scan a b", a is taken, then b clears it and the command exits 2.
            folder.clear();
            break;
        }
    }
    if (folder.empty()) {
        std::fputs("usage: salvane-cli scan [--progress] FOLDER\n", stderr);
        return 2;
    }
    ProgressSink sink;
    if (progress)
        sink = [](const ScanProgress& p) {
            const std::string line = dump(progress_json(p)) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            // Flushed after each report so a watching process sees it when it is sent, not only at
            // exit.
            std::fflush(stderr);
        };
    const auto result = scan_pcpaie_folder(folder, sink);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().c_str());
        return 1;
    }
    // The sink answers false when fwrite takes fewer bytes than given.
    JsonWriter out([](std::string_view bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    });
    write_scan(out, *result);
    // Exit 1 when the writer or the final flush of stdout reports failure, such as a closed pipe;
    // fflush is skipped once the writer has failed.
    return out.flush() && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace salvane::cli
