// Tests of the declaration rules: digit strings and CNAS keys, date reading,
// the declared employees of a year, and every finding of the checks with its
// exact message and place in the order.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "validate.hpp"

namespace salvane {
namespace {

// The extreme 64-bit values let the tests show that sums of cents saturate instead of wrapping, in
// add_cents, payroll_mass and the year-total rule.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// ---- NAS -------------------------------------------------------------------

TEST(Digits, KeepsOnlyAsciiDigitsInOrder) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Digits are kept only when they are ASCII. A letter O next to a zero is dropped, not read as
    // 0. Arabic-Indic and fullwidth digits give an empty result. Separators such as spaces,
    // hyphens, slashes, dots and the degree sign vanish without leaving a gap.
    const Case cases[] = {
        {"85 01 234 567-38", "850123456738"},
        {"85O1234567", "851234567"},
        {"\u0668\u0665\u0660\u0661", ""},  // Arabic-Indic digits
        {"\uFF18\uFF15", ""},              // fullwidth digits
        {"", ""},
        {"N° 12/a.3", "123"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE prints the input alongside any failed expectation, so one failing row of
        // the table can be told apart from the rest.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(digits(c.text), c.expected);
    }
}

// compute_cnas_key reads only the first ten characters, and all ten must be ASCII digits. A base
// whose sum S gives no key in range returns nullopt, and the key is never 0. For example, S = 97
// gives key 2, while S = 99 and S = 135 give nothing.
TEST(CnasKey, ComputesOrRefusesTheKey) {
    struct Case {
        const char* base;
        std::optional<std::uint8_t> key;
    };
    // A nine-character input and an input with a letter inside the first ten are both refused,
    // even where a later character could have filled the gap.
    const Case cases[] = {
        {"8501234567", 38},
        {"850123456738", 38},  // only the first ten characters count
        {"0000000000", 99},
        {"9999998000", 2},     // S = 97
        {"9999990909", std::nullopt},  // S = 99: no key, never 0
        {"9999999999", std::nullopt},  // S = 135
        {"850123456", std::nullopt},   // nine characters
        {"85O1234567", std::nullopt},  // a letter among the ten
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(compute_cnas_key(c.base), c.key);
    }
}

// nas_of falls back to the scanned value in two cases: when the matricule has no correction entry,
// and when its entry leaves nas unset. A nas that was set wins, even if it is the empty string.
TEST(NasOf, CorrectionWinsWhenPresentEvenEmpty) {
    // Indexing Fixes by matricule with operator[] creates the entry, so only the fields assigned
    // afterwards count as corrections.
    Fixes fixes;
    fixes["M1"].nas = "";
    // M2 has an entry but no nas, so its scanned "111" must come back unchanged.
    fixes["M2"].last_name = "Nom";  // an entry without nas
    fixes["M3"].nas = "850123456738";
    EXPECT_EQ(nas_of(fixes, "M0", "111"), "111");
    EXPECT_EQ(nas_of(fixes, "M1", "111"), "");
    EXPECT_EQ(nas_of(fixes, "M2", "111"), "111");
    EXPECT_EQ(nas_of(fixes, "M3", "111"), "850123456738");
}

TEST(AddCents, SaturatesInsteadOfWrapping) {
    struct Case {
        std::int64_t a, b, sum;
    };
    // Each overflow clamps to kMax or kMin. kMax + kMin = -1 shows that in-range results are
    // exact, not clamped.
    const Case cases[] = {
        {1, 2, 3}, {-5, 3, -2}, {kMax, 1, kMax}, {kMax, kMax, kMax},
        {kMin, -1, kMin}, {kMin, kMin, kMin}, {kMax, kMin, -1},
    };
    for (const Case& c : cases) {
        // The trace label is built from the two operands, so a failure names the sum that broke.
        SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
        EXPECT_EQ(add_cents(c.a, c.b), c.sum);
    }
}

// ---- dates -----------------------------------------------------------------

TEST(DateStatus, ReadsEveryLayout) {
    using K = DateKind;
    // A Case pairs the text with the expected kind and with the packed value year × 10000 + month
    // × 100 + day.
    struct Case {
        const char* text;
        DateKind kind;
        std::optional<std::uint32_t> value;
    };
    // Day-first layouts accept any mix of '/', '-' and '.'. Year-first layouts accept the same
    // separators. Eight bare digits are always read as JJMMAAAA, so "19850415" becomes day 19,
    // month 85, year 0415, which packs to 4158519 and is Impossible. Dates with 00/00 are
    // YearOnly, while a single zero field is Impossible. Impossible dates still carry their packed
    // value. The leap-year rows show that 2000 and 2024 are leap years and that 1900 and 2023 are
    // not.
    const Case cases[] = {
        {"", K::Empty, std::nullopt},
        {" \u00A0\u3000\t", K::Empty, std::nullopt},
        {"15/04/1985", K::Valid, 19850415},
        {"15-04-1985", K::Valid, 19850415},
        {"15.04.1985", K::Valid, 19850415},
        {"15/04-1985", K::Valid, 19850415},  // mixed separators
        {"1985-04-15", K::Valid, 19850415},
        {"1985/04/15", K::Valid, 19850415},
        {"1985.04/15", K::Valid, 19850415},
        {"15041985", K::Valid, 19850415},
        {"\u00A0 15/04/1985\u2003", K::Valid, 19850415},  // trimmed first
        {"19850415", K::Impossible, 4158519},  // day 19, month 85, year 0415
        {"1/4/1985", K::Unreadable, std::nullopt},
        {"15/04/85", K::Unreadable, std::nullopt},
        {"15/04/1985/", K::Unreadable, std::nullopt},
        {"15//1985", K::Unreadable, std::nullopt},
        {"15/O4/1985", K::Unreadable, std::nullopt},
        {"1985041", K::Unreadable, std::nullopt},
        {"150419850", K::Unreadable, std::nullopt},
        {"15 04 1985", K::Unreadable, std::nullopt},
        {"\uFF11\uFF15/04/1985", K::Unreadable, std::nullopt},
        {"00/00/1985", K::YearOnly, 19850000},
        {"1985-00-00", K::YearOnly, 19850000},
        {"00001985", K::YearOnly, 19850000},
        {"00/04/1985", K::Impossible, 19850400},
        {"15/00/1985", K::Impossible, 19850015},
        {"31/02/2000", K::Impossible, 20000231},
        {"29/02/2000", K::Valid, 20000229},
        {"29/02/1900", K::Impossible, 19000229},
        {"29/02/2024", K::Valid, 20240229},
        {"29/02/2023", K::Impossible, 20230229},
        {"31/04/2020", K::Impossible, 20200431},
        {"31/12/2020", K::Valid, 20201231},
        {"32/01/2020", K::Impossible, 20200132},
        {"01/13/2020", K::Impossible, 20201301},
        {"99/99/9999", K::Impossible, 99999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole DateStatus is compared, so the kind and the packed value must both match.
        EXPECT_EQ(date_status(c.text), (DateStatus{c.kind, c.value}));
    }
}

// ---- checks ----------------------------------------------------------------

// A declared employee that passes every rule in 2024.
Effective clean_employee(std::size_t row = 0) {
    // Each quarter holds 6,000,000 cents over 3 months. That is 60,000 DA, or 20,000 DA a month,
    // exactly at the 2024–2025 threshold used by the SNMG cases, so nothing is flagged. The NAS
    // has prefix 85 to match 1985 and key 38, which matches the CnasKey test.
    Effective e;
    e.salary_cents = {6'000'000, 6'000'000, 6'000'000, 6'000'000};
    e.months = {3, 3, 3, 3};
    e.matricule = "M";
    // The row is carried into every Issue raised for this employee, which lets the checks below
    // assert where a finding points.
    e.row = row;
    e.nas = "850123456738";
    e.last_name = "Benali";
    e.first_name = "Karim";
    e.birth_date = "15/04/1985";
    e.hire_date = "2010-01-01";
    e.exit_date = "";
    return e;
}

// This employer passes all three employer rules: a ten-digit number, a non-blank name and a centre
// of at most five digits.
const EmployerFields kGoodEmployer{"1234567890", "Sarl Étoile", "16001"};

// Only message texts are kept, so a mismatch shows the whole ordered list of findings side by
// side.
std::vector<std::string> messages(const std::vector<Issue>& issues) {
    std::vector<std::string> out;
    for (const Issue& i : issues) out.push_back(i.message);
    return out;
}

// Employer rules yield only warnings, never errors. The warnings carry no row and are checked
// against an empty employee list.
TEST(Checks, EmployerFindingsAreRowlessWarnings) {
    struct Case {
        const char* name;
        EmployerFields employer;
        std::vector<std::string> warnings;
    };
    const std::string e1 = "Le N° employeur (cotisant) doit contenir exactement 10 chiffres.";
    const std::string e2 = "La raison sociale est recommandée.";
    const std::string e3 = "Le code du centre payeur CNAS est recommandé (≤ 5 chiffres).";
    // The employer number is counted after separators are dropped, so "12 345 678 90" passes. A
    // name made only of blanks, including a no-break space, counts as missing. An empty centre is
    // accepted and a padded centre is trimmed. A centre with a letter, an inner space or six
    // digits is flagged. Findings always come in the order number, name, centre.
    const Case cases[] = {
        {"all good", kGoodEmployer, {}},
        {"number with spaces", {"12 345 678 90", "X", ""}, {}},
        {"eleven digits", {"12345678901", "X", ""}, {e1}},
        {"empty", {"", "", ""}, {e1, e2}},
        {"blank name", {"1234567890", " \u00A0\t", ""}, {e2}},
        {"centre 12345 padded", {"1234567890", "X", " 12345 "}, {}},
        {"centre 123456", {"1234567890", "X", "123456"}, {e3}},
        {"centre 12A", {"1234567890", "X", "12A"}, {e3}},
        {"centre 1 2", {"1234567890", "X", "1 2"}, {e3}},
        {"everything", {"12", "", "abc"}, {e1, e2, e3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing no employees isolates the employer rules from the per-employee ones.
        const Findings f = check_declaration(c.employer, 2024, {});
        EXPECT_TRUE(f.errors.empty());
        EXPECT_EQ(messages(f.warnings), c.warnings);
        for (const Issue& i : f.warnings) {
            EXPECT_FALSE(i.row.has_value());
            EXPECT_EQ(i.severity, Severity::Warning);
        }
    }
}

// Each case edits a clean employee and lists the exact errors and warnings in the order
// check_declaration must emit them. The year defaults to 2024 unless a case sets it.
TEST(Checks, EmployeeRulesGiveExactMessagesInOrder) {
    struct Case {
        const char* name;
        std::function<void(Effective&)> change;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
        std::uint32_t year = 2024;
    };
    // Salary and months are replaced together so that each case states a whole year of quarters in
    // one call.
    const auto quarters = [](Effective& e, std::array<std::int64_t, 4> s,
                             std::array<std::uint8_t, 4> m) {
        e.salary_cents = s;
        e.months = m;
    };
    // Spaces and Unicode blanks in a NAS raise no warning, but dots, hyphens and fullwidth digits
    // are foreign characters. Each NAS raises at most one foreign-character warning. The
    // incomplete-NAS message quotes the text as typed, untrimmed. A ten-digit NAS gets a "sans
    // clé" warning, with the probable key when one can be computed.
    const Case cases[] = {
        {"clean", [](Effective&) {}, {}, {}},
        {"nas with spaces", [](Effective& e) { e.nas = "85 0123 4567 38"; }, {}, {}},
        {"nas with unicode blanks", [](Effective& e) { e.nas = "\u00A0850123456738\u3000"; },
         {}, {}},
        {"nas with dots",
         [](Effective& e) { e.nas = "85.01.23"; },
         {},
         {"NAS \"85.01.23\" contient des caractères non numériques — ignorés à l'export.",
          "N° de sécurité sociale incomplet ou absent (\"85.01.23\") — à compléter sur "
          "l'attestation CNAS."}},
        {"one B finding however many foreign characters",
         [](Effective& e) { e.nas = "85-01-23-45-67-38"; },
         {},
         {"NAS \"85-01-23-45-67-38\" contient des caractères non numériques — ignorés à "
          "l'export."}},
        {"fullwidth digit is foreign",
         [](Effective& e) { e.nas = "\uFF1850123456738"; },
         {},
         {"NAS \"\uFF1850123456738\" contient des caractères non numériques — ignorés à "
          "l'export.",
          "N° de sécurité sociale incomplet ou absent (\"\uFF1850123456738\") — à compléter "
          "sur l'attestation CNAS."}},
        {"empty nas",
         [](Effective& e) { e.nas = ""; },
         {},
         {"N° de sécurité sociale incomplet ou absent (\"\") — à compléter sur l'attestation "
          "CNAS."}},
        {"untrimmed nas quoted unchanged",
         [](Effective& e) { e.nas = " 123 "; },
         {},
         {"N° de sécurité sociale incomplet ou absent (\" 123 \") — à compléter sur "
          "l'attestation CNAS."}},
        {"act placeholder and no key",
         [](Effective& e) { e.nas = "8500001234"; },
         {},
         {"NAS 8500001234 : n° d'acte de naissance « 0000 » improbable.",
          "NAS 8500001234 sans clé — saisir les 12 chiffres de l'attestation CNAS (clé "
          "calculée probable : 64)."}},
        {"both placeholders and a wrong key",
         [](Effective& e) { e.nas = "850000000099"; },
         {},
         {"NAS 850000000099 : n° d'acte de naissance « 0000 » + série d'enregistrement « 0000 "
          "» improbable.",
          "NAS 850000000099 : clé 99 incohérente (clé calculée 78) — vérifier l'attestation "
          "CNAS."}},
        {"series placeholder only",
         [](Effective& e) { e.nas = "8512340000"; },
         {},
         {"NAS 8512340000 : série d'enregistrement « 0000 » improbable.",
          "NAS 8512340000 sans clé — saisir les 12 chiffres de l'attestation CNAS (clé "
          "calculée probable : 64)."}},
        {"ten digits without possible key",
         [](Effective& e) {
             // The birth year 1999 matches prefix 99, so the key finding is the only warning.
             e.nas = "9999990909";
             e.birth_date = "1999-01-01";
         },
         {},
         {"NAS 9999990909 sans clé — saisir les 12 chiffres de l'attestation CNAS."}},
        {"twelve digits whose base has no key",
         [](Effective& e) {
             // From the CnasKey table, base 9999990909 has S = 99 and no possible key, so a
             // twelve-digit number built on it gets the "base ne peut porter" message instead of a
             // key comparison.
             e.nas = "999999090912";
             e.birth_date = "1999-01-01";
         },
         {},
         {"NAS 999999090912 : la base ne peut porter de clé CNAS valide — numéro improbable, "
          "vérifier l'attestation."}},
        {"keys written with two digits",
         [](Effective& e) {
             // Base 9999998000 has key 2, so a given key of 01 mismatches. Both keys are printed
             // with two digits.
             e.nas = "999999800001";
             e.birth_date = "1999-01-01";
         },
         {},
         {"NAS 999999800001 : clé 01 incohérente (clé calculée 02) — vérifier l'attestation "
          "CNAS."}},
        {"given key 00 never checks",
         [](Effective& e) { e.nas = "850123456700"; },
         {},
         {"NAS 850123456700 : clé 00 incohérente (clé calculée 38) — vérifier l'attestation "
          "CNAS."}},
        {"key 07 given as 07 checks", [](Effective& e) {
             // 9999995100: S = 2 × 32 + 28 = 92, key 07
             e.nas = "999999510007";
             // With birth year 1999 matching the prefix and key 07 matching its base, this case
             // expects no finding at all.
             e.birth_date = "1999-01-01";
         }, {}, {}},
        {"thirteen digits",
         [](Effective& e) { e.nas = "8501234567381"; },
         {},
         {"N° de sécurité sociale incomplet ou absent (\"8501234567381\") — à compléter sur "
          "l'attestation CNAS."}},
        {"names blank",
         [](Effective& e) {
             // A name made of a space and a no-break space is blank. Missing names are errors, not
             // warnings, and last name comes before first name.
             e.last_name = " \u00A0";
             e.first_name = "";
         },
         {"Nom obligatoire.", "Prénom obligatoire."},
         {}},
        {"birth date empty", [](Effective& e) { e.birth_date = "  "; },
         {"Date de naissance obligatoire."}, {}},
        {"birth date unreadable, quoted untrimmed",
         [](Effective& e) { e.birth_date = " 1/4/1985"; },
         {"Date de naissance illisible (\" 1/4/1985\") — format JJ/MM/AAAA."},
         {}},
        {"birth date as AAAAMMJJ is impossible",
         [](Effective& e) { e.birth_date = "19850415"; },
         {"Date de naissance impossible (\"19850415\")."},
         {}},
        {"birth year only, then H and I",
         [](Effective& e) { e.birth_date = "00/00/2015"; },
         {},
         {"Date de naissance à jour/mois inconnus (\"00/00/2015\") — tolérée par le portail, "
          "vérifier l'attestation CNAS.",
          "Année de naissance 2015 improbable — année de saisie au lieu de naissance ?",
          "NAS 850123456738 : préfixe 85 ≠ année de naissance 15 — vérifier le NAS ou la "
          "date."}},
        {"prefix differs, two-digit year padded",
         [](Effective& e) { e.birth_date = "2005-06-01"; },
         {},
         {"NAS 850123456738 : préfixe 85 ≠ année de naissance 05 — vérifier le NAS ou la "
          "date."}},
        {"prefix checked on ten digits too",
         [](Effective& e) {
             // Prefix 05 against birth year 2004 gives 04, and the key finding for this ten-digit
             // NAS comes before the prefix finding.
             e.nas = "0512345678";
             e.birth_date = "2004-06-01";
         },
         {},
         {"NAS 0512345678 sans clé — saisir les 12 chiffres de l'attestation CNAS (clé "
          "calculée probable : 42).",
          "NAS 0512345678 : préfixe 05 ≠ année de naissance 04 — vérifier le NAS ou la date."}},
        {"no prefix rule on an impossible birth date",
         [](Effective& e) { e.birth_date = "31/02/1990"; },
         {"Date de naissance impossible (\"31/02/1990\")."},
         {}},
        {"entry and exit dates",
         [](Effective& e) {
             // Month 13 makes the entry date Impossible, and "abc" makes the exit date unreadable.
             // Neither is an error.
             e.hire_date = "2010-13-01";
             e.exit_date = "abc";
         },
         {},
         {"Date d'entrée impossible (\"2010-13-01\").",
          "Date de sortie illisible (\"abc\") — exportée telle quelle, à corriger."}},
        {"entry year only, exit impossible",
         [](Effective& e) {
             // An entry of 00/00 is YearOnly. An exit with only the day set to 00 is Impossible,
             // not YearOnly.
             e.hire_date = "00/00/2010";
             e.exit_date = "00/05/2020";
         },
         {},
         {"Date d'entrée à jour/mois inconnus (\"00/00/2010\") — vérifier.",
          "Date de sortie impossible (\"00/05/2020\")."}},
        {"exit unreadable, text unchanged",
         [](Effective& e) { e.exit_date = " 2020 "; },
         {},
         {"Date de sortie illisible (\" 2020 \") — exportée telle quelle, à corriger."}},
        {"exit before entry across layouts",
         [](Effective& e) {
             // Dates are compared by their packed values, not their text, so 20150531 < 20150601
             // is caught even though the two dates use different layouts.
             e.hire_date = "01/06/2015";
             e.exit_date = "2015-05-31";
         },
         {},
         {"Date de sortie antérieure à la date d'entrée."}},
        {"exit on the entry day", [](Effective& e) { e.exit_date = "01/01/2010"; }, {}, {}},
        {"year-only exit is not compared",
         [](Effective& e) { e.exit_date = "00/00/2000"; },
         {},
         {"Date de sortie à jour/mois inconnus (\"00/00/2000\") — vérifier."}},
        {"more than three months, large salary",
         [&](Effective& e) { quarters(e, {90'000'000, 6'000'000, 6'000'000, 6'000'000}, {4, 3, 3, 3}); },
         {},
         {"T1 : 4 mois (plafond 3)."}},
        {"more than three months and negative",
         [&](Effective& e) { quarters(e, {6'000'000, 6'000'000, -1, 6'000'000}, {3, 3, 5, 3}); },
         {},
         {"T3 : 5 mois (plafond 3).", "T3 : montant négatif."}},
        {"months without salary",
         [&](Effective& e) { quarters(e, {6'000'000, 0, 6'000'000, 6'000'000}, {3, 2, 3, 3}); },
         {},
         {"T2 : 2 mois déclaré(s) mais salaire nul."}},
        {"salary plus and minus, no months",
         [&](Effective& e) { quarters(e, {500, -500, 0, 0}, {0, 0, 0, 0}); },
         {},
         {"T1 : salaire déclaré mais durée nulle.", "T2 : montant négatif.",
          "Salarié sans aucune durée ni salaire sur l'année."}},
        {"below the minimum wage in 2025",
         [&](Effective& e) { quarters(e, {5'999'999, 6'000'000, 6'000'000, 6'000'000}, {3, 3, 3, 3}); },
         {},
         {"T1 : salaire mensuel moyen sous le SNMG (20000 DA) — montant net saisi ?"},
         2025},
        {"below the minimum wage in 2026",
         [&](Effective& e) { quarters(e, {7'200'000, 7'199'999, 7'200'000, 7'200'000}, {3, 3, 3, 3}); },
         {},
         {"T2 : salaire mensuel moyen sous le SNMG (24000 DA) — montant net saisi ?"},
         2026},
        {"average truncated, one month",
         [&](Effective& e) { quarters(e, {6'000'000, 1'999'999, 6'000'000, 6'000'000}, {3, 1, 3, 3}); },
         {},
         {"T2 : salaire mensuel moyen sous le SNMG (20000 DA) — montant net saisi ?"}},
        {"quarter after an empty one",
         [&](Effective& e) { quarters(e, {0, 6'000'000, 6'000'000, 6'000'000}, {0, 3, 3, 3}); },
         {},
         {"T2 renseigné alors que le trimestre précédent est vide."}},
        {"a negative quarter is not empty",
         [&](Effective& e) { quarters(e, {-100, 6'000'000, 6'000'000, 6'000'000}, {0, 3, 3, 3}); },
         {},
         {"T1 : montant négatif."}},
        {"months alone fill a quarter",
         [&](Effective& e) { quarters(e, {6'000'000, 0, 0, 0}, {3, 0, 0, 1}); },
         {},
         {"T4 : 1 mois déclaré(s) mais salaire nul.",
          "T4 renseigné alors que le trimestre précédent est vide."}},
        {"quarter rules before M before N",
         [&](Effective& e) { quarters(e, {0, 0, 0, 500}, {0, 0, 0, 0}); },
         {},
         {"T4 : salaire déclaré mais durée nulle.",
          "T4 renseigné alors que le trimestre précédent est vide."}},
        {"rule N sums with saturation",
         [&](Effective& e) { quarters(e, {kMax, 1, -kMax, 0}, {0, 0, 0, 0}); },
         {},
         {"T1 : salaire déclaré mais durée nulle.", "T2 : salaire déclaré mais durée nulle.",
          "T3 : montant négatif.", "Salarié sans aucune durée ni salaire sur l'année."}},
        {"every rule of the employee, in order",
         [&](Effective& e) {
             // Spaces pass but the dots are foreign, and the digits left are 8500000000. The
             // expected order is NAS findings, names, birth date, plausibility, prefix, entry,
             // exit, then the per-quarter rules T1 to T4, then the empty-previous-quarter rule. T1
             // raises both the cap and the zero-pay finding. T3 holds 5 cents after an empty T2.
             // The year-total rule stays silent because T3 has salary.
             e.nas = "85 00.00 0000";
             e.last_name = "";
             e.first_name = "";
             e.birth_date = "00/00/2020";
             e.hire_date = "x";
             e.exit_date = "00/00/2021";
             quarters(e, {0, 0, 5, -1}, {4, 0, 0, 0});
         },
         {"Nom obligatoire.", "Prénom obligatoire."},
         {"NAS \"85 00.00 0000\" contient des caractères non numériques — ignorés à l'export.",
          "NAS 8500000000 : n° d'acte de naissance « 0000 » + série d'enregistrement « 0000 » "
          "improbable.",
          "NAS 8500000000 sans clé — saisir les 12 chiffres de l'attestation CNAS (clé calculée "
          "probable : 78).",
          "Date de naissance à jour/mois inconnus (\"00/00/2020\") — tolérée par le portail, "
          "vérifier l'attestation CNAS.",
          "Année de naissance 2020 improbable — année de saisie au lieu de naissance ?",
          "NAS 8500000000 : préfixe 85 ≠ année de naissance 20 — vérifier le NAS ou la date.",
          "Date d'entrée illisible (\"x\") — exportée telle quelle, à corriger.",
          "Date de sortie à jour/mois inconnus (\"00/00/2021\") — vérifier.",
          "T1 : 4 mois (plafond 3).", "T1 : 4 mois déclaré(s) mais salaire nul.",
          "T3 : salaire déclaré mais durée nulle.", "T4 : montant négatif.",
          "T3 renseigné alors que le trimestre précédent est vide."}},
    };
    // Every case uses row 5, so each finding must carry row 5 with the severity of the list it
    // sits in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effective e = clean_employee(5);
        c.change(e);
        // Each case passes its own year, which moves the SNMG threshold and the plausibility
        // bounds.
        const Findings f = check_declaration(kGoodEmployer, c.year, {e});
        EXPECT_EQ(messages(f.errors), c.errors);
        EXPECT_EQ(messages(f.warnings), c.warnings);
        for (const Issue& i : f.errors) {
            EXPECT_EQ(i.row, 5u);
            EXPECT_EQ(i.severity, Severity::Error);
        }
        for (const Issue& i : f.warnings) {
            EXPECT_EQ(i.row, 5u);
            EXPECT_EQ(i.severity, Severity::Warning);
        }
    }
}

// In 2024 a birth year is accepted from 1919 (2024 − 105) through 2010 (2024 − 14). YearOnly dates
// are tested too. Year 0 turns the test off. The bounds are signed: in year 10 the range is
// −95..−4, so 1985 is flagged. Birth year 0 lies inside −55..36 for year 50 and −5..86 for year
// 100, but outside 1..92 for year 106.
TEST(Checks, BirthYearPlausibilityUsesSignedBounds) {
    struct Case {
        std::uint32_t year;
        const char* birth;
        bool flagged;
    };
    const Case cases[] = {
        {2024, "01/01/2010", false}, {2024, "01/01/2011", true},
        {2024, "01/01/1919", false}, {2024, "01/01/1918", true},
        {2024, "00/00/2011", true},  {0, "01/01/9999", false},  // year 0: no test
        {10, "01/01/1985", true},    // 10 − 14 is negative, not a huge number
        {50, "00/00/0000", false},   // 0 lies between 50 − 105 and 50 − 14
        {100, "00/00/0000", false},  {106, "00/00/0000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + " " + c.birth);
        Effective e = clean_employee();
        e.birth_date = c.birth;
        const Findings f = check_declaration(kGoodEmployer, c.year, {e});
        // The finding is detected by its message prefix, so other warnings on the same employee do
        // not matter.
        bool flagged = false;
        for (const Issue& i : f.warnings) {
            flagged = flagged || i.message.starts_with("Année de naissance ");
        }
        EXPECT_EQ(flagged, c.flagged);
    }
}

TEST(Checks, DuplicateBaseCitesTheFirstUserFirst) {
    // Rows 3, 5, 7 and 9 are given on purpose instead of 0..3, so that the cited line numbers (row
    // + 1) can be checked.
    std::vector<Effective> declared;
    for (const auto& [row, nas] : std::vector<std::pair<std::size_t, std::string>>{
             {3, "8501234567"}, {5, "111"}, {7, "850123456738"}, {9, "85 01234567 38"}}) {
        Effective e = clean_employee(row);
        e.nas = nas;
        declared.push_back(e);
    }
    // Row 5's "111" is too short to have a base, so it only gets the incomplete-NAS warning and
    // never joins a duplicate. Row 7's key 38 is correct, so its only finding is the duplicate.
    // Row 9's spaces are tolerated.
    const Findings f = check_declaration(kGoodEmployer, 2024, declared);
    // Rows 3 and 5 have their own key findings; rows 7 and 9 reuse the base of
    // row 3 (a 12-digit number with the same first ten digits counts) and both
    // cite row 3, 1-based.
    const std::vector<Issue> expected = {
        validate::warn(3, "NAS 8501234567 sans clé — saisir les 12 chiffres de l'attestation "
                          "CNAS (clé calculée probable : 38)."),
        validate::warn(5, "N° de sécurité sociale incomplet ou absent (\"111\") — à compléter "
                          "sur l'attestation CNAS."),
        validate::warn(7, "NAS 8501234567 déclaré deux fois (lignes 4 et 8)."),
        validate::warn(9, "NAS 8501234567 déclaré deux fois (lignes 4 et 10)."),
    };
    EXPECT_TRUE(f.errors.empty());
    // Whole Issue values are compared, so rows and severities must match as well as the texts.
    EXPECT_EQ(f.warnings, expected);

    // The map lives for one call: the same list gives the same findings again.
    EXPECT_EQ(check_declaration(kGoodEmployer, 2024, declared), f);
}

// ---- declared employees ----------------------------------------------------

EmployeeScan employee(std::string matricule, std::map<std::uint32_t, YearQuarters> years,
                      bool no_cnas = false) {
    // Each employee gets the same valid NAS, birth and hire dates. Only the matricule, the
    // per-year quarters and the NO_CNAS flag vary between them.
    EmployeeScan e;
    e.matricule = std::move(matricule);
    e.last_name = "Nom " + e.matricule;
    e.first_name = "Prénom";
    e.nas = "850123456738";
    e.birth_date = "1985-04-15";
    e.hire_date = "2010-01-01";
    e.function = "Agent";
    e.years = std::move(years);
    e.no_cnas = no_cnas;
    return e;
}

// Salaries and months are given as interleaved pairs, one pair per quarter from T1 to T4.
YearQuarters q4(std::int64_t s1, std::uint8_t m1, std::int64_t s2, std::uint8_t m2,
                std::int64_t s3, std::uint8_t m3, std::int64_t s4, std::uint8_t m4) {
    return {QuarterAgg{s1, m1}, QuarterAgg{s2, m2}, QuarterAgg{s3, m3}, QuarterAgg{s4, m4}};
}

// One employee per selection case, in matricule order.
ScanResult selection_scan() {
    // The scan lists 2024 before 2023 in years, while the employees stay in matricule order.
    ScanResult scan;
    scan.employees = {
        employee("A01", {{2024, q4(0, 0, 0, 0, 0, 0, 6'000'000, 3)}}),     // T4 only
        employee("A02", {{2024, q4(0, 1, -300, 2, 0, 0, 0, 0)}}),          // months, no pay
        employee("A03", {{2024, q4(6'000'000, 3, 0, 0, 0, 0, 0, 0)}}, true),  // NO_CNAS
        employee("A04", {{2023, q4(6'000'000, 3, 0, 0, 0, 0, 0, 0)}}),     // other year
        employee("A05", {{2024, q4(1, 0, 0, 0, 0, 0, 0, 0)}}),             // 1 centime
        employee("A06", {{2024, q4(6'000'000, 3, 0, 0, 0, 0, 0, 0)}}),     // fixed
        employee("A07", {{2024, q4(-250, 0, 0, 0, 0, 0, 0, 0)}}),          // negative only
        employee("A08", {{2024, q4(0, 0, 0, 0, 0, 0, 0, 0)}}),             // all empty
    };
    scan.years = {2024, 2023};
    return scan;
}

std::vector<std::string> matricules(const std::vector<Effective>& list) {
    std::vector<std::string> out;
    for (const Effective& e : list) out.emplace_back(e.matricule);
    return out;
}

// The expected lists show that an employee is declared for a year only when at least one quarter
// has a positive salary. A05's single centime with zero months is enough. A02 (months with a
// negative sum), A07 (negative only) and A08 (all zero) are left out. NO_CNAS employees need the
// flag, and exclusions by matricule still apply on top of it.
TEST(DeclaredEffs, SelectsPaidEmployeesOfTheYear) {
    const ScanResult scan = selection_scan();
    struct Case {
        const char* name;
        std::uint32_t year;
        bool include_no_cnas;
        Exclusions excluded;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"default", 2024, false, {}, {"A01", "A05", "A06"}},
        {"with NO_CNAS", 2024, true, {}, {"A01", "A03", "A05", "A06"}},
        {"NO_CNAS included but excluded", 2024, true, {"A03", "A05"}, {"A01", "A06"}},
        {"other year", 2023, false, {}, {"A04"}},
        {"nobody paid", 2030, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request fields are, in order: scan pointer, year, exclusions pointer, fixes pointer
        // and the NO_CNAS flag. Null exclusions and null fixes are accepted.
        const auto list =
            declared_effs({&scan, c.year, &c.excluded, nullptr, c.include_no_cnas});
        EXPECT_EQ(matricules(list), c.expected);
    }
    // A null scan yields an empty list rather than failing.
    EXPECT_TRUE(declared_effs({nullptr, 2024, nullptr, nullptr, true}).empty());
}

// The row is the employee's index in scan.employees, not its position in the result. A06 stays at
// row 5 even though it is third in the list.
TEST(DeclaredEffs, CopiesTheYearAndAppliesFixesFieldByField) {
    const ScanResult scan = selection_scan();
    Fixes fixes;
    fixes["A06"].last_name = "";  // present and empty: wins over the scanned name
    fixes["A06"].hire_date = "01/02/2011";
    // A NAS made only of spaces is applied as given, since any present correction wins over the
    // scanned value.
    fixes["A01"].nas = "  ";      // the table's inline edit: only the NAS
    const auto list = declared_effs({&scan, 2024, nullptr, &fixes, false});
    ASSERT_EQ(list.size(), 3u);

    const Effective& a01 = list[0];
    EXPECT_EQ(a01.row, 0u);
    EXPECT_EQ(a01.salary_cents, (std::array<std::int64_t, 4>{0, 0, 0, 6'000'000}));
    EXPECT_EQ(a01.months, (std::array<std::uint8_t, 4>{0, 0, 0, 3}));
    EXPECT_EQ(a01.nas, "  ");
    EXPECT_EQ(a01.last_name, "Nom A01");
    EXPECT_EQ(a01.birth_date, "1985-04-15");

    const Effective& a06 = list[2];
    EXPECT_EQ(a06.row, 5u);
    // The matricule points into the scan's own storage, so the returned list must not outlive
    // scan.
    EXPECT_EQ(a06.matricule.data(), scan.employees[5].matricule.data());  // a view, not a copy
    EXPECT_EQ(a06.last_name, "");
    EXPECT_EQ(a06.first_name, "Prénom");
    EXPECT_EQ(a06.hire_date, "01/02/2011");
    EXPECT_EQ(a06.nas, "850123456738");

    // Only the emptied last name of A06 becomes an error. A01's blank NAS leads to warnings, which
    // this assertion does not inspect.
    const Findings f = check_declaration(kGoodEmployer, 2024, list);
    EXPECT_EQ(f.errors, std::vector<Issue>{validate::err(5, "Nom obligatoire.")});
}

// The warning on an unreadable entry or exit date says what the pack does with
// it: the text goes into the pack as it is.
TEST(Checks, AnUnreadableDateIsExportedAsTheWarningSays) {
    ScanResult scan;
    scan.employees = {
        employee("A01", {{2024, q4(6'000'000, 3, 6'000'000, 3, 6'000'000, 3, 6'000'000, 3)}})};
    // "5/1/2008" has single-digit fields, so it is unreadable, like "fin 2024".
    scan.employees[0].hire_date = "5/1/2008";
    scan.employees[0].exit_date = "fin 2024";
    scan.years = {2024};
    const Findings f = check_declaration(kGoodEmployer, 2024,
                                         declared_effs({&scan, 2024, nullptr, nullptr, false}));
    EXPECT_EQ(messages(f.warnings),
              (std::vector<std::string>{
                  "Date d'entrée illisible (\"5/1/2008\") — exportée telle quelle, à corriger.",
                  "Date de sortie illisible (\"fin 2024\") — exportée telle quelle, à corriger."}));
    // The signed pack is built from the same scan, and its document must keep both unreadable
    // texts byte for byte, as the warnings promise.
    const auto pack = pack::build_signed_pack(scan, 2024, PackInput{});
    ASSERT_TRUE(pack.has_value()) << pack.error();
    EXPECT_EQ(pack->document.employees.at(0).hire_date, "5/1/2008");
    EXPECT_EQ(pack->document.employees.at(0).exit_date, "fin 2024");
}

// 10,000 + (−2,500 + 500) = 8,000 cents. An empty list sums to 0.
TEST(PayrollMass, SumsDeclaredQuartersWithSaturation) {
    std::vector<Effective> declared(2, clean_employee());
    declared[0].salary_cents = {10'000, 0, 0, 0};
    declared[1].salary_cents = {0, -2'500, 0, 500};
    EXPECT_EQ(payroll_mass(declared), 8'000);
    EXPECT_EQ(payroll_mass({}), 0);

    // kMax + kMax saturates at kMax, and the later −1 brings it to kMax − 1. This shows the
    // running sum clamps and then keeps adding.
    declared[0].salary_cents = {kMax, kMax, 0, 0};
    declared[1].salary_cents = {-1, 0, 0, 0};
    EXPECT_EQ(payroll_mass(declared), kMax - 1);
}

}  // namespace
}  // namespace salvane
