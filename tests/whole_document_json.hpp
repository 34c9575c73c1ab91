// The whole-document serialization that `salvane-cli scan` and the pack used
// before they wrote their JSON as they went: the document built whole as
// nlohmann's value, then dumped. Kept for the tests as the reference that the
// streamed bytes must equal, byte for byte, and where they first differ.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "pack.hpp"
#include "pcpaie.hpp"

namespace salvane::whole {

using Json = nlohmann::ordered_json;

// Where two long texts first differ, with some bytes around on each side;
// empty when they are the same.
inline std::string first_difference(const std::string& got, const std::string& expected) {
    if (got == expected) return "";
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    const std::size_t from = at < 60 ? 0 : at - 60;
    return "at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " vs " +
           std::to_string(expected.size()) + ":\n  got      " + got.substr(from, 120) +
           "\n  expected " + expected.substr(from, 120);
}

inline std::string dump(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// `salvane-cli scan`'s document, keys in the record's field order.
inline Json scan_json(const ScanResult& r) {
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
    for (const EmployeeScan& e : r.employees) {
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
        Json je;
        je["matricule"] = e.matricule;
        je["last_name"] = e.last_name;
        je["first_name"] = e.first_name;
        je["nas"] = e.nas;
        je["birth_date"] = e.birth_date;
        je["hire_date"] = e.hire_date;
        je["exit_date"] = e.exit_date;
        je["function"] = e.function;
        je["years"] = std::move(years);
        je["no_cnas"] = e.no_cnas;
        je["nas_shortened"] = e.nas_shortened;
        je["paies_only"] = e.paies_only;
        employees.push_back(std::move(je));
    }
    j["employees"] = std::move(employees);
    j["years"] = r.years;
    j["warnings"] = r.warnings;
    j["alerts"] = r.alerts;
    return j;
}

// The pack's file: the compact body signed, then the file indented by two
// spaces with the signature last.
inline std::string pack_file(const ScanResult& scan, std::uint32_t year, const PackInput& input) {
    const PackCompany c = pack::pack_company(scan, input);
    Json company = Json::object();
    company["matriculeEmployeur"] = c.employer_number;
    company["raisonSociale"] = c.company_name;
    company["adresse"] = c.address;
    company["centrePayeur"] = c.paying_centre;
    company["typeDeclaration"] = "N";
    Json list = Json::array();
    for (const PackEmployee& e : pack::pack_employees(scan, year, input)) {
        Json quarters = Json::object();
        for (std::size_t q = 0; q < 4; ++q) {
            if (!e.quarters[q]) continue;
            Json quarter = Json::object();
            quarter["jours"] = std::to_string(e.quarters[q]->months);
            quarter["salaire"] = pack::salary_text(e.quarters[q]->salary_cents);
            quarters[std::to_string(q + 1)] = std::move(quarter);
        }
        Json j = Json::object();
        j["nas"] = e.nas;
        j["nom"] = e.last_name;
        j["prenom"] = e.first_name;
        j["dateNaissance"] = e.birth_date;
        j["dateEntree"] = e.hire_date;
        j["dateSortie"] = e.exit_date;
        j["unite"] = "M";
        j["fonction"] = e.function;
        j["quarters"] = std::move(quarters);
        list.push_back(std::move(j));
    }
    Json doc = Json::object();
    doc["format"] = "salvane-pack";
    doc["version"] = 1;
    doc["annee"] = year;
    doc["company"] = std::move(company);
    doc["employees"] = std::move(list);
    doc["signature"] = pack::sha256_hex(dump(doc, -1));
    return dump(doc, 2);
}

}  // namespace salvane::whole
