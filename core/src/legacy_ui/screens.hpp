// What the preview and export screens share: the employee table, the boxed
// lists of findings with the row actions they report, the row labels, the
// amount format, and the pack file's extension and safe writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "palette.hpp"
#include "salvbox_app.hpp"

namespace salvane {

// ---- amounts -------------------------------------------------------------------

// Centimes as dinars with two decimals, no grouping: -5 gives "-0.05".
std::string da(std::int64_t cents);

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

// A boxed list of findings. A click on a message asks `Focus`, a click on
// "✎ Modifier" asks `Edit`; only findings with a row ask anything.
void issue_list(std::string_view title, const std::vector<Issue>& issues, Color accent,
                Color background,
                const std::function<std::optional<std::string_view>(const Issue&)>& label_of,
                std::optional<std::string_view> hint,
                const std::function<void(RowAction)>& on_action);

// ---- employee table ------------------------------------------------------------

// The toolbar, header and rows of the employee table, drawn into the frame
// the preview gives it.
void employee_table(SalvboxApp& app, const RowSet& error_rows, const std::vector<std::size_t>& rows,
                    std::size_t row_cap);

// ---- pack file -----------------------------------------------------------------

// The path with the extension "salvbox": kept when it already ends in
// ".salvbox" after a non-empty stem, otherwise replaced or added.
std::string with_salvbox_extension(const std::string& path);

// The address of the declaration web platform (a build setting).
std::string_view platform_address();

}  // namespace salvane
