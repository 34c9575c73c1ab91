// The printed summary of a pack. The pages are planned first (every row has
// one height, so each page's rows are known before anything is drawn and
// every footer can say « Page i / n »), then drawn: on the first page the
// title and the employer, on the others a running header; the table of the
// declared employees with its header row on every page; the totals; when the
// payroll mass differs from them, by how much and the quarters why; the
// employees left out; the footer.
//
// Sections: texts · geometry · plan · drawing · the document.
#include "summary.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <vector>

#include "display_text.hpp"
#include "validate.hpp"

namespace salvane {

using pdf::Face;
using pdf::Rgb;

// ---- texts ---------------------------------------------------------------------------

std::string french_number(std::uint64_t n) {
    // Inserts a no-break space wherever a multiple of three digits remains to the right, but never
    // before the first digit. For 1234567 (7 digits), spaces go before i=1 (6 left) and i=4 (3
    // left), giving "1 234 567". Three digits or fewer get none.
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) text += "\u00A0";
        text += digits[i];
    }
    return text;
}

// Prints whole units grouped by french_number, a comma, then always two cent digits. For example,
// -123456 cents gives m = 123456, then "-1 234", then ",56"; 0 gives "0,00" and -5 gives "-0,05".
std::string french_amount(std::int64_t cents) {
    // the magnitude as unsigned, so that the most negative amount has one too
    const std::uint64_t m =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    // Unsigned 0 - x wraps to the exact magnitude: the most negative int64 gives
    // 9223372036854775808, which int64 negation could not hold.
    std::string text = (cents < 0 ? "-" : "") + french_number(m / 100);
    const std::uint64_t rest = m % 100;
    text += ',';
    // `rest` is below 100; its tens and units are written as two characters, so 5 cents prints
    // ",05".
    text += static_cast<char>('0' + rest / 10);
    text += static_cast<char>('0' + rest % 10);
    return text;
}

namespace {

// Unreadable, impossible or without day and month: printed as written, marked.
bool date_marked(const DateStatus& status) {
    return status.kind != DateKind::Empty && status.kind != DateKind::Valid;
}

}  // namespace

// The valid value is decoded as day = v % 100, month = v / 100 % 100 and year = v / 10000. For
// example, 20240315 prints as "15/03/2024".
std::string french_date(std::string_view text) {
    const DateStatus status = date_status(text);
    if (status.kind != DateKind::Valid) {
        // An empty date stays empty with no mark. Any other non-valid kind is printed as typed,
        // followed by a space and kDateMark.
        return date_marked(status) ? std::string(text) + " " + kDateMark : std::string(text);
    }
    const std::uint32_t v = *status.value;
    char out[16];
    std::snprintf(out, sizeof out, "%02u/%02u/%04u", v % 100, v / 100 % 100, v / 10000);
    return out;
}

// Year 2024 with no employer number gives "recapitulatif-2024-brouillon.pdf". Otherwise the number
// goes through pack::file_name_part before use.
std::string summary_file_name(const PackDocument& document) {
    const std::string& number = document.company.employer_number;
    return "recapitulatif-" + std::to_string(document.year) + "-" +
           (number.empty() ? "brouillon" : pack::file_name_part(number)) + ".pdf";
}

DateTime local_now() {
    // std::localtime returns a pointer into one shared static buffer, hence the
    // one-thread-at-a-time rule. A null result gives a default DateTime.
    const std::time_t now = std::time(nullptr);
    // called from one thread at a time: the interface thread, or the command
    const std::tm* t = std::localtime(&now);
    if (!t) return {};
    // std::tm counts years from 1900 and months from 0, hence the +1900 and +1.
    return DateTime{t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min};
}

namespace {

// Pads only single-digit non-negative values: 7 gives "07", 12 stays "12".
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// For example: "05/03/2024 à 09:07".
std::string date_time_text(const DateTime& t) {
    return two_digits(t.day) + "/" + two_digits(t.month) + "/" + std::to_string(t.year) +
           " \u00E0 " + two_digits(t.hour) + ":" + two_digits(t.minute);
}

// A text of the payroll or typed by the user as drawn: composed, Arabic
// joined, right-to-left runs in their visual order, a NUL as its mark.
std::string shown(std::string_view text) {
    // Plain ASCII with no NUL needs no shaping or reordering and is returned as is. A single byte
    // at or above 0x80, or a NUL, sends the whole text through visual_text.
    const bool as_is = std::all_of(text.begin(), text.end(), [](char c) {
        return c != '\0' && static_cast<unsigned char>(c) < 0x80;
    });
    return as_is ? std::string(text) : visual_text(text);
}

// What kDateMark after a date says, in the footer of its page.
constexpr const char* kDateMarkNote =
    "Date illisible, impossible ou \u00E0 jour/mois inconnus : imprim\u00E9e telle que le pack "
    "la porte, \u00E0 v\u00E9rifier.";

// An empty value prints as an em dash in the header fields.
std::string or_dash(std::string_view text) { return text.empty() ? "\u2014" : std::string(text); }

// NoPay breaks out of the switch to the final return, which also covers any value outside the
// three enumerators.
const char* reason_text(LeftOutReason reason) {
    switch (reason) {
        case LeftOutReason::NoCnas:
            return "Marqu\u00E9 NO_CNAS, non inclus";
        case LeftOutReason::Excluded:
            return "Exclu par l'utilisateur";
        case LeftOutReason::NoPay:
            break;
    }
    return "Aucun salaire ni mois dans l'ann\u00E9e";
}

// Why a quarter counts in one of the payroll mass and the pack only.
const char* gap_text(GapQuarter::Side side) {
    // PackOnly breaks out to the final return, which also answers any value outside the two
    // enumerators.
    switch (side) {
        case GapQuarter::Side::MassOnly:
            return "Sans mois : dans la masse salariale, pas dans le pack";
        case GapQuarter::Side::PackOnly:
            break;
    }
    return "Salari\u00E9 sans salaire positif : dans le pack, pas dans la masse salariale";
}

// Indexed by quarter from 0. Gap rows index it with `quarter - 1`, since their quarters count from
// 1.
constexpr std::array<const char*, 4> kQuarterTitles{"1er trimestre", "2e trimestre",
                                                    "3e trimestre", "4e trimestre"};

// ---- geometry (points; A4 landscape, origin at the lower left) ------------------------

constexpr float kPageWidth = 841.89f;
// The page is 841.89 by 595.28 points, so kTop is 569.28 and kUsableWidth is 793.89.
constexpr float kPageHeight = 595.28f;
constexpr float kMarginX = 24;
constexpr float kTop = kPageHeight - 26;
constexpr float kUsableWidth = kPageWidth - 2 * kMarginX;

// These heights are what plan subtracts from its cursor, and each drawing method returns its top
// minus the same amount. Plan and pages therefore place blocks alike.
constexpr float kFirstHeader = 96;    // title, employer, key figures
constexpr float kRunningHeader = 18;  // the later pages' reminder line
constexpr float kTableHead = 22;      // the quarters' titles above the columns' own
constexpr float kRow = 10;
constexpr float kGap = 12;
constexpr float kTotals = 66;
constexpr float kLeftOutTitle = 18;
constexpr float kLeftOutHead = 12;  // also the head of the quarters apart
constexpr float kGapTitle = 18;
// the footer: a rule, then three lines
constexpr float kFooterRule = 48;
// Content stops 6 points above the footer rule, at 54.
constexpr float kContentBottom = kFooterRule + 6;

constexpr float kBodySize = 7.5f;
constexpr float kHeadSize = 7;
constexpr float kPad = 3;

constexpr Rgb kInk{0.11f, 0.13f, 0.18f};
constexpr Rgb kMuted{0.40f, 0.44f, 0.50f};
constexpr Rgb kHeadFill{0.91f, 0.93f, 0.96f};
constexpr Rgb kZebra{0.965f, 0.972f, 0.982f};
constexpr Rgb kRule{0.70f, 0.73f, 0.78f};

enum class Align : std::uint8_t { Left, Right };
// How a text too wide for its column is made to fit: names are cut with an
// ellipsis, figures are drawn smaller (every digit of them counts).
enum class Fit : std::uint8_t { Ellipsis, Shrink };

// `width` is in points; edges() adds the widths up from the left margin to place each column.
struct Column {
    const char* title;
    float width;
    Align align;
    Fit fit;
};

// N°, N° SS, names, three dates, then the months and salary of each quarter
// and the year's total.
constexpr std::size_t kFirstQuarterColumn = 7;
// Quarter q's months sit at column 7+2q, its salary at 8+2q, and the year's total at 15. The
// widths add to 426 for the first seven, 4 × 76 for the quarters and 63 for the total: 793, within
// the usable 793.89.
constexpr std::array<Column, 16> kColumns{{
    {"N\u00B0", 26, Align::Right, Fit::Shrink},
    {"N\u00B0 SS", 63, Align::Left, Fit::Shrink},
    {"Nom", 102, Align::Left, Fit::Ellipsis},
    {"Pr\u00E9nom", 85, Align::Left, Fit::Ellipsis},
    {"N\u00E9(e) le", 50, Align::Left, Fit::Shrink},
    {"Entr\u00E9e", 50, Align::Left, Fit::Shrink},
    {"Sortie", 50, Align::Left, Fit::Shrink},
    {"Mois", 22, Align::Right, Fit::Shrink},
    {"Salaire (DA)", 54, Align::Right, Fit::Shrink},
    {"Mois", 22, Align::Right, Fit::Shrink},
    {"Salaire (DA)", 54, Align::Right, Fit::Shrink},
    {"Mois", 22, Align::Right, Fit::Shrink},
    {"Salaire (DA)", 54, Align::Right, Fit::Shrink},
    {"Mois", 22, Align::Right, Fit::Shrink},
    {"Salaire (DA)", 54, Align::Right, Fit::Shrink},
    {"Total ann\u00E9e (DA)", 63, Align::Right, Fit::Shrink},
}};

// Matricule, N° SS, names and why.
constexpr std::array<Column, 5> kLeftOutColumns{{
    {"Matricule", 70, Align::Left, Fit::Shrink},
    {"N\u00B0 SS", 70, Align::Left, Fit::Shrink},
    {"Nom", 170, Align::Left, Fit::Ellipsis},
    {"Pr\u00E9nom", 170, Align::Left, Fit::Ellipsis},
    {"Motif", 220, Align::Left, Fit::Ellipsis},
}};

// The quarters the payroll mass and the pack count apart: matricule, names,
// the quarter, its months and salary, and why.
constexpr std::array<Column, 7> kGapColumns{{
    {"Matricule", 70, Align::Left, Fit::Shrink},
    {"Nom", 150, Align::Left, Fit::Ellipsis},
    {"Pr\u00E9nom", 120, Align::Left, Fit::Ellipsis},
    {"Trimestre", 70, Align::Left, Fit::Shrink},
    {"Mois", 30, Align::Right, Fit::Shrink},
    {"Salaire (DA)", 80, Align::Right, Fit::Shrink},
    {"\u00C9cart", 270, Align::Left, Fit::Ellipsis},
}};

// Returns N+1 x positions, starting at the margin and adding each width. kColumns gives 24, 50,
// 113, … and 817 last.
template <std::size_t N>
std::array<float, N + 1> edges(const std::array<Column, N>& columns) {
    std::array<float, N + 1> x{};
    x[0] = kMarginX;
    for (std::size_t i = 0; i < N; ++i) x[i + 1] = x[i] + columns[i].width;
    return x;
}

// ---- plan ----------------------------------------------------------------------------

struct Block {
    // `begin` and `end` are indices into the whole employee, gap or left-out list, not into the
    // page. They stay 0 for the single blocks.
    enum class Kind : std::uint8_t { Employees, Totals, GapTitle, Gap, LeftOutTitle, LeftOut } kind;
    std::size_t begin = 0;  // rows of Employees, Gap or LeftOut
    std::size_t end = 0;
};

using Plan = std::vector<std::vector<Block>>;

// How many rows fit in `room` points under a `head` of their own.
std::size_t rows_fitting(float room, float head) {
    // If not even the head and one row fit, the answer is 0 and the caller opens a new page.
    if (room < head + kRow) return 0;
    // The 1e-3 absorbs float error, so an exact fit computed as 2.9999 rows still counts 3. The
    // first page has room 569.28 - 96 - 54 = 419.28, and (419.28 - 22) / 10 = 39.7 gives 39 rows.
    return static_cast<std::size_t>(std::floor((room - head) / kRow + 1e-3f));
}

// Replays the drawing with a y cursor, deciding for every page which blocks it holds. It draws
// nothing, so the page count exists before the first page is drawn.
Plan plan(const PackDocument& document) {
    Plan pages(1);
    float y = kTop - kFirstHeader;
    const auto new_page = [&] {
        pages.emplace_back();
        y = kTop - kRunningHeader;
    };
    // Splits `count` rows into chunks, each taking what fits and carrying its own head, so the
    // head repeats on every page. A fresh page is opened when no row fits. A count of 0 adds no
    // block, so no table or list is drawn for it.
    const auto rows = [&](Block::Kind kind, std::size_t count, float head) {
        for (std::size_t i = 0; i < count;) {
            std::size_t fit = rows_fitting(y - kContentBottom, head);
            if (fit == 0) {
                new_page();
                fit = rows_fitting(y - kContentBottom, head);
            }
            const std::size_t take = std::min(fit, count - i);
            pages.back().push_back(Block{kind, i, i + take});
            y -= head + static_cast<float>(take) * kRow;
            i += take;
        }
    };
    // Places a single block after a kGap spacing. It moves to a new page if the block's height
    // plus `keep_with` does not fit; `keep_with` only reserves room for what must follow and
    // places nothing.
    const auto block = [&](Block::Kind kind, float height, float keep_with) {
        y -= kGap;
        if (y - height - keep_with < kContentBottom) new_page();
        pages.back().push_back(Block{kind});
        y -= height;
    };
    rows(Block::Kind::Employees, document.employees.size(), kTableHead);
    block(Block::Kind::Totals, kTotals, 0);
    if (!document.mass_gap.quarters.empty()) {
        // the sentence stays with the first of its quarters
        block(Block::Kind::GapTitle, kGapTitle, kLeftOutHead + kRow);
        rows(Block::Kind::Gap, document.mass_gap.quarters.size(), kLeftOutHead);
    }
    // the list's title stays with its first row (or its sentence when empty)
    block(Block::Kind::LeftOutTitle, kLeftOutTitle,
          document.left_out.empty() ? 0 : kLeftOutHead + kRow);
    // An empty left-out list adds no row block; its title then carries the "none" sentence
    // instead.
    rows(Block::Kind::LeftOut, document.left_out.size(), kLeftOutHead);
    return pages;
}

// ---- drawing -------------------------------------------------------------------------

struct Totals {
    // Each quarter has a count of employees, their months and their salaries; the year total is
    // kept in cents.
    std::array<std::size_t, 4> employees{};
    std::array<std::uint64_t, 4> months{};
    std::array<std::int64_t, 4> salary{};
    std::int64_t year_salary = 0;
};

// An employee counts in a quarter only where that quarter is present. Salaries are summed through
// add_cents, both per quarter and for the year.
Totals totals_of(const PackDocument& document) {
    Totals t;
    for (const PackEmployee& e : document.employees) {
        for (std::size_t q = 0; q < 4; ++q) {
            if (!e.quarters[q]) continue;
            ++t.employees[q];
            t.months[q] += e.quarters[q]->months;
            t.salary[q] = add_cents(t.salary[q], e.quarters[q]->salary_cents);
            t.year_salary = add_cents(t.year_salary, e.quarters[q]->salary_cents);
        }
    }
    return t;
}

// The sum of an employee's present quarters, printed in the table's last column.
std::int64_t year_total(const PackEmployee& e) {
    std::int64_t sum = 0;
    for (const auto& q : e.quarters) {
        if (q) sum = add_cents(sum, q->salary_cents);
    }
    return sum;
}

// Draws the pages of a plan, one call per page. Each drawing method takes its block's top and
// returns the y below it, which moves by the same heights plan used.
class Painter {
public:
    Painter(pdf::Document& doc, const PackDocument& document, std::string_view pack_file_name,
            const DateTime& made)
        : doc_(doc), document_(document), pack_file_name_(pack_file_name), made_(made) {}

    // `number` counts from 1, and only page 1 gets the full header. `count` is the plan's page
    // total, used by the footer.
    void page(const std::vector<Block>& blocks, std::size_t number, std::size_t count) {
        doc_.add_page(kPageWidth, kPageHeight);
        // Reset per page, so the footer's note on marked dates appears only on pages that show
        // one.
        marked_ = false;
        float y = kTop;
        if (number == 1) {
            first_header(y);
            y -= kFirstHeader;
        } else {
            running_header(y);
            y -= kRunningHeader;
        }
        for (const Block& b : blocks) {
            switch (b.kind) {
                case Block::Kind::Employees:
                    y = employees(y, b.begin, b.end);
                    break;
                case Block::Kind::Totals:
                    // The kGap before a single block is taken here, as plan's `block` takes it.
                    y = totals(y - kGap);
                    break;
                case Block::Kind::GapTitle:
                    y = gap_title(y - kGap);
                    break;
                case Block::Kind::Gap:
                    y = gap(y, b.begin, b.end);
                    break;
                case Block::Kind::LeftOutTitle:
                    y = left_out_title(y - kGap);
                    break;
                case Block::Kind::LeftOut:
                    y = left_out(y, b.begin, b.end);
                    break;
            }
        }
        footer(number, count);
    }

private:
    // One cell's text, aligned and fitted in [left, right].
    void cell(float left, float right, float baseline, std::string_view text, const Column& c,
              Face face, float size, Rgb color) {
        // An empty text draws nothing, which is how absent quarters and dates leave blank cells.
        if (text.empty()) return;
        // Room is the column minus 3 points of padding on each side: 20 points in the 26-point N°
        // column.
        const float room = right - left - 2 * kPad;
        float w = doc_.width(text, face, size);
        std::string cut;
        if (w > room) {
            if (c.fit == Fit::Shrink) {
                // Scales the font size so the text fills the room exactly. A figure 30 points wide
                // in a 20-point room drops from size 7.5 to 5.
                size *= room / w;
                w = room;
            } else {
                // a name in Arabic letters keeps its right end, where it starts
                cut = doc_.fitted(text, face, size, room, right_to_left(text));
                text = cut;
                w = doc_.width(text, face, size);
            }
        }
        // Right-aligned text ends kPad before the right edge; left-aligned text starts kPad after
        // the left edge.
        const float x = c.align == Align::Right ? right - kPad - w : left + kPad;
        doc_.text(x, baseline, text, face, size, color);
    }

    // Positions are offsets below `top`: the title at 15, the subtitle at 28, two field rows at 46
    // and 59, and the key figures at 84, all within kFirstHeader's 96.
    void first_header(float top) {
        const PackCompany& c = document_.company;
        doc_.text(kMarginX, top - 15,
                  "D\u00E9claration annuelle des salaires \u2014 " + std::to_string(document_.year),
                  Face::Bold, 16, kInk);
        doc_.text(kMarginX, top - 28,
                  "R\u00E9capitulatif du pack sign\u00E9 destin\u00E9 \u00E0 la CNAS, pour "
                  "archive et rapprochement avec les d\u00E9clarations trimestrielles",
                  Face::Regular, 8, kMuted);
        const float half = kUsableWidth / 2;
        // Draws the label at x and the value 98 points to its right in bold 9. The value is fitted
        // into the field width less 106 points, keeping its right end when it is right-to-left.
        const auto field = [&](float x, float y, const char* label, std::string_view value,
                               float width) {
            doc_.text(x, y, label, Face::Regular, 7.5f, kMuted);
            const float value_x = x + 98;
            const std::string text = shown(or_dash(value));
            doc_.text(value_x, y,
                      doc_.fitted(text, Face::Bold, 9, width - 98 - 8, right_to_left(value)),
                      Face::Bold, 9, kInk);
        };
        const float rows = top - 46;
        field(kMarginX, rows, "Raison sociale", c.company_name, half);
        field(kMarginX, rows - 13, "Adresse", c.address, half);
        field(kMarginX + half, rows, "Matricule employeur", c.employer_number, half / 2);
        field(kMarginX + half, rows - 13, "Centre payeur", c.paying_centre, half / 2);
        field(kMarginX + half + half / 2, rows, "Type de d\u00E9claration", "N", half / 2);

        const Totals t = totals_of(document_);
        const std::size_t n = document_.employees.size();
        // For example, 1 gives "1 salarié déclaré" and 12 gives "12 salariés déclarés", followed
        // by the pack's year total.
        doc_.text(
            kMarginX, top - 84,
            french_number(n) +
                (n > 1 ? " salari\u00E9s d\u00E9clar\u00E9s" : " salari\u00E9 d\u00E9clar\u00E9") +
                " \u2014 total d\u00E9clar\u00E9 par le pack " + french_amount(t.year_salary) +
                " DA",
            Face::Bold, 9, kInk);
    }

    void running_header(float top) {
        const PackCompany& c = document_.company;
        const std::string line = "D\u00E9claration annuelle des salaires \u2014 " +
                                 std::to_string(document_.year) + " \u00B7 " +
                                 shown(or_dash(c.company_name)) + " \u00B7 matricule " +
                                 or_dash(c.employer_number);
        // Employer fields can make the line long, so it is cut to the usable width, left to right.
        doc_.text(kMarginX, top - 10, doc_.fitted(line, Face::Regular, 8, kUsableWidth, false),
                  Face::Regular, 8, kMuted);
    }

    // The table's header and rows [begin, end); the y below them.
    float employees(float top, std::size_t begin, std::size_t end) {
        // The columns are constant, so the edges are computed once for all pages.
        static const auto x = edges(kColumns);
        const float body_top = top - kTableHead;
        // With 39 rows on page 1, the top is 473.28, body_top is 451.28 and bottom is 61.28, just
        // above kContentBottom at 54.
        const float bottom = body_top - static_cast<float>(end - begin) * kRow;
        // backgrounds and rules first, then every text in one text object
        doc_.fill_rect(kMarginX, body_top, x.back() - kMarginX, kTableHead, kHeadFill);
        for (std::size_t i = begin; i < end; ++i) {
            // Shading counts from the chunk's first row, so every page's table starts with an
            // unshaded row.
            if ((i - begin) % 2 == 1) {
                doc_.fill_rect(kMarginX, body_top - static_cast<float>(i - begin + 1) * kRow,
                               x.back() - kMarginX, kRow, kZebra);
            }
        }
        // A vertical rule stands left of each quarter's months column, plus one at the right end.
        // Both span the head and the body.
        for (std::size_t q = 0; q < 4; ++q) {
            const float left = x[kFirstQuarterColumn + 2 * q];
            doc_.line(left, top, left, bottom, 0.4f, kRule);
        }
        doc_.line(x.back(), top, x.back(), bottom, 0.4f, kRule);
        doc_.line(kMarginX, body_top, x.back(), body_top, 0.6f, kRule);
        doc_.line(kMarginX, bottom, x.back(), bottom, 0.6f, kRule);

        for (std::size_t q = 0; q < 4; ++q) {
            const float left = x[kFirstQuarterColumn + 2 * q];
            const float right = x[kFirstQuarterColumn + 2 * q + 2];
            const float w = doc_.width(kQuarterTitles[q], Face::Bold, kHeadSize);
            // Each quarter title is centred over its two columns, 8 points below the top, in the
            // upper half of the 22-point head.
            doc_.text((left + right - w) / 2, top - 8, kQuarterTitles[q], Face::Bold, kHeadSize,
                      kInk);
        }
        for (std::size_t c = 0; c < kColumns.size(); ++c) {
            cell(x[c], x[c + 1], body_top + 5, kColumns[c].title, kColumns[c], Face::Bold,
                 kHeadSize, kInk);
        }
        const auto baseline = [&](std::size_t i) {
            // Row i's baseline sits 2.8 points above the bottom of its 10-point band.
            return body_top - static_cast<float>(i - begin + 1) * kRow + 2.8f;
        };
        // the row numbers in their own colour first, then the rows in ink:
        // one change of colour per page
        for (std::size_t i = begin; i < end; ++i) {
            // Shows i+1, the employee's position in the whole list, so numbering continues across
            // pages.
            cell(x[0], x[1], baseline(i), std::to_string(i + 1), kColumns[0], Face::Regular,
                 kBodySize, kMuted);
        }
        // texts[0] stays unused, since the number is drawn in the muted pass above. Every other
        // entry is overwritten for each row.
        std::array<std::string, kColumns.size()> texts;
        for (std::size_t i = begin; i < end; ++i) {
            const PackEmployee& e = document_.employees[i];
            texts[1] = shown(e.nas);
            texts[2] = shown(e.last_name);
            texts[3] = shown(e.first_name);
            const std::array<const std::string*, 3> dates{&e.birth_date, &e.hire_date,
                                                          &e.exit_date};
            for (std::size_t d = 0; d < dates.size(); ++d) {
                texts[4 + d] = shown(french_date(*dates[d]));
                // Once a single marked date is drawn on this page, marked_ stays true until the
                // next page.
                marked_ = marked_ || date_marked(date_status(*dates[d]));
            }
            for (std::size_t q = 0; q < 4; ++q) {
                const auto& quarter = e.quarters[q];
                // An absent quarter leaves both of its cells empty, and cell draws nothing for
                // them.
                texts[kFirstQuarterColumn + 2 * q] =
                    quarter ? std::to_string(quarter->months) : std::string();
                texts[kFirstQuarterColumn + 2 * q + 1] =
                    quarter ? french_amount(quarter->salary_cents) : std::string();
            }
            texts[15] = french_amount(year_total(e));
            // Starts at 1 because column 0 was drawn in the muted pass.
            for (std::size_t c = 1; c < kColumns.size(); ++c) {
                cell(x[c], x[c + 1], baseline(i), texts[c], kColumns[c], Face::Regular, kBodySize,
                     kInk);
            }
        }
        return bottom;
    }

    // Draws a title, a 12-point head and three 12-point lines. That makes 18 + 12 + 36 = 66
    // points, exactly the kTotals that plan reserved.
    float totals(float top) {
        const Totals t = totals_of(document_);
        doc_.text(kMarginX, top - 11, "Totaux de la d\u00E9claration", Face::Bold, 9, kInk);
        constexpr float kLabel = 150, kColumn = 110;
        const float head = top - 18;
        // The table is 150 + 5 × 110 = 700 points wide: a label column, four quarters and the
        // year.
        doc_.fill_rect(kMarginX, head - 12, kLabel + 5 * kColumn, 12, kHeadFill);
        const Column right{"", kColumn, Align::Right, Fit::Shrink};
        const Column left{"", kLabel, Align::Left, Fit::Ellipsis};
        const auto column_x = [&](std::size_t i) {
            return kMarginX + kLabel + static_cast<float>(i) * kColumn;
        };
        for (std::size_t q = 0; q < 5; ++q) {
            cell(column_x(q), column_x(q + 1), head - 8.5f, q < 4 ? kQuarterTitles[q] : "Ann\u00E9e",
                 right, Face::Bold, kHeadSize, kInk);
        }
        // The year column counts each declared employee once. An employee present in two quarters
        // counts in both quarter columns but only once here.
        const std::size_t year_count = document_.employees.size();
        std::uint64_t year_months = 0;
        for (const std::uint64_t m : t.months) year_months += m;
        struct Line {
            const char* label;
            std::array<std::string, 5> values;
        };
        const std::array<Line, 3> lines{{
            {"Salari\u00E9s d\u00E9clar\u00E9s",
             {french_number(t.employees[0]), french_number(t.employees[1]),
              french_number(t.employees[2]), french_number(t.employees[3]),
              french_number(year_count)}},
            {"Mois d\u00E9clar\u00E9s",
             {french_number(t.months[0]), french_number(t.months[1]), french_number(t.months[2]),
              french_number(t.months[3]), french_number(year_months)}},
            {"Salaires d\u00E9clar\u00E9s",
             {french_amount(t.salary[0]) + " DA", french_amount(t.salary[1]) + " DA",
              french_amount(t.salary[2]) + " DA", french_amount(t.salary[3]) + " DA",
              french_amount(t.year_salary) + " DA"}},
        }};
        float y = head - 12;
        for (const Line& line : lines) {
            doc_.line(kMarginX, y, column_x(5), y, 0.4f, kRule);
            // Labels are muted and left-aligned; values are right-aligned, with the year column in
            // bold.
            cell(kMarginX, column_x(0), y - 9, line.label, left, Face::Regular, kBodySize, kMuted);
            for (std::size_t q = 0; q < 5; ++q) {
                cell(column_x(q), column_x(q + 1), y - 9, line.values[q], right,
                     q == 4 ? Face::Bold : Face::Regular, kBodySize, kInk);
            }
            y -= 12;
        }
        doc_.line(kMarginX, y, column_x(5), y, 0.4f, kRule);
        return top - kTotals;
    }

    float left_out_title(float top) {
        const std::size_t n = document_.left_out.size();
        const std::string year = std::to_string(document_.year);
        doc_.text(kMarginX, top - 11,
                  "Salari\u00E9s pay\u00E9s en " + year + " absents du pack (" + std::to_string(n) +
                      ")",
                  Face::Bold, 9, kInk);
        // With no employee left out, a sentence saying so stands 260 points right of the title, on
        // its baseline.
        if (n == 0) {
            doc_.text(kMarginX + 260, top - 11,
                      "Aucun : tous les salari\u00E9s de la paie de " + year +
                          " figurent dans le pack.",
                      Face::Regular, kBodySize, kMuted);
        }
        return top - kLeftOutTitle;
    }

    // A list under a header row of `columns`: rows [begin, end), the texts of
    // row i given by `texts_of`, the last column in the muted colour; the y
    // below it.
    template <std::size_t N, class TextsOf>
    float list(float top, const std::array<Column, N>& columns, std::size_t begin, std::size_t end,
               const TextsOf& texts_of) {
        // The left-out columns add to 700 points and the gap columns to 790, both within the
        // usable 793.89.
        const auto x = edges(columns);
        const float body_top = top - kLeftOutHead;
        const float bottom = body_top - static_cast<float>(end - begin) * kRow;
        doc_.fill_rect(kMarginX, body_top, x.back() - kMarginX, kLeftOutHead, kHeadFill);
        for (std::size_t i = begin; i < end; ++i) {
            if ((i - begin) % 2 == 1) {
                doc_.fill_rect(kMarginX, body_top - static_cast<float>(i - begin + 1) * kRow,
                               x.back() - kMarginX, kRow, kZebra);
            }
        }
        // The lists get a single rule under their last row, without the employee table's vertical
        // rules.
        doc_.line(kMarginX, bottom, x.back(), bottom, 0.6f, kRule);
        for (std::size_t c = 0; c < N; ++c) {
            cell(x[c], x[c + 1], body_top + 3.5f, columns[c].title, columns[c], Face::Bold,
                 kHeadSize, kInk);
        }
        for (std::size_t i = begin; i < end; ++i) {
            // `texts_of` gets the row's index in the whole list and returns its N texts.
            const std::array<std::string, N> texts = texts_of(i);
            const float baseline = body_top - static_cast<float>(i - begin + 1) * kRow + 2.8f;
            for (std::size_t c = 0; c < N; ++c) {
                cell(x[c], x[c + 1], baseline, texts[c], columns[c], Face::Regular, kBodySize,
                     c + 1 == N ? kMuted : kInk);
            }
        }
        return bottom;
    }

    float left_out(float top, std::size_t begin, std::size_t end) {
        // `i` indexes the whole left_out list; the reason text comes last and is drawn muted.
        return list(top, kLeftOutColumns, begin, end, [this](std::size_t i) {
            const LeftOutEmployee& e = document_.left_out[i];
            return std::array<std::string, 5>{shown(e.matricule), shown(e.nas), shown(e.last_name),
                                              shown(e.first_name), reason_text(e.reason)};
        });
    }

    // How the payroll mass the window and the check show differs from the
    // pack's total, on one line.
    float gap_title(float top) {
        const MassGap& gap = document_.mass_gap;
        // The mass shown is the pack's year total shifted by gap.difference(), both in cents,
        // through add_cents.
        const std::int64_t mass = add_cents(totals_of(document_).year_salary, gap.difference());
        const std::string line = "Masse salariale de l'aper\u00E7u : " + french_amount(mass) +
                                 " DA, " + pack::mass_gap_reasons(gap, french_amount) + ".";
        const Column whole{"", kUsableWidth, Align::Left, Fit::Shrink};
        // Widening the bounds by kPad on each side makes cell's room exactly kUsableWidth. A
        // longer sentence is drawn smaller rather than cut.
        cell(kMarginX - kPad, kMarginX + kUsableWidth + kPad, top - 11, line, whole, Face::Bold, 9,
             kInk);
        return top - kGapTitle;
    }

    float gap(float top, std::size_t begin, std::size_t end) {
        return list(top, kGapColumns, begin, end, [this](std::size_t i) {
            // q.quarter - 1 indexes kQuarterTitles, so quarters here run from 1 to 4.
            const GapQuarter& q = document_.mass_gap.quarters[i];
            return std::array<std::string, 7>{
                shown(q.matricule),       shown(q.last_name),
                shown(q.first_name),      kQuarterTitles[q.quarter - 1],
                std::to_string(q.months), french_amount(q.salary_cents),
                gap_text(q.side)};
        });
    }

    // Draws the rule at 48, then three lines. At 39: the pack name, the signature and the page
    // number. At 29: the creation date and the date-mark note. At 19: the closing sentence.
    void footer(std::size_t number, std::size_t count) {
        doc_.line(kMarginX, kFooterRule, kPageWidth - kMarginX, kFooterRule, 0.5f, kRule);
        const std::string page_text = "Page " + std::to_string(number) + " / " + std::to_string(count);
        // The page number is right-aligned to the margin on the first line.
        const float page_width = doc_.width(page_text, Face::Bold, 7.5f);
        doc_.text(kPageWidth - kMarginX - page_width, 39, page_text, Face::Bold, 7.5f, kInk);

        // the signature whole; the file name cut, should it be very long
        constexpr float kSize = 6.8f;
        const std::string label = " \u00B7 signature SHA-256 : ";
        const float signature_width = doc_.width(document_.signature, Face::Mono, kSize);
        const float label_width = doc_.width(label, Face::Regular, kSize);
        const std::string prefix = "Pack : ";
        const float prefix_width = doc_.width(prefix, Face::Regular, kSize);
        // The name gets what remains of the usable width after the page number, 16 points of
        // spacing, the signature, its label and the prefix. The signature is never cut; only the
        // name is.
        const float name_room =
            kUsableWidth - page_width - 16 - signature_width - label_width - prefix_width;
        const std::string name =
            doc_.fitted(shown(pack_file_name_), Face::Regular, kSize, name_room, false);
        float x = kMarginX;
        doc_.text(x, 39, prefix, Face::Regular, kSize, kMuted);
        x += prefix_width;
        doc_.text(x, 39, name, Face::Bold, kSize, kInk);
        // x advances by each drawn piece's width, so the prefix, name, label and signature follow
        // each other with no gaps.
        x += doc_.width(name, Face::Bold, kSize);
        doc_.text(x, 39, label, Face::Regular, kSize, kMuted);
        x += label_width;
        doc_.text(x, 39, document_.signature, Face::Mono, kSize, kInk);

        doc_.text(kMarginX, 29, "R\u00E9capitulatif \u00E9tabli le " + date_time_text(made_) + ".",
                  Face::Regular, kSize, kMuted);
        if (marked_) {
            // what the mark after a date says, on the page where it stands
            const std::string note = std::string(kDateMark) + " " + kDateMarkNote;
            // The note is right-aligned on the creation date's line, only on pages where marked_
            // was set.
            doc_.text(kPageWidth - kMarginX - doc_.width(note, Face::Regular, kSize), 29, note,
                      Face::Regular, kSize, kMuted);
        }
        doc_.text(kMarginX, 19,
                  "Le pack sign\u00E9 est le fichier \u00E0 importer sur la plateforme de "
                  "d\u00E9claration de la CNAS ; ce r\u00E9capitulatif en garde la trace "
                  "imprimable et n'est pas lui-m\u00EAme une d\u00E9claration.",
                  Face::Regular, kSize, kMuted);
    }

    pdf::Document& doc_;
    const PackDocument& document_;
    std::string_view pack_file_name_;
    DateTime made_;
    bool marked_ = false;  // a date of this page carries kDateMark
};

}  // namespace

// ---- the document ----------------------------------------------------------------------

SummaryLayout summary_layout(const PackDocument& document) {
    SummaryLayout layout;
    // Counts pages by running the same plan that drawing uses.
    layout.pages = plan(document).size();
    // Row capacities: 39 table rows on the first page and (497.28 - 22) / 10 = 47.5, so 47, on
    // each later page.
    layout.first_page_rows = rows_fitting(kTop - kFirstHeader - kContentBottom, kTableHead);
    layout.page_rows = rows_fitting(kTop - kRunningHeader - kContentBottom, kTableHead);
    return layout;
}

// Creates the PDF and sets its info. It then plans, paints every page with its number and the
// total, and streams the result to `out`. A failure to create or to finish returns its text after
// the same prefix.
std::expected<void, std::string> write_summary_pdf(const PackDocument& document,
                                                   std::string_view pack_file_name,
                                                   const DateTime& made, const ByteSink& out) {
    auto doc = pdf::Document::create();
    if (!doc) return std::unexpected("R\u00E9capitulatif impossible : " + doc.error());
    doc->set_info("D\u00E9claration annuelle des salaires \u2014 " + std::to_string(document.year),
                  made);
    const Plan pages = plan(document);
    Painter painter(*doc, document, pack_file_name, made);
    // The page total is known before any page is drawn, which is what lets each footer print «
    // Page i / n ».
    for (std::size_t i = 0; i < pages.size(); ++i) painter.page(pages[i], i + 1, pages.size());
    auto written = doc->finish(out);
    if (!written) return std::unexpected("R\u00E9capitulatif impossible : " + written.error());
    return {};
}

// Collects the output in a string through a sink that appends each part and always reports
// success.
std::expected<std::string, std::string> build_summary_pdf(const PackDocument& document,
                                                          std::string_view pack_file_name,
                                                          const DateTime& made) {
    std::string bytes;
    auto written =
        write_summary_pdf(document, pack_file_name, made, [&bytes](std::string_view part) {
            bytes += part;
            return true;
        });
    if (!written) return std::unexpected(written.error());
    return bytes;
}

}  // namespace salvane
