// What `check`, `pack` and `summary` share: their options and the scan of the folder they
// name, with the reference year chosen as the window chooses it after a scan.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "commands.hpp"
#include "pack.hpp"
#include "pcpaie.hpp"

namespace salvane::cli {

struct DeclarationInput {
    ScanResult scan;
    ScanCompany company;     // empty fields when the folder has no employer record
    std::uint32_t year = 0;  // --year, else the most recent scanned year, else 0
    bool include_no_cnas = false;
    std::optional<std::string> out;  // --out FILE, where the command accepts it
};

// Parses `[--year Y] [--include-no-cnas] [--out FILE] FOLDER` (--out only when
// `accepts_out`) and scans FOLDER. On failure the reason is already on stderr
// (`usage` for bad options) and the error is the exit status: 2 usage, 1 scan.
std::expected<DeclarationInput, int> load_declaration(Args args, bool accepts_out,
                                                      const char* usage);

// The pack's input as the export makes it right after a scan: the scanned
// employer texts trimmed, no exclusion, no correction.
PackInput pack_input(const DeclarationInput& in);

}  // namespace salvane::cli
