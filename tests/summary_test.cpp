// The printed summary read back as a reader would, through poppler's pdftotext,
// pdffonts and pdfinfo: the employer, every declared NAS, the quarter and year
// totals against the pack's own amounts, the signature and file name, the
// left-out employees and why, the page numbers, the header row on every page
// with no row split, names cut with an ellipsis, accents composed and Arabic
// joined, a NUL as its mark, dates the checks flag printed as written and
// marked, every face embedded as a subset; and the texts it is made of.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display_text.hpp"
#include "pack.hpp"
#include "summary.hpp"
#include "temp_dir.hpp"
#include "text.hpp"
#include "validate.hpp"

namespace salvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const DateTime kMade{2026, 1, 15, 9, 30};

// What a command prints on its standard output.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// A text as pdftotext gives it back: no-break spaces read as spaces.
std::string as_read(std::string text) {
    for (std::size_t at = text.find("\u00A0"); at != std::string::npos; at = text.find("\u00A0", at))
        text.replace(at, 2, " ");
    return text;
}

std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

EmployeeScan employee(std::string matricule, std::string last, std::string first, std::string nas,
                      YearQuarters year) {
    EmployeeScan e;
    e.matricule = std::move(matricule);
    e.last_name = std::move(last);
    e.first_name = std::move(first);
    e.nas = std::move(nas);
    e.birth_date = "1985-04-15";
    e.hire_date = "15/03/2010";
    e.years[2024] = year;
    return e;
}

// An employer with an accented name; employees with accents written
// decomposed, an Arabic name, a name too long for its column, a symbol and an
// emoji, a month without salary, a negative quarter; one NO_CNAS, one
// excluded, one with nothing in 2024, one paid in 2023 only.
ScanResult sample_scan() {
    ScanResult scan;
    scan.company = ScanCompany{"1612345678", "SARL \u00C9toile \"Oran\"", "12 rue Didouche, Alger",
                               "1601"};
    scan.employees = {
        employee("A01", "BENALI", "Mohamed", "850123456738",
                 {QuarterAgg{123'456'789, 3}, {4'500'000, 3}, {4'500'000, 3}, {4'600'050, 3}}),
        employee("A02", "HE\u0301LE\u0300NE", "Nai\u0308ma", "900123456712",
                 {QuarterAgg{}, {3'000'000, 2}, {}, {}}),
        employee("A03", "\u0628\u0646 \u0639\u0644\u064A", "\u0645\u062D\u0645\u062F",
                 "880101010199", {QuarterAgg{2'000'000, 3}, {2'000'000, 3}, {}, {}}),
        employee("A04", "ABDELKADER-BENMOUSSA-OULD-HAMOUDA-DE-LA-SOUMMAM", "Jean-Baptiste-Marie",
                 "770000964343", {QuarterAgg{}, {}, {0, 2}, {-250, 1}}),
        employee("A05", "SMAIL \u2713", "Rayan \U0001F600", "", {QuarterAgg{}, {}, {}, {100, 1}}),
        employee("A06", "SAIDI", "Karim", "800101000011", {QuarterAgg{6'000'000, 3}, {}, {}, {}}),
        employee("A07", "EXCLU", "Louis", "810202000022", {QuarterAgg{6'000'000, 3}, {}, {}, {}}),
        employee("A08", "SANSPAIE", "Lina", "820303000033", {}),
        employee("A09", "ANCIEN", "Paul", "830404000044", {}),
    };
    scan.employees[5].no_cnas = true;
    scan.employees[8].years = {{2023, {QuarterAgg{6'000'000, 3}, {}, {}, {}}}};
    scan.employees[0].exit_date = "2024-09-30";
    scan.years = {2024, 2023};
    return scan;
}

PackInput sample_input() {
    PackInput input;
    input.excluded = {"A07"};
    input.employer_number = "1612345678";
    input.company_name = "SARL \u00C9toile \"Oran\"";
    input.address = "12 rue Didouche, Alger";
    input.paying_centre = "1601";
    return input;
}

class SummaryTest : public ::testing::Test {
protected:
    // Builds the pack and its summary, writes it and reads it back.
    void make(const ScanResult& scan, const PackInput& input) {
        auto pack = pack::build_signed_pack(scan, 2024, input);
        ASSERT_TRUE(pack.has_value()) << pack.error();
        pack_ = std::move(*pack);
        auto pdf = build_summary_pdf(pack_.document, pack_.file_name, kMade);
        ASSERT_TRUE(pdf.has_value()) << pdf.error();
        file_ = dir_.path() / "summary.pdf";
        std::ofstream(file_, std::ios::binary) << *pdf;
        text_ = pdftotext("");
    }
    std::string pdftotext(const std::string& options) const {
        return output_of("pdftotext -layout " + options + " '" + file_.string() + "' - 2>&1");
    }

    TempDir dir_;
    PackOutput pack_;
    fs::path file_;
    std::string text_;
};

TEST_F(SummaryTest, ReadsBackAsThePackItSummarises) {
    make(sample_scan(), sample_input());
    EXPECT_EQ(text_.find("Syntax"), std::string::npos) << "poppler complained: " << text_;
    const auto json = nlohmann::ordered_json::parse(pack_.json);

    EXPECT_NE(text_.find("D\u00E9claration annuelle des salaires \u2014 2024"), std::string::npos);
    for (const char* field : {"SARL \u00C9toile \"Oran\"", "12 rue Didouche, Alger", "1612345678",
                              "1601", "Raison sociale", "Matricule employeur", "Centre payeur",
                              "Adresse", "Type de d\u00E9claration"}) {
        SCOPED_TRACE(field);
        EXPECT_NE(text_.find(field), std::string::npos);
    }

    // every declared NAS, once, on its row; the row's year total beside it
    for (const auto& e : json.at("employees")) {
        const std::string nas = e.at("nas");
        if (nas.empty()) continue;
        SCOPED_TRACE(nas);
        EXPECT_EQ(count_of(text_, nas), 1u);
    }
    const std::string benali = text_.substr(text_.find("850123456738"));
    const std::string benali_row = benali.substr(0, benali.find('\n'));
    for (const char* cell : {"BENALI", "Mohamed", "15/04/1985", "15/03/2010", "30/09/2024",
                             "1 234 567,89", "46 000,50", "1 370 568,39"}) {
        SCOPED_TRACE(cell);
        EXPECT_NE(benali_row.find(cell), std::string::npos) << benali_row;
    }

    // the totals are the sums of the pack's own amounts, in the French form
    std::array<std::int64_t, 4> quarter{};
    std::array<std::size_t, 4> employees{};
    std::int64_t year = 0;
    for (const auto& e : json.at("employees")) {
        for (const auto& [key, q] : e.at("quarters").items()) {
            const std::string amount = q.at("salaire");
            const std::size_t dot = amount.find('.');
            const std::int64_t cents =
                std::stoll(amount.substr(0, dot)) * 100 +
                (amount[0] == '-' ? -1 : 1) * std::stoll(amount.substr(dot + 1));
            quarter[std::stoul(key) - 1] += cents;
            ++employees[std::stoul(key) - 1];
            year += cents;
        }
    }
    const std::string totals = text_.substr(text_.find("Totaux de la d\u00E9claration"));
    const auto line_of = [&](const std::string& label) {
        const std::string from = totals.substr(totals.find(label));
        return from.substr(0, from.find('\n'));
    };
    const std::string counts = line_of("Salari\u00E9s d\u00E9clar\u00E9s");
    const std::string amounts = line_of("Salaires d\u00E9clar\u00E9s");
    std::size_t at = 0;
    for (std::size_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        const std::string shown = as_read(french_amount(quarter[q]) + " DA");
        at = amounts.find(shown, at);
        EXPECT_NE(at, std::string::npos) << amounts;
        EXPECT_NE(counts.find(" " + std::to_string(employees[q]) + " "), std::string::npos) << counts;
    }
    EXPECT_NE(amounts.find(as_read(french_amount(year) + " DA"), at), std::string::npos) << amounts;
    EXPECT_EQ(json.at("employees").size(), 5u);
    EXPECT_NE(counts.rfind(" 5"), std::string::npos) << counts;
    EXPECT_NE(
        text_.find(as_read("5 salari\u00E9s d\u00E9clar\u00E9s \u2014 total d\u00E9clar\u00E9 "
                           "par le pack " +
                           french_amount(year) + " DA")),
        std::string::npos);

    // the footer: file name, signature whole, when it was made, what it is
    EXPECT_EQ(count_of(text_, "Pack : " + pack_.file_name), 1u);
    EXPECT_EQ(count_of(text_, std::string(json.at("signature"))), 1u);
    EXPECT_NE(text_.find("R\u00E9capitulatif \u00E9tabli le 15/01/2026 \u00E0 09:30."),
              std::string::npos);
    EXPECT_NE(text_.find("n'est pas lui-m\u00EAme une d\u00E9claration."), std::string::npos);
    EXPECT_NE(text_.find("Page 1 / 1"), std::string::npos);

    // left out, each with why; the one of 2023 only is not of the year's payroll
    const std::string left = text_.substr(text_.find("Salari\u00E9s pay\u00E9s en 2024 absents du pack (3)"));
    for (const auto& [name, why] : std::vector<std::pair<std::string, std::string>>{
             {"SAIDI", "Marqu\u00E9 NO_CNAS, non inclus"},
             {"EXCLU", "Exclu par l'utilisateur"},
             {"SANSPAIE", "Aucun salaire ni mois dans l'ann\u00E9e"}}) {
        SCOPED_TRACE(name);
        const std::string from = left.substr(left.find(name));
        EXPECT_NE(from.substr(0, from.find('\n')).find(why), std::string::npos);
        EXPECT_EQ(count_of(text_, name), 1u) << "in the list, not in the table";
    }
    EXPECT_EQ(text_.find("ANCIEN"), std::string::npos);
}

// The payroll mass of the window and of the check counts a regularisation
// without months that the pack leaves out, and leaves out the negative quarter
// with a month of an employee paid nothing else, which the pack writes: under
// the totals, the summary gives that mass, why it differs, and the quarters.
TEST_F(SummaryTest, UnderTheTotalsThePayrollMassAndTheQuartersItCountsApart) {
    ScanResult scan = sample_scan();
    scan.employees[1].years[2024][2] = QuarterAgg{-1'800'000, 0};  // HÉLÈNE, T3
    const PackInput input = sample_input();
    make(scan, input);
    const std::int64_t mass = payroll_mass(
        declared_effs({&scan, 2024, &input.excluded, &input.fixes, input.include_no_cnas}));
    const std::string sentence = as_read(
        "Masse salariale de l'aper\u00E7u : " + french_amount(mass) +
        " DA, dont -18 000,00 DA de r\u00E9gularisations sans mois, non reprises dans le pack, "
        "hors -2,50 DA de trimestres avec mois de salari\u00E9s sans salaire positif, repris dans "
        "le pack.");
    const std::size_t at = text_.find(sentence);
    ASSERT_NE(at, std::string::npos) << text_;
    EXPECT_GT(at, text_.find("Totaux de la d\u00E9claration"));
    const std::string list = text_.substr(at, text_.find("absents du pack") - at);
    const auto row_of = [&](const std::string& name) {
        const std::size_t from = list.find(name);
        return from == std::string::npos ? std::string()
                                         : list.substr(from, list.find('\n', from) - from);
    };
    const std::string helene = row_of("H\u00C9L\u00C8NE");
    for (const char* cell : {"Na\u00EFma", "3e trimestre", " 0 ", "-18 000,00",
                             "Sans mois : dans la masse salariale, pas dans le pack"}) {
        SCOPED_TRACE(cell);
        EXPECT_NE(helene.find(cell), std::string::npos) << list;
    }
    const std::string abdelkader = row_of("ABDELKADER");
    for (const char* cell : {"4e trimestre", " 1 ", "-2,50",
                             "Salari\u00E9 sans salaire positif : dans le pack, pas dans la masse "
                             "salariale"}) {
        SCOPED_TRACE(cell);
        EXPECT_NE(abdelkader.find(cell), std::string::npos) << list;
    }

    // a pack that counts every quarter as the payroll mass does says nothing of it
    scan.employees[1].years[2024][2] = QuarterAgg{};
    scan.employees[3].years[2024][3] = QuarterAgg{};
    make(scan, input);
    EXPECT_EQ(text_.find("Masse salariale"), std::string::npos) << text_;
}

TEST_F(SummaryTest, NamesAreShownAsTheWindowShowsThem) {
    make(sample_scan(), sample_input());
    // accents composed
    EXPECT_NE(text_.find("H\u00C9L\u00C8NE"), std::string::npos);
    EXPECT_NE(text_.find("Na\u00EFma"), std::string::npos);
    // Arabic joined: the presentation forms of the display form are drawn
    const std::u32string joined = code_points(visual_text("\u0645\u062D\u0645\u062F"));
    const std::u32string read = code_points(pdftotext("-raw"));
    for (const char32_t c : joined) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_GE(c, 0xFE70u) << "a joined form";
        EXPECT_NE(read.find(c), std::u32string::npos);
    }
    // a name too long for its column is cut with an ellipsis
    const std::string cut = text_.substr(text_.find("ABDELKADER-BEN"));
    EXPECT_NE(cut.substr(0, cut.find(' ')).find("\u2026"), std::string::npos) << cut;
    EXPECT_EQ(text_.find("DE-LA-SOUMMAM"), std::string::npos);
    // a symbol DejaVu has is drawn; an emoji beyond U+FFFF is the replacement character
    EXPECT_NE(text_.find("SMAIL \u2713"), std::string::npos);
    EXPECT_NE(text_.find("Rayan \uFFFD"), std::string::npos);
    // negative quarter, month without salary
    EXPECT_NE(text_.find("-2,50"), std::string::npos);
    EXPECT_NE(text_.find("0,00"), std::string::npos);
}

TEST_F(SummaryTest, ANulIsPrintedAsTheMarkTheWindowShows) {
    ScanResult scan = sample_scan();
    scan.employees[0].last_name = std::string("BEN\0ALI", 7);
    scan.employees[0].nas = std::string("850123456738\0", 13);
    scan.employees[7].first_name = std::string("\0Lina", 5);  // left out: nothing in 2024
    make(scan, sample_input());
    EXPECT_NE(text_.find("BEN\u2400ALI"), std::string::npos) << text_;
    EXPECT_NE(text_.find("850123456738\u2400"), std::string::npos);
    EXPECT_NE(text_.find("\u2400Lina"), std::string::npos);
    // the mark is drawn from the face the window takes it from
    EXPECT_NE(output_of("pdffonts '" + file_.string() + "'").find("Symbola"), std::string::npos);
}

TEST_F(SummaryTest, EveryFaceIsEmbeddedAsASubsetWithItsCharacterMap) {
    make(sample_scan(), sample_input());
    const std::string fonts = output_of("pdffonts '" + file_.string() + "'");
    std::istringstream lines(fonts);
    std::string line;
    std::set<std::string> faces;
    int rows = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0) continue;
        ++rows;
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        ASSERT_GE(f.size(), 8u) << line;
        const std::string name = f[0];
        EXPECT_EQ(name.substr(6, 1), "+") << "a subset's tag: " << line;
        faces.insert(name.substr(7, name.find_first_of(",-", 7) - 7));
        // emb sub uni, before the object number
        const std::size_t n = f.size();
        EXPECT_EQ(f[n - 5], "yes") << "embedded: " << line;
        EXPECT_EQ(f[n - 4], "yes") << "subset: " << line;
        EXPECT_EQ(f[n - 3], "yes") << "character map: " << line;
    }
    // Jakarta regular and bold, DejaVu Sans (Arabic, ✓, �) and Sans Mono (signature)
    EXPECT_EQ(rows, 4) << fonts;
    EXPECT_EQ(faces, (std::set<std::string>{"PlusJakartaSans", "DejaVuSans", "DejaVuSansMono"}))
        << fonts;
}

TEST_F(SummaryTest, LongTablesRepeatTheirHeaderAndNeverSplitARow) {
    ScanResult scan;
    scan.company = ScanCompany{"1612345678", "SARL Atlas", "Alger", "1601"};
    scan.years = {2024};
    for (int i = 0; i < 150; ++i) {
        char nas[16];
        std::snprintf(nas, sizeof nas, "9%011d", i);
        scan.employees.push_back(employee("M" + std::to_string(1000 + i), "NOM" + std::to_string(i),
                                          "Pr\u00E9nom", nas,
                                          {QuarterAgg{100'000 + i, 3}, {}, {}, {}}));
    }
    for (int i = 0; i < 80; ++i) {  // a left-out list that runs over a page
        scan.employees.push_back(employee("X" + std::to_string(1000 + i), "VIDE" + std::to_string(i),
                                          "", "", {}));
    }
    make(scan, PackInput{});
    const SummaryLayout layout = summary_layout(pack_.document);
    ASSERT_GE(layout.pages, 4u);
    const std::string info = output_of("pdfinfo '" + file_.string() + "'");
    const std::size_t pages_at = info.find("Pages:");
    ASSERT_NE(pages_at, std::string::npos) << info;
    EXPECT_EQ(std::stoul(info.substr(pages_at + 6)), layout.pages) << info;

    std::size_t rows = 0;
    std::size_t left_out = 0;
    for (std::size_t page = 1; page <= layout.pages; ++page) {
        SCOPED_TRACE(page);
        const std::string p = std::to_string(page);
        const std::string text = pdftotext("-f " + p + " -l " + p);
        EXPECT_NE(text.find("Page " + p + " / " + std::to_string(layout.pages)), std::string::npos);
        const std::size_t on_page = count_of(text, " 9000000");
        if (on_page > 0) {
            EXPECT_NE(text.find("Salaire (DA)"), std::string::npos) << "the header row";
            EXPECT_LE(on_page, page == 1 ? layout.first_page_rows : layout.page_rows);
        }
        // each row whole on its line: its number, NAS, name and amounts
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(" 9000000");
            if (at == std::string::npos) continue;
            const int i = std::stoi(line.substr(at + 2, 11));  // the NAS after its 9
            EXPECT_NE(line.find(std::to_string(i + 1) + " "), std::string::npos) << line;
            EXPECT_NE(line.find("NOM" + std::to_string(i) + " "), std::string::npos) << line;
            EXPECT_EQ(count_of(line, as_read(french_amount(100'000 + i))), 2u) << line;
            ++rows;
        }
        left_out += count_of(text, "Aucun salaire ni mois");
        if (page > 1 && count_of(text, "Aucun salaire ni mois") > 0) {
            EXPECT_NE(text.find("Motif"), std::string::npos) << "the list's header row";
        }
    }
    EXPECT_EQ(rows, 150u);
    EXPECT_EQ(left_out, 80u);
}

// A date the checks cannot take for a calendar date is printed as the pack
// holds it, marked, and the mark is explained on the page where it stands.
TEST_F(SummaryTest, DatesTheChecksFlagArePrintedAsWrittenAndMarked) {
    ScanResult scan;
    scan.company = ScanCompany{"1612345678", "SARL Atlas", "Alger", "1601"};
    scan.years = {2024};
    for (int i = 0; i < 60; ++i) {
        scan.employees.push_back(employee("M" + std::to_string(100 + i), "NOM" + std::to_string(i),
                                          "Karim", "", {QuarterAgg{6'000'000, 3}, {}, {}, {}}));
    }
    scan.employees[58].hire_date = "00/00/2017";
    scan.employees[58].exit_date = "31/04/2025";
    scan.employees[59].birth_date = "5/1/2008";
    make(scan, PackInput{});
    ASSERT_EQ(summary_layout(pack_.document).pages, 2u);
    ASSERT_LT(summary_layout(pack_.document).first_page_rows, 59u);
    const std::string note =
        "\u26A0 Date illisible, impossible ou \u00E0 jour/mois inconnus : imprim\u00E9e telle "
        "que le pack la porte, \u00E0 v\u00E9rifier.";

    const std::string first = pdftotext("-f 1 -l 1");
    EXPECT_EQ(first.find("\u26A0"), std::string::npos) << "no mark, no note: " << first;
    const std::string second = pdftotext("-f 2 -l 2");
    const std::string row58 = second.substr(second.find("NOM58 "));
    for (const char* cell : {"15/04/1985", "00/00/2017 \u26A0", "31/04/2025 \u26A0"}) {
        SCOPED_TRACE(cell);
        EXPECT_NE(row58.substr(0, row58.find('\n')).find(cell), std::string::npos) << row58;
    }
    EXPECT_NE(second.find("5/1/2008 \u26A0"), std::string::npos);
    EXPECT_EQ(count_of(second, note), 1u) << second;
}

// The dots of ink of a page rendered in grey at 72 dots per inch (one dot a
// point), from pdftoppm's PGM.
int ink_of(const fs::path& pdf) {
    const std::string pgm = output_of("pdftoppm -gray -r 72 '" + pdf.string() + "'");
    std::istringstream in(pgm);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    const std::string pixels = pgm.substr(static_cast<std::size_t>(in.tellg()));
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](char c) {
        return static_cast<unsigned char>(c) < 128;
    }));
}

TEST(SummaryPdf, JoinedArabicLettersAreDrawnWhole) {
    // DejaVu draws Beh's joined forms from parts that are themselves made of
    // parts: every level must be in the embedded subset, not only the dot
    TempDir dir;
    const auto ink = [&](const char* word) {
        auto doc = pdf::Document::create();
        EXPECT_TRUE(doc.has_value()) << doc.error();
        doc->add_page(600, 200);
        doc->text(100, 60, visual_text(word), pdf::Face::Regular, 100, pdf::Rgb{});
        const auto bytes = doc->finish();
        EXPECT_TRUE(bytes.has_value()) << bytes.error();
        const fs::path file = dir.path() / "word.pdf";
        std::ofstream(file, std::ios::binary) << *bytes;
        return ink_of(file);
    };
    // Three joined Behs (initial, medial, final) hold twice the ink of a lone
    // one; with their dots alone they hold hardly more.
    const int alone = ink("\u0628");
    const int joined = ink("\u0628\u0628\u0628");
    EXPECT_GT(joined, alone * 16 / 10) << "alone " << alone << ", joined " << joined;
}

// ---- the texts ---------------------------------------------------------------------------

TEST(SummaryTexts, FrenchAmountsAndCounts) {
    struct Case {
        std::int64_t cents;
        const char* shown;
    };
    const Case cases[] = {
        {0, "0,00"},
        {5, "0,05"},
        {-150, "-1,50"},
        {99'999, "999,99"},
        {100'000, "1\u00A0000,00"},
        {123'456'789, "1\u00A0234\u00A0567,89"},
        {std::numeric_limits<std::int64_t>::min(),
         "-92\u00A0233\u00A0720\u00A0368\u00A0547\u00A0758,08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        EXPECT_EQ(french_amount(c.cents), c.shown);
    }
    EXPECT_EQ(french_number(0), "0");
    EXPECT_EQ(french_number(999), "999");
    EXPECT_EQ(french_number(29'997), "29\u00A0997");
    EXPECT_EQ(french_number(1'000'000), "1\u00A0000\u00A0000");
}

TEST(SummaryTexts, DatesAsJJMMAAAAWhenTheyReadAsDates) {
    struct Case {
        const char* written;
        const char* shown;
    };
    const Case cases[] = {
        {"1985-04-15", "15/04/1985"},        {"15/04/1985", "15/04/1985"},
        {"5/1/2008", "5/1/2008 \u26A0"},     {"15041985", "15/04/1985"},
        {"1993-02-30", "1993-02-30 \u26A0"}, {"1974-00-00", "1974-00-00 \u26A0"},
        {"11/04/86", "11/04/86 \u26A0"},     {"", ""},
        {"inconnue", "inconnue \u26A0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(french_date(c.written), c.shown);
    }
}

TEST(SummaryTexts, FileNameFollowsThePacks) {
    PackDocument doc;
    doc.year = 2024;
    doc.company.employer_number = "1612345678";
    EXPECT_EQ(summary_file_name(doc), "recapitulatif-2024-1612345678.pdf");
    doc.company.employer_number = "16/12:34";
    EXPECT_EQ(summary_file_name(doc), "recapitulatif-2024-16-12-34.pdf");
    doc.company.employer_number = "";
    EXPECT_EQ(summary_file_name(doc), "recapitulatif-2024-brouillon.pdf");
}

}  // namespace
}  // namespace salvane
