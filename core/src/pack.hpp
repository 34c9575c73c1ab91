// The signed pack: the JSON file the user imports on the declaration platform,
// with the SHA-256 of its canonical compact body under "signature".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "pcpaie.hpp"

namespace salvane {

// The user's corrections of one employee; a present field replaces the scanned
// value, even when empty.
struct EmpFix {
    std::optional<std::string> nas;
    std::optional<std::string> last_name;
    std::optional<std::string> first_name;
    std::optional<std::string> birth_date;
    std::optional<std::string> hire_date;
    std::optional<std::string> exit_date;
    std::optional<std::string> function;
    bool operator==(const EmpFix&) const = default;
};

using Fixes = std::map<std::string, EmpFix, std::less<>>;
using Exclusions = std::set<std::string, std::less<>>;

struct PackInput {
    Exclusions excluded;
    Fixes fixes;
    std::optional<std::string> employer_number;
    std::optional<std::string> company_name;
    std::optional<std::string> address;
    std::optional<std::string> paying_centre;
    bool include_no_cnas = false;
};

struct PackOutput {
    std::string file_name;
    std::string json;
    std::size_t employee_count = 0;
    std::size_t missing_nas_count = 0;
};

namespace pack {
std::expected<PackOutput, std::string> build_signed_pack(const ScanResult& scan,
                                                          std::uint32_t year,
                                                          const PackInput& input);
}  // namespace pack

}  // namespace salvane
