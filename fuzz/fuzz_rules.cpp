// Fuzz target: the declaration rules and the signed pack on a scan result and
// user choices read from the input (rules_input.hpp), with no file involved:
// the declared employees, the payroll mass, every check, the employees the
// pack writes and the pack itself, plus the NAS and date helpers on the texts.
#include <cstdint>
#include <string_view>

#include "rules_checks.hpp"
#include "rules_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvane;
    using namespace salvane::fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const RulesCase c = read_rules_case(bytes);
    check_declaration_and_pack(c.scan, c.year, c.input);
    // The same choices without a year (the birth-year rule off) and without a scan.
    check_declaration_and_pack(c.scan, 0, c.input);
    SALVANE_FUZZ_CHECK(declared_effs(DeclarationState{}).empty());

    for (const EmployeeScan& e : c.scan.employees) {
        for (const std::string* date : {&e.birth_date, &e.hire_date, &e.exit_date})
            check_date_reading(*date);
        const NormalizedNas n = normalize_nas(e.nas);
        SALVANE_FUZZ_CHECK(n.nas == digits(n.nas));
        SALVANE_FUZZ_CHECK(!n.shortened || n.nas.size() == 12);
        (void)iso_date(e.birth_date);
    }
    return 0;
}
