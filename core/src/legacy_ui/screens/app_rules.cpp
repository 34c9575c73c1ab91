// The declaration rules as the window reads them: the declared employees, the
// findings and the NAS shown in the table, each a thin call into the core with
// the application's plain state; and the same results as the pages show them,
// kept from one frame to the next beside copies of what they were made from.
// No rule lives here.
#include <algorithm>
#include <tuple>

#include "screens/salvbox_app.hpp"
#include "screens/screens.hpp"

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

// ---- kept results ----------------------------------------------------------------

std::shared_ptr<const DeclaredView> SalvboxApp::shown_declared() {
    const std::optional<DeclaredInputs>& kept = declared_.inputs;
    if (!kept || kept->scan != scan.version() || kept->year != year ||
        kept->include_no_cnas != include_no_cnas || kept->excluded != excluded ||
        kept->fixes != fixes) {
        auto view = std::make_shared<DeclaredView>();
        view->employees = declared_effs();
        view->payroll_mass = payroll_mass(view->employees);
        if (scan) view->mass_gap = pack::mass_gap(*scan, year, pack_input());
        declared_.value = std::move(view);
        declared_.inputs = DeclaredInputs{scan.version(), year, include_no_cnas, excluded, fixes};
    }
    return declared_.value;
}

std::shared_ptr<const FindingsView> SalvboxApp::shown_findings() {
    std::shared_ptr<const DeclaredView> declared = shown_declared();
    const std::optional<EmployeeFindingsInputs>& kept_employees = employee_findings_.inputs;
    if (!kept_employees || kept_employees->declared != declared || kept_employees->year != year) {
        auto employees = std::make_shared<EmployeeFindings>();
        employees->found = check_employees(year, declared->employees);
        for (const Issue& issue : employees->found.errors) {
            if (issue.row) employees->error_rows.insert(*issue.row);
        }
        employee_findings_.value = std::move(employees);
        employee_findings_.inputs = EmployeeFindingsInputs{std::move(declared), year};
    }
    // The employer's fields change as they are typed; the findings shown
    // change only when the employer's findings do, so that a key typed there
    // neither copies the employees' findings nor has their lists measured again.
    std::shared_ptr<const EmployeeFindings> employees = employee_findings_.value;
    std::shared_ptr<const std::vector<std::string>> labels = kept_row_labels();
    Findings employer =
        check_employer_fields(EmployerFields{employer_number, company_name, paying_centre});
    const std::optional<FindingsInputs>& kept = findings_.inputs;
    if (!kept || kept->employees != employees || kept->labels != labels ||
        kept->employer != employer) {
        auto view = std::make_shared<FindingsView>();
        for (auto [to, first, then] : {
                 std::tuple{&view->found.errors, &employer.errors, &employees->found.errors},
                 std::tuple{&view->found.warnings, &employer.warnings, &employees->found.warnings},
             }) {
            to->reserve(first->size() + then->size());
            to->insert(to->end(), first->begin(), first->end());
            to->insert(to->end(), then->begin(), then->end());
        }
        view->error_rows = employees->error_rows;
        view->labels = labels;
        findings_.value = std::move(view);
        findings_.inputs = FindingsInputs{std::move(employees), std::move(labels), std::move(employer)};
    }
    return findings_.value;
}

std::shared_ptr<const std::vector<std::string>> SalvboxApp::kept_row_labels() {
    if (labels_.inputs != scan.version()) {
        labels_.value =
            std::make_shared<const std::vector<std::string>>(salvane::row_labels(scan.get()));
        labels_.inputs = scan.version();
    }
    return labels_.value;
}

bool SalvboxApp::any_no_cnas() {
    if (no_cnas_scan_ != scan.version()) {
        no_cnas_ = scan && std::any_of(scan->employees.begin(), scan->employees.end(),
                                       [](const EmployeeScan& e) { return e.no_cnas; });
        no_cnas_scan_ = scan.version();
    }
    return no_cnas_;
}

}  // namespace salvane
