// salvane-cli scan: scans a PCPAIE folder and prints the ScanResult as one JSON
// object on stdout; with --progress, every progress report goes to stderr as
// one JSON line at the moment it is sent. A failed scan prints its text alone.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.hpp"
#include "pcpaie.hpp"

namespace salvane::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json progress_json(const ScanProgress& p) {
    Json j;
    j["stage"] = p.stage;
    j["detail"] = p.detail;
    j["done"] = p.done;
    j["total"] = p.total;
    j["percent"] = p.percent;
    return j;
}

Json employee_json(const EmployeeScan& e) {
    Json years = Json::object();
    for (const auto& [year, quarters] : e.years) {
        Json qs = Json::array();
        for (const auto& q : quarters) {
            Json jq;
            jq["salary_cents"] = q.salary_cents;
            jq["months"] = q.months;
            qs.push_back(std::move(jq));
        }
        years[std::to_string(year)] = std::move(qs);
    }
    Json j;
    j["matricule"] = e.matricule;
    j["last_name"] = e.last_name;
    j["first_name"] = e.first_name;
    j["nas"] = e.nas;
    j["birth_date"] = e.birth_date;
    j["hire_date"] = e.hire_date;
    j["exit_date"] = e.exit_date;
    j["function"] = e.function;
    j["years"] = std::move(years);
    j["no_cnas"] = e.no_cnas;
    j["nas_shortened"] = e.nas_shortened;
    j["paies_only"] = e.paies_only;
    return j;
}

// The JSON form of a scan, keys in the record's field order.
Json scan_json(const ScanResult& r) {
    Json j;
    j["pay_records_read"] = r.pay_records_read;
    j["unreadable_periods"] = r.unreadable_periods;
    if (r.company) {
        Json c;
        c["employer_number"] = r.company->employer_number;
        c["company_name"] = r.company->company_name;
        c["address"] = r.company->address;
        c["paying_centre"] = r.company->paying_centre;
        j["company"] = std::move(c);
    } else {
        j["company"] = nullptr;
    }
    Json employees = Json::array();
    for (const auto& e : r.employees) employees.push_back(employee_json(e));
    j["employees"] = std::move(employees);
    j["years"] = r.years;
    j["warnings"] = r.warnings;
    j["alerts"] = r.alerts;
    return j;
}

}  // namespace

int cmd_scan(Args args) {
    bool progress = false;
    std::string folder;
    for (const auto a : args) {
        if (a == "--progress" && !progress) {
            progress = true;
        } else if (!a.starts_with("--") && folder.empty()) {
            folder = a;
        } else {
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
            std::fflush(stderr);
        };
    const auto result = scan_pcpaie_folder(folder, sink);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().c_str());
        return 1;
    }
    const std::string out = dump(scan_json(*result)) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace salvane::cli
