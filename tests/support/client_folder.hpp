// A client's PCPAIE folder as the batch tests need one: an employer (none
// when its number is empty), employee 001 paid in the first quarter of 2024
// (and of every year from `first_year`) and found faultless by the checks,
// and, with `error`, 002 paid too, with no birth date.
#pragma once

#include <expected>
#include <string>

namespace salvane::testing {

struct Client {
    std::string employer = "1234567890";
    bool error = false;
    bool pay = true;
    std::string company = "Sarl Etoile";
    unsigned first_year = 2024;
};

// Writes the client's tables into `dir` (created when missing).
std::expected<void, std::string> write_client(const std::string& dir, const Client& client);

}  // namespace salvane::testing
