// What `check`, `pack` and `summary` share: their options and the scan of the folder they
// name, with the reference year chosen as the window chooses it after a scan.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "pack.hpp"
#include "pcpaie.hpp"
#include "validate.hpp"

namespace salvane::cli {

struct DeclarationInput {
    ScanResult scan;
    ScanCompany company;     // empty fields when the folder has no employer record
    std::uint32_t year = 0;  // --year, else the most recent scanned year, else 0
    bool include_no_cnas = false;
    std::optional<std::string> out;  // --out FILE, where the command accepts it
    bool allow_errors = false;       // --allow-errors, where the command accepts it
};

// What the command line accepts beside the year, NO_CNAS and the folder.
struct DeclarationOptions {
    bool out = false;           // --out FILE
    bool allow_errors = false;  // --allow-errors
};

// Parses `[--year Y] [--include-no-cnas] [--out FILE] [--allow-errors] FOLDER`
// (the last two as `options` allows) and scans FOLDER. On failure the reason
// is already on stderr (`usage` for bad options) and the error is the exit
// status: 2 usage, 1 scan.
std::expected<DeclarationInput, int> load_declaration(Args args, DeclarationOptions options,
                                                      const char* usage);

// The declared employees and the findings of the checks, as the preview page
// computes them right after a scan (the scanned employer texts untrimmed, no
// exclusions, no corrections).
struct Checked {
    std::vector<Effective> declared;
    Findings findings;
};
Checked check_input(const DeclarationInput& in);

// The window saves no pack while the checks report errors, and neither do
// `pack` and `summary` without --allow-errors: true when they must stop, the
// errors then on stderr.
bool refuse_errors(const DeclarationInput& in);

// What makes the scanned figures doubtful (a table shorter than its header
// says, a damaged memo file), on stderr before the command writes anything.
void print_alerts(const DeclarationInput& in);

// The pack's input as the export makes it right after a scan: the scanned
// employer texts trimmed, no exclusion, no correction.
PackInput pack_input(const DeclarationInput& in);

}  // namespace salvane::cli
