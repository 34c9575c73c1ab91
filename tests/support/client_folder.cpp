// The batch tests' client folder (client_folder.hpp).
#include "client_folder.hpp"

#include <filesystem>
#include <vector>

#include "dbf_writer.hpp"
#include "utf8_path.hpp"

namespace salvane::testing {

std::expected<void, std::string> write_client(const std::string& dir, const Client& c) {
    const std::filesystem::path root = path_from_utf8(dir);
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) return std::unexpected(ec.message());
    // Each table's path is built under `root` and turned back into UTF-8, the form write_table
    // takes.
    const auto at = [&](const char* name) { return utf8_of(root / name); };
    if (!c.employer.empty()) {
        auto written = write_table(at("DOSSIER.DTA"),
                                   {{"DOSS_NOM", 'C', 30},
                                    {"DOSS_RUE", 'C', 30},
                                    {"DOSS_VIL", 'C', 20},
                                    {"DOSS_NSECU", 'C', 20},
                                    {"DOSS_SEC1", 'C', 10}},
                                   {{{c.company, "12 rue X", "ORAN", c.employer, "31001"}}});
        if (!written) return written;
    }
    // Dates go into the 'D' fields as eight digits, year then month then day.
    std::vector<TableRow> staff{{{"001", "850123456738", "Benali", "Karim", "19850415", "20100101"}}};
    // Employee 002 has the same NAS as 001 and a blank birth date.
    if (c.error) staff.push_back({{"002", "850123456738", "Haddad", "Nadia", "", "20100101"}});
    auto written = write_table(at("PERS0.DTA"),
                               {{"MATRICULE", 'C', 10},
                                {"N_SECU_SLE", 'C', 20},
                                {"NOM", 'C', 20},
                                {"PRENOM", 'C', 20},
                                {"NAISS_DATE", 'D', 8},
                                {"DTE_ENTREE", 'D', 8}},
                               staff);
    // A failed PERS0 returns its error here. With `pay` off, the folder ends without PAIES.DTA.
    if (!written || !c.pay) return written;
    std::vector<TableRow> slips;
    // Each year from first_year to 2024 gets three months. With first_year 2022 that is 9 slips
    // for 001, and 18 with `error`. A first_year above 2024 writes an empty PAIES table.
    for (unsigned year = c.first_year; year <= 2024; ++year) {
        for (const char* month : {"01", "02", "03"}) {
            // The period is the month followed by the year, as in "012024".
            const std::string period = month + std::to_string(year);
            // MONTANTS is a memo field, so its text goes to the memo file and the record keeps
            // only the block number.
            slips.push_back({{period, "001", "R500 60000.00\r\n"}});
            if (c.error) slips.push_back({{period, "002", "R500 60000.00\r\n"}});
        }
    }
    return write_table(at("PAIES.DTA"),
                       {{"MOIS", 'C', 10}, {"MATRICULE", 'C', 10}, {"MONTANTS", 'M', 10}}, slips);
}

}  // namespace salvane::testing
