// The PCPAIE folder scan: reads DOSSIER, RUBRIQUEX, VALEURS, PERS0 and PAIES
// (with its memo file) into one ScanResult, reporting progress as it goes.
// The folder is only ever read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf.hpp"

namespace salvane {

// One calendar quarter of one employee in one year.
struct QuarterAgg {
    std::int64_t salary_cents = 0;
    std::uint8_t months = 0;
    bool operator==(const QuarterAgg&) const = default;
};

using YearQuarters = std::array<QuarterAgg, 4>;

struct EmployeeScan {
    std::string matricule;
    std::string last_name;
    std::string first_name;
    std::string nas;
    std::string birth_date;
    std::string hire_date;
    std::string exit_date;
    std::string function;
    std::map<std::uint32_t, YearQuarters> years;  // ascending year order
    bool no_cnas = false;
    bool nas_shortened = false;
    bool paies_only = false;
    bool operator==(const EmployeeScan&) const = default;
};

struct ScanCompany {
    std::string employer_number;
    std::string company_name;
    std::string address;
    std::string paying_centre;
    bool operator==(const ScanCompany&) const = default;
};

struct ScanResult {
    std::uint64_t pay_records_read = 0;
    std::uint64_t unreadable_periods = 0;
    std::optional<ScanCompany> company;
    std::vector<EmployeeScan> employees;  // byte-wise ascending matricule
    std::vector<std::uint32_t> years;     // most recent first
    std::vector<std::string> warnings;
    // What makes the figures themselves doubtful, to be read before anything
    // else: a table that holds fewer records than its header announces, slips
    // whose amounts could not be read whole from a damaged memo file.
    std::vector<std::string> alerts;
    bool operator==(const ScanResult&) const = default;
};

struct ScanProgress {
    std::string stage;
    std::string detail;
    std::size_t done = 0;
    std::size_t total = 0;
    std::uint8_t percent = 0;
    bool operator==(const ScanProgress&) const = default;
};

// Receives each progress report; a report it cannot deliver is simply dropped.
using ProgressSink = std::function<void(const ScanProgress&)>;

// Which table (or memo file) a scan could not read and why, beside its error
// text.
struct ScanFailure {
    std::string table;  // the file's name as found in the folder
    DbfFailure why;
};

// Readings of a folder at most: a folder that changes while it is read (the
// payroll program writing it) is read again, until one reading sees it still.
inline constexpr int kScanReadings = 3;

// The folder as one state of its files: every table and memo file is read as
// it was when opened, and when one of them has changed by the end of the
// reading (its size, its last write, or another file under its name), the
// reading is done again, the progress saying so, up to kScanReadings times;
// past that the scan fails and says which file keeps changing.
// `failure`, when given, is filled when the scan stops because a table could
// not be read; it stays as it was for a stop of another kind (no PERS0.DTA).
std::expected<ScanResult, std::string> scan_pcpaie_folder(std::string folder,
                                                          const ProgressSink& progress,
                                                          ScanFailure* failure = nullptr);

// What the window says after "Lecture impossible : " when a table could not
// be read: the table's name and what is wrong with it, in French, and what to
// do when another program holds it. Neither a path nor the system's own
// wording: the same text on every system for the common reasons.
std::string scan_failure_fr(const ScanFailure& failure);

// scan_pcpaie_folder with the failure of a table told by scan_failure_fr, as
// the window and the batch read folders (salvane-cli's scan, check and pack
// keep the reader's own texts, for scripts).
std::expected<ScanResult, std::string> scan_folder_fr(std::string folder,
                                                      const ProgressSink& progress);

// A regular file directly inside `folder` whose name matches `name` after
// Unicode upper-casing; the first in listing order.
std::optional<std::string> find_file(const std::string& folder, std::string_view name);

struct NormalizedNas {
    std::string nas;
    bool shortened = false;
};
NormalizedNas normalize_nas(std::string_view raw);

// AAAAMMJJ becomes AAAA-MM-JJ; anything else comes back trimmed, unchanged.
std::string iso_date(std::string_view raw);

}  // namespace salvane
