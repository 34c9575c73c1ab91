// The printed summary of a signed pack: a PDF in French, A4 landscape, that
// the employer keeps beside the pack. The employer as the pack writes it, the
// declared employees in its order with their quarters and year totals, the
// totals per quarter and for the year, how the payroll mass differs from them
// and the quarters why, the employees of the year's payroll it leaves out and
// why, and on every page the pack's file name, its signature, when the summary
// was made and the page's number.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "pack.hpp"
#include "summary_pdf.hpp"

namespace salvane {

using pdf::DateTime;

// "recapitulatif-{year}-{matriculeEmployeur or "brouillon"}.pdf"
std::string summary_file_name(const PackDocument& document);

// The summary of `document`, whose file is named `pack_file_name`, made at
// `made` (local time): the PDF's bytes, or why they could not be made.
std::expected<std::string, std::string> build_summary_pdf(const PackDocument& document,
                                                          std::string_view pack_file_name,
                                                          const DateTime& made);
// The same bytes handed to `out` as they are written, each page compressed
// as soon as it is drawn: for summaries of thousands of pages.
std::expected<void, std::string> write_summary_pdf(const PackDocument& document,
                                                   std::string_view pack_file_name,
                                                   const DateTime& made, const ByteSink& out);

// The local date and time now.
DateTime local_now();

// ---- the texts of the summary, exposed for their tests ----

// A count with no-break spaces between the thousands: "29 997".
std::string french_number(std::uint64_t n);

// Centimes as French dinars: "1 234 567,89" with no-break spaces between the
// thousands, "-1,50" below zero.
std::string french_amount(std::int64_t cents);

// A date of the pack as printed: JJ/MM/AAAA when the checks read it as a
// calendar date (in any of the forms they accept); a text they find
// unreadable, impossible or without day and month exactly as the pack holds
// it, followed by a space and kDateMark, which the page's footer explains; an
// empty text as it is.
inline constexpr const char* kDateMark = "\u26A0";
std::string french_date(std::string_view text);

// How the summary's pages are laid out: the declared employees' rows of each
// page, and the pages of the left-out list.
struct SummaryLayout {
    std::size_t pages = 0;
    std::size_t first_page_rows = 0;  // employee rows on the first page, at most
    std::size_t page_rows = 0;        // on each later page, at most
};
SummaryLayout summary_layout(const PackDocument& document);

}  // namespace salvane
