// Tests of the signed pack: a golden file whose bytes and SHA-256 were written
// out by hand, the round trip a reader does to check the signature, the
// employer and employee selection, salary texts and string escaping.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dbf.hpp"
#include "pack.hpp"
#include "validate.hpp"

namespace salvane {
namespace {

// Builds a scanned employee with only its matricule and its quarters per year; every other field
// keeps its default until set afterwards.
EmployeeScan employee(std::string matricule, std::map<std::uint32_t, YearQuarters> years) {
    EmployeeScan e;
    e.matricule = std::move(matricule);
    e.years = std::move(years);
    return e;
}

// A year's four quarters in order, T1 to T4. Each QuarterAgg is written {salary in cents, months},
// and {} is a default QuarterAgg.
YearQuarters quarters(QuarterAgg t1, QuarterAgg t2, QuarterAgg t3, QuarterAgg t4) {
    return {t1, t2, t3, t4};
}

// The scan behind the golden file.
ScanResult golden_scan() {
    // For 2024 with golden_input, three employees are written: E001, E003 and E006. E002 is
    // NO_CNAS, E004 has nothing and E005 is excluded. The scanned company name, address and centre
    // lose to the typed ones.
    ScanResult scan;
    scan.company = ScanCompany{"1234567890", "ignored: the input's name wins", "ignored",
                               "ignored"};

    // In E001's 2024, T3 (-2.50, no month) is left out of the pack, while T4 (-1.50, one month) is
    // written as "-1.50". The 2023 pay does not count for 2024.
    EmployeeScan e1 = employee("E001", {{2023, quarters({9, 3}, {}, {}, {})},
                                        {2024, quarters({4'500'000, 3}, {}, {-250, 0}, {-150, 1})}});
    e1.nas = "850123456738";
    e1.last_name = "Benali";
    e1.first_name = "Karim";
    e1.birth_date = "1985-04-15";
    e1.hire_date = "2010-01-01";
    e1.function = "Comptable";

    EmployeeScan e2 = employee("E002", {{2024, quarters({6'000'000, 3}, {}, {}, {})}});
    e2.no_cnas = true;

    // E003 has no NAS, which makes missing_nas_count 1. Its T2 has two months and zero pay and is
    // still written, as "0.00".
    EmployeeScan e3 = employee("E003", {{2024, quarters({}, {0, 2}, {}, {})}});
    e3.last_name = "Haddad";
    e3.first_name = "Nadia";

    EmployeeScan e4 = employee("E004", {{2024, quarters({}, {}, {}, {})}});
    e4.last_name = "Vide";

    EmployeeScan e5 = employee("E005", {{2024, quarters({6'000'000, 3}, {}, {}, {})}});

    // golden_input overrides E006's scanned fields one by one. hire_date is not corrected and
    // survives as 2015-03-01, while birth_date is corrected to empty and is written empty.
    EmployeeScan e6 = employee("E006", {{2024, quarters({}, {}, {123'456, 3}, {})}});
    e6.nas = "111";
    e6.last_name = "Scanned";
    e6.birth_date = "1990-01-01";
    e6.hire_date = "2015-03-01";
    e6.function = "Scanned";

    scan.employees = {e1, e2, e3, e4, e5, e6};
    scan.years = {2024, 2023};
    return scan;
}

PackInput golden_input() {
    PackInput input;
    input.excluded = {"E005"};
    EmpFix& fix = input.fixes["E006"];
    // The NAS is trimmed to 9001234567, the leading no-break space included, while the tab ending
    // last_name is kept and written as an escape.
    fix.nas = "\u00A0 9001234567 ";
    fix.last_name = "Aït-Saïd\t";
    fix.first_name = "Lyès";
    fix.birth_date = "";
    // The backslash and the control character below 0x20 come out escaped in both the body and the
    // file.
    fix.function = "Chef \\ équipe\x1f";
    // An empty employer number counts as none typed, so the scanned one is used. The name, address
    // and centre are different: typed empty, they are written empty, as the typed case further on
    // shows.
    input.employer_number = "";  // empty: the scanned number is written
    input.company_name = "Sarl \"Étoile\" / Oran";
    input.address = "Oran";
    input.paying_centre = "31001";
    return input;
}

// Written by hand; its SHA-256 computed apart with `printf '%s' BODY | sha256sum`.
constexpr std::string_view kGoldenBody =
    R"json({"format":"salvane-pack","version":1,"annee":2024,"company":{"matriculeEmployeur":"1234567890","raisonSociale":"Sarl \"Étoile\" / Oran","adresse":"Oran","centrePayeur":"31001","typeDeclaration":"N"},"employees":[{"nas":"850123456738","nom":"Benali","prenom":"Karim","dateNaissance":"1985-04-15","dateEntree":"2010-01-01","dateSortie":"","unite":"M","fonction":"Comptable","quarters":{"1":{"jours":"3","salaire":"45000.00"},"4":{"jours":"1","salaire":"-1.50"}}},{"nas":"","nom":"Haddad","prenom":"Nadia","dateNaissance":"","dateEntree":"","dateSortie":"","unite":"M","fonction":"","quarters":{"2":{"jours":"2","salaire":"0.00"}}},{"nas":"9001234567","nom":"Aït-Saïd\t","prenom":"Lyès","dateNaissance":"","dateEntree":"2015-03-01","dateSortie":"","unite":"M","fonction":"Chef \\ équipe\u001f","quarters":{"3":{"jours":"3","salaire":"1234.56"}}}]})json";
// The SHA-256 of kGoldenBody in lowercase hex, as sha256_hex returns it; the file carries it as
// its last member.
constexpr std::string_view kGoldenSignature =
    "0f4206f4a72db0691954ed554474cfb4f21888e55b577301f8ab333bedafc637";
// The body's members, pretty-printed with two-space indents and non-ASCII text left raw, with
// signature appended last. Removing signature and dumping compactly gives the body back byte for
// byte.
constexpr std::string_view kGoldenFile = R"json({
  "format": "salvane-pack",
  "version": 1,
  "annee": 2024,
  "company": {
    "matriculeEmployeur": "1234567890",
    "raisonSociale": "Sarl \"Étoile\" / Oran",
    "adresse": "Oran",
    "centrePayeur": "31001",
    "typeDeclaration": "N"
  },
  "employees": [
    {
      "nas": "850123456738",
      "nom": "Benali",
      "prenom": "Karim",
      "dateNaissance": "1985-04-15",
      "dateEntree": "2010-01-01",
      "dateSortie": "",
      "unite": "M",
      "fonction": "Comptable",
      "quarters": {
        "1": {
          "jours": "3",
          "salaire": "45000.00"
        },
        "4": {
          "jours": "1",
          "salaire": "-1.50"
        }
      }
    },
    {
      "nas": "",
      "nom": "Haddad",
      "prenom": "Nadia",
      "dateNaissance": "",
      "dateEntree": "",
      "dateSortie": "",
      "unite": "M",
      "fonction": "",
      "quarters": {
        "2": {
          "jours": "2",
          "salaire": "0.00"
        }
      }
    },
    {
      "nas": "9001234567",
      "nom": "Aït-Saïd\t",
      "prenom": "Lyès",
      "dateNaissance": "",
      "dateEntree": "2015-03-01",
      "dateSortie": "",
      "unite": "M",
      "fonction": "Chef \\ équipe\u001f",
      "quarters": {
        "3": {
          "jours": "3",
          "salaire": "1234.56"
        }
      }
    }
  ],
  "signature": "0f4206f4a72db0691954ed554474cfb4f21888e55b577301f8ab333bedafc637"
})json";

TEST(Pack, GoldenFileBytesAndSignature) {
    // The constant is checked against the hash first, so a failing comparison below cannot come
    // from a wrong constant.
    EXPECT_EQ(pack::sha256_hex(kGoldenBody), kGoldenSignature);

    const auto out = pack::build_signed_pack(golden_scan(), 2024, golden_input());
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->json, kGoldenFile);
    // The file name is salvbox-, the year, a dash and the employer number. The counts are of
    // written employees and of those written with an empty NAS.
    EXPECT_EQ(out->file_name, "salvbox-2024-1234567890.salvbox");
    EXPECT_EQ(out->employee_count, 3u);
    EXPECT_EQ(out->missing_nas_count, 1u);
}

TEST(Pack, SignatureChecksAfterRoundTrip) {
    const auto out = pack::build_signed_pack(golden_scan(), 2024, golden_input());
    ASSERT_TRUE(out.has_value()) << out.error();
    // ordered_json keeps the members in file order, which the signature depends on, and dump()
    // with no indent writes the compact form the body was hashed in.
    auto doc = nlohmann::ordered_json::parse(out->json);
    const std::string signature = doc.at("signature").get<std::string>();
    doc.erase("signature");
    const std::string body = doc.dump();
    EXPECT_EQ(body, kGoldenBody);
    EXPECT_EQ(pack::sha256_hex(body), signature);
}

TEST(Pack, NobodyWrittenIsTheOnlyError) {
    const ScanResult scan = golden_scan();
    PackInput input = golden_input();
    struct Case {
        const char* name;
        std::uint32_t year;
        Exclusions excluded;
    };
    // Each case writes nobody. No one is paid in 2031; in 2023 only E001 has pay, and it is
    // excluded; in 2024 everyone who would be written is excluded, and E002 and E004 are left out
    // anyway.
    const Case cases[] = {
        {"year without pay", 2031, {}},
        {"paid only by an excluded employee", 2023, {"E001"}},
        {"everyone excluded", 2024, {"E001", "E003", "E005", "E006"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input.excluded = c.excluded;
        const auto out = pack::build_signed_pack(scan, c.year, input);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error(),
                  "Aucun salarié payé en " + std::to_string(c.year) + " dans ce dossier.");
    }
    // A default scan and input with year 0 give the same message, so an empty scan is not a
    // separate error.
    EXPECT_EQ(pack::build_signed_pack(ScanResult{}, 0, {}).error(),
              "Aucun salarié payé en 0 dans ce dossier.");
}

TEST(Pack, CompanyFieldsAndFileName) {
    ScanResult scan = golden_scan();
    struct Case {
        const char* name;
        bool scanned_company;
        PackInput input;
        PackCompany expected;
        const char* file_name;
    };
    // typed has every company field present and the text fields empty; those are written empty
    // rather than taken from the scan.
    PackInput typed;
    typed.employer_number = "0987654321";
    typed.company_name = "";  // present and empty: written empty
    typed.address = "";
    typed.paying_centre = "";
    PackInput absent;  // nothing typed: the scan's texts
    // What a file name cannot hold becomes a dash in it; the pack keeps the text as typed.
    PackInput odd = typed;
    odd.employer_number = "06123/45678";
    PackInput hostile = typed;
    hostile.employer_number = "..\\a:b*c?\"d<e>f|g\x01";
    // In the hostile case the dots and letters stay, while each backslash, colon, star, question
    // mark, quote, angle bracket, bar and the 0x01 control becomes a dash, so a question mark
    // followed by a quote gives two dashes.
    const Case cases[] = {
        {"separator", true, odd, {"06123/45678", "", "", ""}, "salvbox-2024-06123-45678.salvbox"},
        {"every forbidden character", true, hostile, {"..\\a:b*c?\"d<e>f|g\x01", "", "", ""},
         "salvbox-2024-..-a-b-c--d-e-f-g-.salvbox"},
        {"typed", true, typed, {"0987654321", "", "", ""}, "salvbox-2024-0987654321.salvbox"},
        {"absent", true, absent, {"1234567890", "ignored: the input's name wins", "ignored",
                                  "ignored"},
         "salvbox-2024-1234567890.salvbox"},
        {"no scanned employer", false, golden_input(), {"", "Sarl \"Étoile\" / Oran", "Oran",
                                                        "31001"},
         "salvbox-2024-brouillon.salvbox"},
        {"nothing at all", false, absent, {"", "", "", ""}, "salvbox-2024-brouillon.salvbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // reset() is never undone, so the cases with a scanned company must come before the two
        // without one. With no scanned company and no employer number typed, the name ends in
        // brouillon.
        if (!c.scanned_company) scan.company.reset();
        EXPECT_EQ(pack::pack_company(scan, c.input), c.expected);
        const auto out = pack::build_signed_pack(scan, 2024, c.input);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->file_name, c.file_name);
        // typeDeclaration is N in every pack, whatever the company fields.
        EXPECT_NE(out->json.find("\"typeDeclaration\": \"N\""), std::string::npos);
    }
}

TEST(Pack, SalaryText) {
    struct Case {
        std::int64_t cents;
        const char* text;
    };
    // Cents become units, a point and exactly two digits. The sign is kept when the units are zero
    // (-5 gives -0.05), and both int64 extremes convert exactly, the minimum included, although
    // its magnitude has no int64 value.
    const Case cases[] = {
        {123456, "1234.56"},
        {4'500'000, "45000.00"},
        {5, "0.05"},
        {10, "0.10"},
        {0, "0.00"},
        {-150, "-1.50"},
        {-5, "-0.05"},
        {std::numeric_limits<std::int64_t>::max(), "92233720368547758.07"},
        {std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pack::salary_text(c.cents), c.text);
    }
}

TEST(Pack, StringEscaping) {
    struct Case {
        const char* name;
        std::string text;
        const char* written;  // as it stands between the quotes, in body and file
    };
    const Case cases[] = {
        {"quote and backslash", "a\"b\\c", R"(a\"b\\c)"},
        {"short escapes", "\b\t\n\f\r", R"(\b\t\n\f\r)"},
        {"other controls lowercase", std::string("\x00\x01\x0b\x1f", 4), R"(\u0000\u0001\u000b\u001f)"},
        {"solidus and DEL raw", "a/b\x7f", "a/b\x7f"},
        {"non-ASCII raw", "Étoile ﷲ 😀", "Étoile ﷲ 😀"},
        {"malformed UTF-8 replaced", "a\xff" "b", "a\xEF\xBF\xBD" "b"},
        {"truncated sequence at the end", "a\xC3", "a\xEF\xBF\xBD"},
    };
    const ScanResult scan = golden_scan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackInput input;
        input.company_name = c.text;
        const auto out = pack::build_signed_pack(scan, 2024, input);
        ASSERT_TRUE(out.has_value());
        // Checked first in the file, where a space follows the colon, then in the re-dumped body,
        // where none does. The trailing comma ties the match to the whole value, since adresse
        // follows raisonSociale.
        const std::string member = std::string("\"raisonSociale\": \"") + c.written + "\",";
        EXPECT_NE(out->json.find(member), std::string::npos) << out->json;
        auto doc = nlohmann::ordered_json::parse(out->json);
        const std::string signature = doc.at("signature").get<std::string>();
        doc.erase("signature");
        const std::string body = doc.dump();
        EXPECT_NE(body.find(std::string("\"raisonSociale\":\"") + c.written + "\","),
                  std::string::npos);
        // The signature must still match after the round trip, so the escapes above are exactly
        // the ones ordered_json::dump writes.
        EXPECT_EQ(pack::sha256_hex(body), signature);
    }
}

// The last names of a written list, in order.
std::vector<std::string> pack_names(const std::vector<PackEmployee>& list) {
    std::vector<std::string> out;
    for (const PackEmployee& e : list) out.push_back(e.last_name);
    return out;
}

// The pack writes quarters with months even without positive pay, while the
// declared list (and so the checks and counters) leaves such employees out.
TEST(Pack, SelectionDiffersFromDeclaredEmployees) {
    ScanResult scan;
    const auto add = [&](std::string name, YearQuarters q, bool no_cnas = false) {
        EmployeeScan e = employee("M" + std::to_string(scan.employees.size()), {{2024, q}});
        e.last_name = std::move(name);
        e.no_cnas = no_cnas;
        scan.employees.push_back(std::move(e));
    };
    // The matricules are M0 to M7 in the order added, and M6 is excluded below.
    add("paid T4 only", quarters({}, {}, {}, {6'000'000, 3}));
    add("months no pay", quarters({}, {0, 2}, {}, {}));
    add("negative with month", quarters({-250, 1}, {}, {}, {}));
    add("negative without month", quarters({-250, 0}, {}, {}, {}));
    add("nothing", quarters({}, {}, {}, {}));
    add("no cnas", quarters({6'000'000, 3}, {}, {}, {}), true);
    add("excluded", quarters({6'000'000, 3}, {}, {}, {}));
    add("one centime", quarters({1, 0}, {}, {}, {}));

    // The pack writes M1 (months, zero pay) and M2 (negative with a month); the declared list
    // takes only M0, M7 (one centime, no month) and M5 when NO_CNAS is included. M3 and M4 are in
    // neither, and both lists keep scan order.
    for (const bool include : {false, true}) {
        SCOPED_TRACE(include ? "NO_CNAS included" : "NO_CNAS left out");
        PackInput input;
        input.include_no_cnas = include;
        input.excluded = {"M6"};
        const auto written = pack::pack_employees(scan, 2024, input);
        // declared_effs is given the same scan, year, exclusions, corrections and NO_CNAS choice
        // as the pack.
        const auto declared =
            declared_effs({&scan, 2024, &input.excluded, &input.fixes, include});

        std::vector<std::string> expected_written = {"paid T4 only", "months no pay",
                                                     "negative with month"};
        std::vector<std::string> expected_declared = {"paid T4 only"};
        if (include) {
            expected_written.push_back("no cnas");
            expected_declared.push_back("no cnas");
        }
        expected_written.push_back("one centime");
        expected_declared.push_back("one centime");
        EXPECT_EQ(pack_names(written), expected_written);
        std::vector<std::string> declared_names;
        for (const Effective& e : declared) declared_names.push_back(e.last_name);
        EXPECT_EQ(declared_names, expected_declared);
    }

    // With a default input nobody is excluded and NO_CNAS is left out. written[0] is M0 with only
    // T4 set, and written[2] is M2 with its negative T1 and its month.
    const auto written = pack::pack_employees(scan, 2024, {});
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ(written[0].quarters, (std::array<std::optional<QuarterAgg>, 4>{
                                       std::nullopt, std::nullopt, std::nullopt,
                                       QuarterAgg{6'000'000, 3}}));
    EXPECT_EQ(written[2].quarters[0], (QuarterAgg{-250, 1}));
}

// The payroll mass counts every quarter of a declared employee, the pack the
// quarters it writes: the quarters one counts and the other does not explain
// the whole difference between the two totals.
TEST(Pack, MassGapNamesTheQuartersThePayrollMassAndThePackCountApart) {
    ScanResult scan;
    const auto add = [&](std::string name, YearQuarters q, bool no_cnas = false) {
        EmployeeScan e = employee("M" + std::to_string(scan.employees.size()), {{2024, q}});
        e.last_name = std::move(name);
        e.first_name = "P";
        e.no_cnas = no_cnas;
        scan.employees.push_back(std::move(e));
    };
    // M0 is declared through its positive T1. Its T2 and T4, negative without months, count in the
    // mass but are not written, so they are MassOnly. M2 is not declared, yet its T3 (-2.50, one
    // month) is written, so it is PackOnly; its zero T2 with months gives no gap quarter.
    add("regularisation", quarters({6'000'000, 3}, {-2'500'000, 0}, {}, {-1'800'000, 0}));
    add("negative with a month", quarters({6'000'000, 3}, {-300, 1}, {}, {}));
    add("months no pay", quarters({}, {0, 2}, {-250, 1}, {}));
    add("negative without month", quarters({-250, 0}, {}, {}, {}));
    add("excluded", quarters({6'000'000, 3}, {-100, 0}, {}, {}));
    // M5's -7.00 without a month joins the mass-only quarters only when NO_CNAS is included.
    add("no cnas", quarters({6'000'000, 3}, {-700, 0}, {}, {}), true);
    using Side = GapQuarter::Side;

    struct Case {
        const char* name;
        bool include_no_cnas;
        std::vector<GapQuarter> quarters;
        std::int64_t mass_only;
        std::int64_t pack_only;
    };
    // Each GapQuarter holds the employee's index in the scan, the matricule, the names after
    // corrections, the quarter 1 to 4, the cents, the months and the side. The mass-only total is
    // -25000.00 plus -18000.00, that is -4'300'000 cents, or -4'300'700 with M5.
    const Case cases[] = {
        {"NO_CNAS left out",
         false,
         {{0, "M0", "Corrig\u00E9", "P", 2, -2'500'000, 0, Side::MassOnly},
          {0, "M0", "Corrig\u00E9", "P", 4, -1'800'000, 0, Side::MassOnly},
          {2, "M2", "months no pay", "P", 3, -250, 1, Side::PackOnly}},
         -4'300'000,
         -250},
        {"NO_CNAS included",
         true,
         {{0, "M0", "Corrig\u00E9", "P", 2, -2'500'000, 0, Side::MassOnly},
          {0, "M0", "Corrig\u00E9", "P", 4, -1'800'000, 0, Side::MassOnly},
          {2, "M2", "months no pay", "P", 3, -250, 1, Side::PackOnly},
          {5, "M5", "no cnas", "P", 2, -700, 0, Side::MassOnly}},
         -4'300'700,
         -250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackInput input;
        input.include_no_cnas = c.include_no_cnas;
        input.excluded = {"M4"};
        input.fixes["M0"].last_name = "Corrig\u00E9";
        // mass_gap sets the payroll mass of the declared list against the pack's written total and
        // lists each quarter that only one of them counts.
        const MassGap gap = pack::mass_gap(scan, 2024, input);
        EXPECT_EQ(gap.quarters, c.quarters);
        EXPECT_EQ(gap.mass_only_cents, c.mass_only);
        EXPECT_EQ(gap.pack_only_cents, c.pack_only);

        std::int64_t written = 0;
        for (const PackEmployee& e : pack::pack_employees(scan, 2024, input)) {
            for (const auto& q : e.quarters) written += q ? q->salary_cents : 0;
        }
        EXPECT_EQ(gap.pack_cents, written);
        const std::int64_t mass = payroll_mass(
            declared_effs({&scan, 2024, &input.excluded, &input.fixes, c.include_no_cnas}));
        // Shared quarters cancel, so difference() equals mass_only_cents minus pack_only_cents:
        // -4'300'000 - (-250) = -4'299'750 in the first case.
        EXPECT_EQ(gap.difference(), mass - written);
        const auto out = pack::build_signed_pack(scan, 2024, input);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->document.mass_gap, gap);
    }

    // a pack whose quarters are all counted alike has no gap
    const ScanResult alike = golden_scan();
    // In 2023 the golden scan has only E001, paid with months, so both totals count the same
    // single quarter.
    EXPECT_TRUE(pack::mass_gap(alike, 2023, {}).quarters.empty());
}

TEST(Pack, MassGapReasonsSayWhichQuartersAndHowMuch) {
    // Amounts are formatted by the function the caller passes; salary_text gives the plain 1234.56
    // form.
    const auto amount = [](std::int64_t cents) { return pack::salary_text(cents); };
    MassGap gap;
    EXPECT_EQ(pack::mass_gap_reasons(gap, amount), "");
    gap.mass_only_cents = -4'300'000;
    gap.quarters.push_back(
        GapQuarter{0, "M0", "", "", 3, -4'300'000, 0, GapQuarter::Side::MassOnly});
    // A mass-only total gives the "dont … non reprises dans le pack" clause, and a pack-only total
    // adds a "hors … repris dans le pack" clause after a comma. An empty gap gives an empty text.
    EXPECT_EQ(pack::mass_gap_reasons(gap, amount),
              "dont -43000.00 DA de r\u00E9gularisations sans mois, non reprises dans le pack");
    gap.pack_only_cents = -250;
    gap.quarters.push_back(GapQuarter{2, "M2", "", "", 3, -250, 1, GapQuarter::Side::PackOnly});
    EXPECT_EQ(pack::mass_gap_reasons(gap, amount),
              "dont -43000.00 DA de r\u00E9gularisations sans mois, non reprises dans le pack, "
              "hors -2.50 DA de trimestres avec mois de salari\u00E9s sans salaire positif, repris "
              "dans le pack");
    EXPECT_EQ(gap.difference(), -4'300'000 + 250);
}

TEST(Pack, FixesApplyFieldByFieldAsInTheDeclaredList) {
    ScanResult scan;
    EmployeeScan e = employee("M1", {{2024, quarters({6'000'000, 3}, {}, {}, {})}});
    e.nas = "850123456738";
    e.last_name = "Benali";
    e.first_name = "Karim";
    e.birth_date = "1985-04-15";
    e.hire_date = "2010-01-01";
    e.exit_date = "2020-01-01";
    e.function = "Agent";
    // M1 and M2 are identical scans, so they differ only in the corrections each receives.
    scan.employees = {e, e};
    scan.employees[1].matricule = "M2";

    PackInput input;
    input.fixes["M1"].nas = "  ";  // blanks only: written "" and counted missing
    input.fixes["M2"] = EmpFix{"", "", "", "", "", "", ""};  // all present, all empty
    const auto out = pack::build_signed_pack(scan, 2024, input);
    ASSERT_TRUE(out.has_value());
    // Both NAS end up empty: M1's because blanks are trimmed away, M2's because it is corrected to
    // empty.
    EXPECT_EQ(out->missing_nas_count, 2u);

    const auto written = pack::pack_employees(scan, 2024, input);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].nas, "");
    EXPECT_EQ(written[0].last_name, "Benali");
    EXPECT_EQ(written[0].function, "Agent");
    // An empty correction overrides the scanned value, the exit date included, and only T1 is set
    // in the quarters.
    EXPECT_EQ(written[1], (PackEmployee{"", "", "", "", "", "", "", {QuarterAgg{6'000'000, 3}}}));

    // The declared list, built without exclusions, must agree field by field. Its NAS is compared
    // after trimming, so blanks it keeps do not count as a difference.
    const auto declared = declared_effs({&scan, 2024, nullptr, &input.fixes, false});
    ASSERT_EQ(declared.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(trim_ws(declared[i].nas)), written[i].nas);
        EXPECT_EQ(declared[i].last_name, written[i].last_name);
        EXPECT_EQ(declared[i].first_name, written[i].first_name);
        EXPECT_EQ(declared[i].birth_date, written[i].birth_date);
        EXPECT_EQ(declared[i].hire_date, written[i].hire_date);
        EXPECT_EQ(declared[i].exit_date, written[i].exit_date);
    }
}

TEST(Pack, TheDocumentHoldsWhatTheFileWritesAndWhomItLeavesOut) {
    ScanResult scan = golden_scan();
    // paid in 2023 only: not of the year's payroll, so not listed
    scan.employees.push_back(employee("E007", {{2023, quarters({9, 3}, {}, {}, {})}}));
    // NO_CNAS and excluded: the first reason is told
    EmployeeScan e8 = employee("E008", {{2024, quarters({5, 1}, {}, {}, {})}});
    e8.no_cnas = true;
    scan.employees.push_back(e8);
    PackInput input = golden_input();
    input.excluded.insert("E008");
    // E005 stays excluded, but its left_out entry shows the corrected name and the corrected NAS,
    // trimmed.
    input.fixes["E005"].nas = " 850123456738 ";
    input.fixes["E005"].last_name = "Corrig\u00E9";

    const auto out = pack::build_signed_pack(scan, 2024, input);
    ASSERT_TRUE(out.has_value());
    const PackDocument& doc = out->document;
    EXPECT_EQ(doc.year, 2024u);
    EXPECT_EQ(doc.company, pack::pack_company(scan, input));
    EXPECT_EQ(doc.employees, pack::pack_employees(scan, 2024, input));
    EXPECT_EQ(nlohmann::ordered_json::parse(out->json).at("signature"), doc.signature);
    // left_out follows scan order and gives one reason each. E002 is NO_CNAS, E004 has no pay,
    // E005 is excluded, and E008, both NO_CNAS and excluded, is told as NO_CNAS. E007, paid only
    // in 2023, is not listed.
    EXPECT_EQ(doc.left_out,
              (std::vector<LeftOutEmployee>{
                  {"E002", "", "", "", LeftOutReason::NoCnas},
                  {"E004", "", "Vide", "", LeftOutReason::NoPay},
                  {"E005", "850123456738", "Corrig\u00E9", "", LeftOutReason::Excluded},
                  {"E008", "", "", "", LeftOutReason::NoCnas},
              }));

    // the NO_CNAS employees brought in: E002 is written, E008 stays out as excluded
    input.include_no_cnas = true;
    const auto all = pack::left_out_employees(scan, 2024, input);
    // E002 is now written and leaves the list, which keeps E004, E005 and E008, the last now told
    // as excluded.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].matricule, "E004");
    EXPECT_EQ(all[2].matricule, "E008");
    EXPECT_EQ(all[2].reason, LeftOutReason::Excluded);
}

}  // namespace
}  // namespace salvane
