// What the preview and export screens share: the employee table, the boxed
// lists of findings with the row actions they report, the row labels, the
// amount format, and the pack file's extension and safe writing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/palette.hpp"
#include "screens/salvbox_app.hpp"

namespace salvane {

// ---- amounts -------------------------------------------------------------------

// Centimes as dinars with two decimals, no grouping: -5 gives "-0.05".
std::string da(std::int64_t cents);

// A toolkit-sized button (inner spacing 14 × 8) showing a year in monospace:
// true when clicked (or pressed from the keyboard). `chosen` fills it.
bool year_button(std::uint32_t y, bool chosen);
ImVec2 year_button_size(std::uint32_t y);

// ---- findings ------------------------------------------------------------------

// What a finding's row asks for: find the employee in the table, or edit him.
struct RowAction {
    enum class Kind { Focus, Edit };
    Kind kind = Kind::Focus;
    std::size_t row = 0;
    bool operator==(const RowAction&) const = default;
};

// One label per scanned employee: "{last_name} {first_name} · {matricule}"
// (scanned names, trimmed), or the matricule alone when the names are empty.
std::vector<std::string> row_labels(const std::optional<ScanResult>& scan);

// The label of a finding's employee, when it has a row within `labels`.
std::optional<std::string_view> label_for(const std::vector<std::string>& labels,
                                          const Issue& issue);

// What issue_list keeps from one frame to the next for one list of findings
// and its labels, so that a frame lays out only the rows it shows: the rows
// measured once, grouped in runs of one height, and the row with the widest
// label. Measured again when the list or the fonts change.
struct IssueListMemo {
    const Issue* issues = nullptr;  // the list measured, and its length
    std::size_t count = 0;
    std::array<const void*, 2> fonts{};   // the faces measured with, their sizes,
    std::array<float, 4> sizes{};         // the drawing scale and the item spacing,
    std::uint64_t bake = 0;               // and the atlas's bake (atlas_bakes)
    std::vector<std::size_t> run_starts;  // first row of each run
    std::size_t widest = 0;
};

// A button under a list's rows, as the one that shows the findings left
// out of it: its label, and what a click does.
struct ListFooter {
    std::string label;
    std::function<void()> on_click;
};

// A boxed list of findings. A click on a message asks `Focus`, a click on
// "✎ Modifier" asks `Edit`; only findings with a row ask anything. `memo`
// belongs to this list of findings and the labels `label_of` gives. `scan`
// is the version of the scan the findings come from: a list drawn for
// another scan than in its last frame starts at its top. A `footer` is a
// button under the rows.
void issue_list(std::string_view title, std::span<const Issue> issues, Color accent,
                Color background,
                const std::function<std::optional<std::string_view>(const Issue&)>& label_of,
                std::optional<std::string_view> hint,
                const std::function<void(RowAction)>& on_action, IssueListMemo& memo,
                std::uint64_t scan, const std::optional<ListFooter>& footer = std::nullopt);

// The declared employees' findings and the rows their errors name, kept
// while only the employer's fields change.
struct EmployeeFindings {
    Findings found;
    RowSet error_rows;
};

// The findings of the state as the preview and export pages show them.
struct FindingsView {
    Findings found;
    RowSet error_rows;                                       // the rows named by an error
    std::shared_ptr<const std::vector<std::string>> labels;  // row_labels of the scan
    // what the boxed lists of the errors and of the first warnings keep
    mutable IssueListMemo errors_memo;
    mutable IssueListMemo warnings_memo;
};

// ---- employee table ------------------------------------------------------------

// What the table's search looks in, per employee of the scan in its order:
// "{last_name} {first_name}", "{first_name} {last_name}", each name alone and
// the matricule, all lower-cased (the scanned NAS is searched as it is).
struct SearchKeys {
    struct Employee {
        std::string last_first;
        std::string first_last;
        std::string last;
        std::string first;
        std::string matricule;
    };
    std::vector<Employee> employees;
};
SearchKeys search_keys(const ScanResult& scan);

// The toolbar, header and rows of the employee table, drawn into the frame
// the preview gives it.
void employee_table(SalvboxApp& app, const RowSet& error_rows, const std::vector<std::size_t>& rows,
                    std::size_t row_cap);

// ---- pack and summary files ----------------------------------------------------

// The path with the extension `extension` (without its dot): kept when it
// already ends in it after a non-empty stem (case counts), otherwise
// replaced or added.
std::string with_extension(const std::string& path, std::string_view extension);
// with_extension(path, "salvbox")
std::string with_salvbox_extension(const std::string& path);

// The address of the declaration web platform (a build setting).
std::string_view platform_address();

}  // namespace salvane
