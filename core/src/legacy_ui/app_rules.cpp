// The declaration rules as the window reads them: the declared employees, the
// findings and the NAS shown in the table, each a thin call into the core with
// the application's plain state. No rule lives here.
#include "salvbox_app.hpp"

namespace salvane {

std::vector<Effective> SalvboxApp::declared_effs() const {
    return salvane::declared_effs(
        DeclarationState{scan ? &*scan : nullptr, year, &excluded, &fixes, include_no_cnas});
}

Findings SalvboxApp::issues() const {
    return check_declaration(EmployerFields{employer_number, company_name, paying_centre}, year,
                             declared_effs());
}

std::string SalvboxApp::nas_of(std::string_view matricule, std::string_view scanned_nas) const {
    return salvane::nas_of(fixes, matricule, scanned_nas);
}

}  // namespace salvane
