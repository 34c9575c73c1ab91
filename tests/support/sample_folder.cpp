// The sample PCPAIE folder: a small company in Kabylie whose payroll carries,
// beside ordinary employees, one employee for each kind of data problem the
// declaration checks report (NAS keys, names, dates, quarters). Everything
// comes from a seeded generator, so a given set of options gives the same bytes.
//
// Sections:
//   1. Random numbers, money and date texts, NAS construction
//   2. The cast: ordinary employees and the showcase of problems
//   3. DOSSIER, RUBRIQUEX, VALEURS and PERS0
//   4. PAIES and its memo file: monthly slips, extra slips, monthly totals
//   5. write_sample_folder
#include "sample_folder.hpp"
#include "utf8_path.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string_view>
#include <vector>

#include "dbf_writer.hpp"

namespace salvane::testing {

namespace {

// ---- 1. Random numbers, money and date texts, NAS construction ------------------

// splitmix64: small, fast and the same on every platform.
class Rng {
public:
    // The sequence depends only on the seed and on how many draws were made. Every range, chance
    // and pick call in make_cast and write_paies takes draws in a fixed order, so adding, removing
    // or reordering one call changes every byte generated after it.
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number in lo … hi (both included).
    int range(int lo, int hi) {
        // Needs lo ≤ hi. The draw is taken modulo the span and shifted: range(1, 100) is next() %
        // 100 + 1. Each call uses exactly one draw.
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // True for `percent` of the 100 equally likely outcomes, so chance(0) is never true and
    // chance(100) is always true.
    bool chance(int percent) { return range(1, 100) <= percent; }
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        // Index is next() % N, so each pick uses one draw like range.
        return items[next() % N];
    }

private:
    std::uint64_t state_;
};

// Zeros go on the left up to `width`. A wider value is kept whole: padded(123, 2) gives "123".
std::string padded(long value, std::size_t width) {
    std::string s = std::to_string(value);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

// Builds the YYYYMMDD text of dBASE D fields without checking the date. That is how the showcase
// writes 30 February (date8(by, 2, 30)) and year-only dates (date8(by, 0, 0)).
std::string date8(int year, int month, int day) {
    return padded(year, 4) + padded(month, 2) + padded(day, 2);
}

// Centimes as the payroll writes amounts: 45000.00, -1200.50.
std::string money(std::int64_t cents) {
    // The magnitude is taken in unsigned arithmetic, so the most negative int64 still has a
    // magnitude. Example: -120050 gives v = 120050, which prints as "-1200.50".
    const bool negative = cents < 0;
    const std::uint64_t v =
        negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    return (negative ? "-" : "") + std::to_string(v / 100) + "." +
           padded(static_cast<long>(v % 100), 2);
}

// Needs at least ten digit characters. Digits at even positions weigh 2 and odd ones weigh 1. For
// "8501234567" the sum is 16+5+0+1+4+3+8+5+12+7 = 61, so key_of gives "38".
int key_sum(std::string_view base) {
    int s = 0;
    for (std::size_t k = 0; k < 10; ++k) s += (base[k] - '0') * (k % 2 == 0 ? 2 : 1);
    return s;
}

// 99 − S, written with two digits (callers make sure S < 99).
std::string key_of(std::string_view base) { return padded(99 - key_sum(base), 2); }

// A ten-digit base: two-digit birth year, birth certificate number, series.
// `acte` or `serie` of 0 give the "0000" placeholders.
class NasMaker {
public:
    // Only a reference to the generator is kept, so the Rng must outlive the maker. Its draws
    // interleave with make_cast's own draws.
    explicit NasMaker(Rng& rng) : rng_(rng) {}

    // A -1 argument draws that part from 1…9999. The loop redraws until the base is unused in this
    // maker and its key sum is below 99, so key_of always yields two digits from 01 to 99. Because
    // every base is distinct, the duplicate showcase reuses a stored base instead of asking for a
    // new one.
    std::string base(int birth_year, int acte = -1, int serie = -1) {
        for (;;) {
            std::string b = padded(birth_year % 100, 2) +
                            padded(acte >= 0 ? acte : rng_.range(1, 9999), 4) +
                            padded(serie >= 0 ? serie : rng_.range(1, 9999), 4);
            // insert(...).second is false when the base was handed out before, which forces
            // another try.
            if (key_sum(b) < 99 && used_.insert(b).second) return b;
        }
    }

    // A base whose digits add up too high to carry any key.
    std::string keyless_base(int birth_year) {
        // The eight drawn digits are 6–9, with weights 2,1,2,1,… on positions 2–9. They add
        // between 72 and 108 before the year prefix, so a sum of 99 or more comes after few
        // retries.
        for (;;) {
            std::string b = padded(birth_year % 100, 2);
            for (int k = 0; k < 8; ++k) b.push_back(static_cast<char>('0' + rng_.range(6, 9)));
            if (key_sum(b) >= 99 && used_.insert(b).second) return b;
        }
    }

    // The ways people type a NAS in PCPAIE: plain, in groups, with dashes.
    std::string styled(const std::string& digits) {
        // Only 12-character texts are restyled; 9-, 10-, 13- and 14-character values come back
        // unchanged. range(0, 3) picks spaced (0), dashed (1) or plain (2 and 3), so half the
        // styled NAS stay plain. Example: "850123456738" becomes "85 0123 4567 38" or
        // "85-01234567-38".
        if (digits.size() != 12) return digits;
        switch (rng_.range(0, 3)) {
            case 0:
                return digits.substr(0, 2) + " " + digits.substr(2, 4) + " " + digits.substr(6, 4) +
                       " " + digits.substr(10);
            case 1:
                return digits.substr(0, 2) + "-" + digits.substr(2, 8) + "-" + digits.substr(10);
            default:
                return digits;
        }
    }

private:
    Rng& rng_;
    // Every base this maker has returned, plain or keyless, so no two employees share one by
    // accident.
    std::set<std::string> used_;
};

// ---- 2. The cast ---------------------------------------------------------------

// Each showcase employee carries one problem (or one path of the scan); the
// rest of its data is ordinary. L is the last year of the folder.
enum class Kind {
    // A kind's place in kShowcase, not its place here, decides which employee index carries it.
    Normal,
    BadKey,       // key that does not check
    KeylessBase,  // base that cannot carry a key
    DupFirst,     // first holder of a NAS base (10 digits)
    DupSecond,    // same base, with its key
    ZeroActe,     // birth certificate number 0000
    ZeroBoth,     // certificate number and series 0000
    NoFirstName,
    NoLastName,
    BirthEmpty,
    BirthUnreadable,  // 15/04/85
    BirthImpossible,  // 30 February
    BirthYearOnly,    // day and month 00
    BirthRecent,      // year of entry typed as year of birth
    BirthOld,         // more than 105 years old
    PrefixMismatch,   // NAS prefix ≠ birth year
    HireUnreadable,   // 1/4/2019
    ExitImpossible,   // 31 April of L
    HireYearOnly,
    ExitBeforeEntry,
    FourMonths,      // a rappel slip without suffix: four months in T1 of L
    Negative,        // left in June of L, then a negative regularisation
    SalaryNoMonths,  // left in September of L, year-end bonus slip in December
    MonthsNoSalary,  // unpaid leave in T2 of L: slips at zero
    BelowSnmg,       // part-time at 12 000 DA
    Gap,             // nothing in T2 of L
    Nothing,         // left end of L−1; in L a rappel and its cancellation
    Shortened,       // 14 digits whose first 12 check
    LongBad,         // 13 digits that cannot be shortened
    NasFromSlips,    // no NAS in PERS0, one on the slips
    NasMissing,      // no NAS anywhere
    NasShort,        // 9 digits
    NoCnas,
    NoCnasTen,
    PaiesOnly,  // temporary worker known only from the slips
    PaiesOnlyNoNas,
    DupMatricule,   // two PERS0 records, the later one current
    LeftEarly,      // left in June of L−1
    HiredLate,      // hired in March of L, function from POSTE only
    FunctionShort,  // FONCTION "7": no function
};

// Employee i takes kShowcase[i] while i is below the array size; later employees are Normal. With
// 5 employees only the first five kinds appear. DupFirst sits before DupSecond because DupSecond
// reads the base that DupFirst stored.
constexpr Kind kShowcase[] = {
    Kind::Normal,         Kind::BadKey,          Kind::KeylessBase,    Kind::DupFirst,
    Kind::ZeroActe,       Kind::NoFirstName,     Kind::BirthEmpty,     Kind::BirthUnreadable,
    Kind::DupSecond,      Kind::BirthImpossible, Kind::BirthYearOnly,  Kind::BirthRecent,
    Kind::BirthOld,       Kind::PrefixMismatch,  Kind::HireUnreadable, Kind::ExitImpossible,
    Kind::HireYearOnly,   Kind::ExitBeforeEntry, Kind::FourMonths,     Kind::Negative,
    Kind::SalaryNoMonths, Kind::MonthsNoSalary,  Kind::BelowSnmg,      Kind::Gap,
    Kind::Nothing,        Kind::Shortened,       Kind::LongBad,        Kind::NasFromSlips,
    Kind::NasMissing,     Kind::NasShort,        Kind::NoCnas,         Kind::NoCnasTen,
    Kind::ZeroBoth,       Kind::NoLastName,      Kind::DupMatricule,   Kind::LeftEarly,
    Kind::HiredLate,      Kind::FunctionShort,   Kind::PaiesOnly,      Kind::PaiesOnlyNoNas,
};

// The names are UTF-8 with accented letters and are converted by to_cp1252 only when a record is
// written.
constexpr std::array<std::string_view, 30> kLastNames = {
    "AÏT AHMED", "BENAÏSSA", "BOUCHÈNE",     "CHÉRIF",       "LAÏDI",    "HADJ-SAÏD",
    "MÉBARKI",   "FÉRAOUN",  "AMROUCHE",     "OUALI",        "ZERROUKI", "BELKACEMI",
    "MOKRANE",   "IGHIL",    "NAÏT SLIMANE", "OULD HAMOUDA", "BOUDIAF",  "TIGZIRI",
    "LEFÈVRE",   "MERCIER",  "LEMAÎTRE",     "BENOÎT",       "GIRARD",   "HAMMOUCHE",
    "KACI",      "SAÂDI",    "DJEBBAR",      "MAMMERI",      "BELAÏD",   "RAHMANI"};
constexpr std::array<std::string_view, 30> kFirstNames = {
    "Mohamed", "Saïd",     "Fatiha",  "Rachida",   "Karim",   "Nadia",  "Amar",    "Djamila",
    "Lounès",  "Tassadit", "Idir",    "Ouiza",     "Yasmine", "Hélène", "Noël",    "Rémi",
    "Aïcha",   "Farès",    "Ghiles",  "Kahina",    "Menad",   "Anaïs",  "Mouloud", "Chérifa",
    "Lyès",    "Aksel",    "Thérèse", "Ferroudja", "Zoé",     "Brahim"};
constexpr std::array<std::string_view, 10> kBirthPlaces = {
    "Tizi Ouzou", "Béjaïa", "Alger",  "Sétif",       "Bouira",
    "Oran",       "Akbou",  "Azazga", "Constantine", "Blida"};
constexpr std::array<std::string_view, 8> kFreeFunctions = {
    "Aide-comptable",          "Électricien",          "Soudeur",
    "Réceptionniste",          "Opératrice de saisie", "Mécanicien",
    "Gestionnaire des stocks", "Infirmière du travail"};

// Pay items of RUBRIQUEX; an item's code is its position among the live
// records, so the deleted record between 6 and 7 takes no code.
struct Item {
    // The text stored in LIBELLE.
    std::string_view label;
    // Contributory: summed into R500 and into the base of the 9 % deduction.
    bool secu;
    // Written as a deleted record and skipped when codes are counted.
    bool deleted = false;
};
// Position among the live entries is the item code. Inserting or removing a live entry shifts
// every later code away from ItemCode.
constexpr Item kItems[] = {
    {"Salaire de base", true},                  // 001
    {"Heures supplémentaires", true},           // 002
    {"Prime de rendement individuel", true},    // 003
    {"Indemnité d'expérience (IEP)", true},     // 004
    {"Prime de panier", false},                 // 005
    {"Indemnité de transport", false},          // 006
    {"Prime de zone (supprimée)", true, true},  // deleted
    {"Prime de nuisance", true},                // 007
    {"Allocations familiales", false},          // 008
    {"Retenue sécurité sociale 9 %", false},    // 009
    {"IRG", false},                             // 010
    {"Avance sur salaire", false},              // 011
    {"Prime de responsabilité", true},          // 012
};
// The values must equal the live positions in kItems. Code 8, the family allowance, has no name
// here and is never put on a slip.
enum ItemCode : int {
    kBase = 1,
    kOvertime = 2,
    kPerformance = 3,
    kExperience = 4,
    kMeal = 5,
    kTransport = 6,
    kNuisance = 7,
    kSocialSecurity = 9,
    kIncomeTax = 10,
    kAdvance = 11,
    kResponsibility = 12,
};

// The k-th live item.
const Item* item_of(int code) {
    // Counts live items only. item_of(7) steps over the deleted entry and returns the nuisance
    // bonus, and item_of(0) or item_of(13) returns null.
    int k = 0;
    for (const auto& item : kItems) {
        if (item.deleted) continue;
        if (++k == code) return &item;
    }
    return nullptr;
}

// These three items are the R (deduction) items; every other code is a gain in slip totals and in
// RUBRIQUEX.
bool is_deduction(int code) {
    return code == kSocialSecurity || code == kIncomeTax || code == kAdvance;
}

// One employee as both tables see it. make_cast fills it, and write_pers0 and write_paies only
// read it.
struct Person {
    Kind kind = Kind::Normal;
    // False only for the PaiesOnly kinds, which get a T matricule and no PERS0 record.
    bool in_pers0 = true;
    std::string matricule, last_name, first_name;  // UTF-8
    // pers0_nas goes to PERS0 and slip_nas to PAIES. They differ only for NasFromSlips and
    // PaiesOnlyNoNas.
    std::string pers0_nas, slip_nas;               // as typed
    std::string birth, hire, exit;                 // date-field texts
    std::string birth_place, family;
    std::string sect1, fonction, poste;
    bool no_cnas = false;
    // Also used for the seniority bonus, so it matters even when the hire text is blank or
    // unreadable.
    int hire_year = 0;
    // regular_slip raises it 3 % for each year after the first.
    std::int64_t monthly_cents = 0;     // base salary of the first year
    // Example: March 2024 is 2024 × 12 + 2 = 24290.
    int first_paid = 0, last_paid = 0;  // months as year × 12 + (month − 1), both included
    int pri_percent = 0;
    bool nuisance = false, responsibility = false;
};

struct Cast {
    // write_paies uses front() for the cancelled duplicate slip, so the first element must be a
    // PERS0 employee.
    std::vector<Person> people;  // PERS0 employees in matricule order, then PAIES-only ones
};

// Builds every employee in index order, drawing names, dates, salary and NAS from `rng`. The draw
// order within each iteration fixes the output for a given seed.
Cast make_cast(const SampleOptions& o, Rng& rng) {
    const int last = static_cast<int>(o.last_year);
    // Example: last year 2024 and 3 years gives first 2022.
    const int first = last - static_cast<int>(o.years) + 1;
    NasMaker nas(rng);
    Cast cast;
    int temp_workers = 0;
    std::string dup_base;
    int dup_birth_year = 0;
    for (unsigned i = 0; i < o.employees; ++i) {
        Person p;
        p.kind = i < std::size(kShowcase) ? kShowcase[i] : Kind::Normal;
        p.last_name = rng.pick(kLastNames);
        p.first_name = rng.pick(kFirstNames);
        p.birth_place = rng.pick(kBirthPlaces);
        p.family = rng.chance(60) ? "M" : "C";

        // Example with first 2022 and last 2024: min(2002, 2000) = 2000, so the birth year is
        // drawn from 1961…2000.
        int by = rng.range(last - 63, std::min(first - 20, last - 24));
        // The second holder of the shared base takes the first holder's birth year, so the base's
        // year prefix fits both. The month and day are still drawn, keeping the sequence aligned.
        if (p.kind == Kind::DupSecond && dup_birth_year != 0) by = dup_birth_year;
        const int bm = rng.range(1, 12), bd = rng.range(1, 28);
        p.birth = date8(by, bm, bd);
        // The hire year always falls no later than first − 1, so each employee is on the payroll
        // in January of the first year. Example: born 1980 with first 2022 gives max(1999, 2002) =
        // 2002, so a draw from 2002…2021.
        p.hire_year = rng.range(std::min(std::max(by + 19, first - 20), first - 1), first - 1);
        p.hire = date8(p.hire_year, rng.range(1, 12), rng.range(1, 28));
        p.first_paid = first * 12;
        p.last_paid = last * 12 + 11;
        // 280…1500 hundreds of dinars: 28 000.00 to 150 000.00 DA in steps of 100 DA.
        p.monthly_cents = std::int64_t{rng.range(280, 1500)} * 10000;
        p.pri_percent = rng.chance(50) ? rng.range(5, 15) : 0;
        p.nuisance = rng.chance(10);

        // 60 % get a SECT1 code 01–10, matching the FNC codes of VALEURS; codes 01 and 09 also
        // earn the responsibility bonus. The rest get a free-text function instead.
        if (rng.chance(60)) {
            const int code = rng.range(1, 10);
            p.sect1 = padded(code, 2);
            p.responsibility = code == 1 || code == 9;
        } else {
            p.fonction = rng.pick(kFreeFunctions);
        }

        // Drawn for every employee, even kinds that replace it, so the generator and the used set
        // advance the same way whatever the kind.
        const std::string base = nas.base(by);
        const std::string full = base + key_of(base);
        // chance(15) is evaluated before the kind test, so its draw is taken for every employee.
        // Only Normal employees can keep the bare ten-digit base.
        p.pers0_nas = rng.chance(15) && p.kind == Kind::Normal ? base : nas.styled(full);

        switch (p.kind) {
            case Kind::Normal:
                break;
            case Kind::BadKey: {
                // k is the correct key, and k % 99 + 1 is the next one, wrapping 99 to 1 (38 → 39,
                // 99 → 1), so the typed key never checks.
                const int k = 99 - key_sum(base);
                p.pers0_nas = base + padded(k % 99 + 1, 2);
                break;
            }
            case Kind::KeylessBase:
                p.pers0_nas = nas.keyless_base(by) + padded(rng.range(1, 99), 2);
                break;
            case Kind::DupFirst:
                // Stored bare, without a key. DupSecond later carries the same base with its key.
                dup_base = base;
                dup_birth_year = by;
                p.pers0_nas = base;
                break;
            case Kind::DupSecond:
                // The empty-string guard keeps the employee's own NAS when no DupFirst preceded
                // it.
                if (!dup_base.empty()) p.pers0_nas = nas.styled(dup_base + key_of(dup_base));
                break;
            case Kind::ZeroActe: {
                // Certificate number fixed at 0000, so only the series is drawn.
                const std::string b = nas.base(by, 0);
                p.pers0_nas = b + key_of(b);
                break;
            }
            case Kind::ZeroBoth: {
                const std::string b = nas.base(by, 0, 0);
                p.pers0_nas = b + key_of(b);
                break;
            }
            case Kind::NoFirstName:
                p.first_name.clear();
                break;
            case Kind::NoLastName:
                p.last_name.clear();
                break;
            case Kind::BirthEmpty:
                p.birth.clear();
                break;
            case Kind::BirthUnreadable:
                // Written as dd/mm/yy, for example 15/04/85, instead of YYYYMMDD.
                p.birth = padded(bd, 2) + "/" + padded(bm, 2) + "/" + padded(by % 100, 2);
                break;
            case Kind::BirthImpossible:
                p.birth = date8(by, 2, 30);
                break;
            case Kind::BirthYearOnly:
                p.birth = date8(by, 0, 0);
                break;
            case Kind::BirthRecent:
                // A birth in the year before L, later than the hire year.
                p.birth = date8(last - 1, bm, bd);
                break;
            case Kind::BirthOld:
                // L − 107 puts the age above 105 years for any date in L.
                p.birth = date8(last - 107, bm, bd);
                break;
            case Kind::PrefixMismatch: {
                // The base is made for the year after the birth, so its two-digit prefix disagrees
                // with the birth date.
                const std::string b = nas.base(by + 1);
                p.pers0_nas = b + key_of(b);
                break;
            }
            case Kind::HireUnreadable:
                // Day and month are one unpadded digit each, as in 1/4/2019.
                p.hire = std::to_string(rng.range(1, 9)) + "/" + std::to_string(rng.range(1, 9)) +
                         "/" + std::to_string(p.hire_year);
                break;
            case Kind::ExitImpossible:
                p.exit = date8(last, 4, 31);
                // Paid through April of L: index last × 12 + 3.
                p.last_paid = last * 12 + 3;
                break;
            case Kind::HireYearOnly:
                p.hire = date8(p.hire_year, 0, 0);
                break;
            case Kind::ExitBeforeEntry:
                p.hire = date8(p.hire_year, 9, 1);
                // The exit is 30 June of the year before a 1 September hire.
                p.exit = date8(p.hire_year - 1, 6, 30);
                break;
            case Kind::Negative:
                p.exit = date8(last, 6, 30);
                // Paid through June (+5). The July regularisation is added in write_paies.
                p.last_paid = last * 12 + 5;
                break;
            case Kind::SalaryNoMonths:
                p.exit = date8(last, 9, 30);
                // Paid through September (+8). The December bonus slip is added in write_paies.
                p.last_paid = last * 12 + 8;
                break;
            case Kind::BelowSnmg:
                // 1 200 000 centimes is 12 000.00 DA, which is also under the 20 000 DA threshold
                // for meal and transport allowances.
                p.monthly_cents = 1200000;
                p.sect1.clear();
                p.fonction = "Agent d'entretien (mi-temps)";
                p.pri_percent = 0;
                p.nuisance = p.responsibility = false;
                break;
            case Kind::Nothing:
                p.exit = date8(last - 1, 12, 31);
                // Paid through December of L − 1. In L only the rappel and its cancellation
                // appear.
                p.last_paid = (last - 1) * 12 + 11;
                break;
            case Kind::Shortened:
                // A 12-digit NAS whose key checks, plus two random digits: 14 digits.
                p.pers0_nas = full + padded(rng.range(0, 99), 2);
                break;
            case Kind::LongBad: {
                const int k = 99 - key_sum(base);
                // A wrong key as in BadKey, plus one digit: 13 digits whose first 12 do not check.
                p.pers0_nas = base + padded(k % 99 + 1, 2) + std::to_string(rng.range(0, 9));
                break;
            }
            case Kind::NasFromSlips:
                p.pers0_nas.clear();
                break;
            case Kind::NasMissing:
                p.pers0_nas.clear();
                break;
            case Kind::NasShort:
                // The first 9 digits of a valid base.
                p.pers0_nas = base.substr(0, 9);
                break;
            case Kind::NoCnas:
                p.no_cnas = true;
                break;
            case Kind::NoCnasTen:
                p.no_cnas = true;
                p.pers0_nas = base;
                break;
            case Kind::PaiesOnly:
            case Kind::PaiesOnlyNoNas:
                // These employees skip PERS0. Their SECT1 "08" still reaches the slips, and
                // hire_year still drives seniority.
                p.in_pers0 = false;
                p.birth.clear();
                p.hire.clear();
                p.sect1 = "08";
                p.fonction.clear();
                break;
            case Kind::LeftEarly:
                p.exit = date8(last - 1, 6, 30);
                p.last_paid = (last - 1) * 12 + 5;
                break;
            case Kind::HiredLate:
                // A hire year of L makes seniority 0, so no experience bonus. Payment starts in
                // March (+2).
                p.hire_year = last;
                p.hire = date8(last, 3, 1);
                p.first_paid = last * 12 + 2;
                p.sect1.clear();
                p.fonction.clear();
                p.poste = "Technicienne de laboratoire";
                break;
            case Kind::FunctionShort:
                p.sect1.clear();
                p.fonction = "7";
                break;
            // These kinds need no change here; write_pers0 and write_paies handle them.
            case Kind::FourMonths:
            case Kind::MonthsNoSalary:
            case Kind::Gap:
            case Kind::DupMatricule:
                break;
        }
        p.slip_nas = p.pers0_nas;
        // Only this kind takes the extra styled() draw.
        if (p.kind == Kind::NasFromSlips) p.slip_nas = nas.styled(full);
        if (p.kind == Kind::PaiesOnlyNoNas) p.slip_nas.clear();
        // PERS0 matricules come from the loop index: employee 0 is 00101. T matricules take no
        // index, so the PERS0 numbers skip the indices of PaiesOnly employees (00139 and 00140
        // with 40 or more employees).
        p.matricule =
            p.in_pers0 ? padded(101 + static_cast<long>(i), 5) : "T" + padded(++temp_workers, 4);
        cast.people.push_back(std::move(p));
    }
    // Moves the PaiesOnly employees to the end while keeping both groups in their original order,
    // so PERS0 records stay in matricule order.
    std::stable_partition(cast.people.begin(), cast.people.end(),
                          [](const Person& p) { return p.in_pers0; });
    return cast;
}

// ---- 3. DOSSIER, RUBRIQUEX, VALEURS and PERS0 ------------------------------------

std::vector<std::string> cp1252(std::initializer_list<std::string_view> values) {
    // Each value goes through to_cp1252 in order.
    std::vector<std::string> out;
    for (auto v : values) out.push_back(to_cp1252(v));
    return out;
}

// A single company record.
std::expected<void, std::string> write_dossier(const std::string& dir) {
    const std::vector<FieldSpec> fields = {{"DOSS_NOM", 'C', 40},   {"DOSS_RUE", 'C', 40},
                                           {"DOSS_VIL", 'C', 25},   {"DOSS_CP", 'C', 5},
                                           {"DOSS_NSECU", 'C', 16}, {"DOSS_SEC1", 'C', 6},
                                           {"DOSS_NIF", 'C', 20},   {"DOSS_TEL", 'C', 14}};
    return write_table(
        dir + "/DOSSIER.DTA", fields,
        {{cp1252({"SARL Tissages de la Soummam", "Zone d'activités, lot n° 14", "Akbou (Béjaïa)",
                  "06001", "06 1234 5678 42", "0610", "000206123456789", "034 35 12 80"})}});
}

std::expected<void, std::string> write_rubriques(const std::string& dir) {
    const std::vector<FieldSpec> fields = {
        {"LIBELLE", 'C', 30}, {"TYPE", 'C', 1}, {"IS_SECU_S", 'L', 1}, {"IS_IRG", 'L', 1}};
    std::vector<TableRow> rows;
    int code = 0;
    for (const auto& item : kItems) {
        // && skips ++code on the deleted entry, so codes count live items exactly as item_of does.
        // Deductions get type R, everything else G. IS_IRG is F for deductions and the family
        // allowance and T otherwise.
        const bool deduction = !item.deleted && is_deduction(++code);
        rows.push_back({{to_cp1252(item.label), deduction ? "R" : "G", item.secu ? "T" : "F",
                         deduction || item.label.starts_with("Allocations") ? "F" : "T"},
                        item.deleted});
    }
    return write_table(dir + "/RUBRIQUEX.DTA", fields, rows);
}

std::expected<void, std::string> write_valeurs(const std::string& dir) {
    const std::vector<FieldSpec> fields = {
        {"TABLE", 'C', 3}, {"CODE", 'C', 6}, {"LIBELLE", 'C', 40}};
    // The array size must equal the number of rows. The final row repeats FNC 08 with another
    // label, so the table holds the same code twice.
    const std::array<std::array<std::string_view, 3>, 17> values = {{
        {"FNC", "01", "Directeur général"},
        {"FNC", "02", "Comptable"},
        {"FNC", "03", "Chauffeur"},
        {"FNC", "04", "Magasinier"},
        {"FNC", "05", "Agent de sécurité"},
        {"FNC", "06", "Secrétaire de direction"},
        {"FNC", "07", "Technicien de maintenance"},
        {"FNC", "08", "Ouvrier qualifié"},
        {"FNC", "09", "Chef d'atelier"},
        {"FNC", "10", "Commercial"},
        {"SIT", "C", "Célibataire"},
        {"SIT", "M", "Marié(e)"},
        {"SIT", "D", "Divorcé(e)"},
        {"BNQ", "001", "Banque extérieure d'Algérie"},
        {"BNQ", "002", "Crédit populaire d'Algérie"},
        {"BNQ", "003", "Banque de l'agriculture et du développement rural"},
        {"FNC", "08", "Ouvrier qualifié (OQ)"},
    }};
    std::vector<TableRow> rows;
    for (const auto& [table, code, label] : values) rows.push_back({cp1252({table, code, label})});
    return write_table(dir + "/VALEURS.DTA", fields, rows);
}

// PERS0 in cast order: a trainee record in place of each DupMatricule, then a deleted purged
// employee, a blank line, and last the current DupMatricule record.
std::expected<void, std::string> write_pers0(const std::string& dir, const Cast& cast) {
    const std::vector<FieldSpec> fields = {
        {"MATRICULE", 'C', 6},    {"NOM", 'C', 30},       {"PRENOM", 'C', 30},
        {"N_SECU_SLE", 'C', 20},  {"NAISS_DATE", 'D', 8}, {"NAISS_LIEU", 'C', 25},
        {"SIT_FAM", 'C', 1},      {"SECT1", 'C', 4},      {"FONCTION", 'C', 30},
        {"POSTE", 'C', 30},       {"DTE_ENTREE", 'D', 8}, {"DTE_SORTIE", 'D', 8},
        {"SAL_BASE", 'N', 12, 2}, {"NO_CNAS", 'L', 1}};
    auto writer = DbfWriter::create(dir + "/PERS0.DTA", fields);
    if (!writer) return std::unexpected(writer.error());
    // The vector order must follow `fields`. Empty strings leave a field blank, and money(0) gives
    // "0.00".
    auto row = [](const Person& p) {
        return std::vector<std::string>{p.matricule,
                                        to_cp1252(p.last_name),
                                        to_cp1252(p.first_name),
                                        p.pers0_nas,
                                        p.birth,
                                        to_cp1252(p.birth_place),
                                        p.family,
                                        p.sect1,
                                        to_cp1252(p.fonction),
                                        to_cp1252(p.poste),
                                        p.hire,
                                        p.exit,
                                        money(p.monthly_cents),
                                        p.no_cnas ? "T" : "F"};
    };
    const Person* current = nullptr;  // the record re-entered at the end of the table
    for (const auto& p : cast.people) {
        if (!p.in_pers0) continue;
        if (p.kind != Kind::DupMatricule) {
            writer->add(row(p));
            continue;
        }
        // The first record was entered when the employee was a trainee.
        Person old = p;
        old.pers0_nas.clear();
        old.sect1.clear();
        old.fonction = "Stagiaire";
        writer->add(row(old));
        // This record is written again at the end of the table, so the later record with that
        // matricule is the current one.
        current = &p;
    }
    // A purged employee, then a blank line someone started and left.
    Person purged;
    purged.matricule = "00099";
    purged.last_name = "ANCIEN";
    purged.first_name = "Salarié";
    // The second argument marks the record deleted.
    writer->add(row(purged), true);
    Person blank;
    // Every other field keeps the Person defaults: blank matricule, dates and NAS, salary 0.00.
    blank.last_name = "ESSAI";
    writer->add(row(blank));
    if (current) writer->add(row(*current));
    // Writes the record count and end marker and closes the file; errors come back to the caller.
    return writer->finish();
}

// ---- 4. PAIES and its memo file ----------------------------------------------------

// One slip's amounts in centimes, by item code.
struct Slip {
    // MMYYYY, sometimes followed by an R or P suffix on extra slips.
    std::string mois;
    std::vector<std::pair<int, std::int64_t>> lines;  // item code → amount
    // When false, the memo text has no R500 line.
    bool with_r500 = true;
    int days = 30;
};

// Writes PAIES records through one DbfWriter and adds up the month's totals. Callers add all of a
// month's slips and then call add_totals once, which resets the sums.
class PaiesWriter {
public:
    explicit PaiesWriter(DbfWriter writer) : writer_(std::move(writer)) {}

    // Deleted slips are added to the month totals like live ones.
    void add(const Person& p, const Slip& slip, bool deleted = false) {
        std::int64_t contributory = 0, gains = 0, deductions = 0;
        montants_.clear();
        for (const auto& [code, cents] : slip.lines) {
            // One memo line per item. Code 1 with 4 500 000 centimes gives "R001 45000.00\r\n".
            montants_ += "R" + padded(code, 3) + " " + money(cents) + "\r\n";
            const Item* item = item_of(code);
            // A code with no live item is written to the memo but left out of every sum.
            if (!item) continue;
            if (item->secu) contributory += cents;
            (is_deduction(code) ? deductions : gains) += cents;
        }
        if (slip.with_r500) montants_ += "R500 " + money(contributory) + "\r\n";
        month_r500_ += contributory;
        month_net_ += gains - deductions;
        // Order follows PAIES fields: BRUT gets the gains and NET the gains minus the deductions.
        values_ = {slip.mois,
                   p.matricule,
                   p.slip_nas,
                   to_cp1252(p.last_name),
                   to_cp1252(p.first_name),
                   p.sect1,
                   std::to_string(slip.days),
                   money(gains),
                   money(gains - deductions),
                   montants_};
        writer_.add(values_, deleted);
    }

    // The totals record PCPAIE writes after each month's slips.
    void add_totals() {
        // MOIS holds "TOT-PAIE" and NOM "TOTAL". BRUT carries the month's contributory sum and NET
        // the month's net pay.
        values_ = {"TOT-PAIE",
                   "",
                   "",
                   "TOTAL",
                   "",
                   "",
                   "",
                   money(month_r500_),
                   money(month_net_),
                   "R500 " + money(month_r500_) + "\r\n"};
        writer_.add(values_);
        // The next month starts from zero.
        month_r500_ = month_net_ = 0;
    }

    std::expected<void, std::string> finish() { return writer_.finish(); }

private:
    DbfWriter writer_;
    std::string montants_;
    std::vector<std::string> values_;
    std::int64_t month_r500_ = 0, month_net_ = 0;
};

// The regular slip of a month: base, overtime, bonuses, deductions.
Slip regular_slip(const Person& p, int year, int month, int first_year, Rng& rng) {
    // Uses the generator for overtime and for dropping the R500 line, one draw each, in that
    // order.
    Slip s;
    s.mois = padded(month, 2) + padded(year, 4);
    std::int64_t base = p.monthly_cents;
    for (int y = first_year; y < year; ++y)
        base = (base * 103 / 100 + 5000) / 10000 * 10000;  // +3 % a year
    s.lines.emplace_back(kBase, base);
    // h is 4…16, giving base × 3 × h / 346. With base 4 640 000 and h 8 the amount is 321 849
    // centimes after integer division.
    if (rng.chance(20)) s.lines.emplace_back(kOvertime, base * 3 * rng.range(4, 16) / (173 * 2));
    if (p.pri_percent) s.lines.emplace_back(kPerformance, base * p.pri_percent / 100);
    // One percent of base per year since hire, capped at 30. Nothing is added when the hire year
    // is not earlier than the slip year.
    if (const int seniority = std::min(year - p.hire_year, 30); seniority > 0)
        s.lines.emplace_back(kExperience, base * seniority / 100);
    // Tested on the first-year salary, not the raised base. The meal allowance is 22 × 150 DA = 3
    // 300 DA.
    if (p.monthly_cents >= 2000000) {
        s.lines.emplace_back(kMeal, 22 * 15000);
        s.lines.emplace_back(kTransport, 200000);
    }
    if (p.nuisance) s.lines.emplace_back(kNuisance, 250000);
    if (p.responsibility) s.lines.emplace_back(kResponsibility, 1000000);
    std::int64_t contributory = 0;
    for (const auto& [code, cents] : s.lines)
        if (item_of(code)->secu) contributory += cents;
    // Nine percent rounded half up. A contributory 5 000 000 gives (45 000 000 + 50) / 100 = 450
    // 000.
    const std::int64_t ss = (contributory * 9 + 50) / 100;
    s.lines.emplace_back(kSocialSecurity, ss);
    const std::int64_t taxable = contributory - ss;
    // Twenty percent of the taxable amount above 30 000 DA. Taxable 4 550 000 gives 1 550 000 × 20
    // / 100 = 310 000.
    if (taxable > 3000000) s.lines.emplace_back(kIncomeTax, (taxable - 3000000) * 20 / 100);
    s.with_r500 = !rng.chance(12);  // some slips leave the base to the contributory items
    return s;
}

// One base line for the given amount, zero days, and an R500 line by default.
Slip extra_slip(std::string mois, std::int64_t cents) {
    Slip s;
    s.mois = std::move(mois);
    s.lines.emplace_back(kBase, cents);
    s.days = 0;
    return s;
}

// PAIES with its memo file: months in order, each month's slips in cast order, then that month's
// totals record. Regular slips draw from `rng`, so it must follow make_cast's draws on the same
// generator.
std::expected<void, std::string> write_paies(const std::string& dir, const Cast& cast,
                                             const SampleOptions& o, Rng& rng) {
    const std::vector<FieldSpec> fields = {
        {"MOIS", 'C', 8},    {"MATRICULE", 'C', 6}, {"N_SECU_SLE", 'C', 20}, {"NOM", 'C', 30},
        {"PRENOM", 'C', 30}, {"SECT1", 'C', 4},     {"NB_JOURS", 'N', 3},    {"BRUT", 'N', 12, 2},
        {"NET", 'N', 12, 2}, {"MONTANTS", 'M', 10}};
    auto created = DbfWriter::create(dir + "/PAIES.DTA", fields);
    if (!created) return std::unexpected(created.error());
    PaiesWriter out(std::move(*created));

    const int last = static_cast<int>(o.last_year);
    const int first = last - static_cast<int>(o.years) + 1;
    // The four-digit last year used in the extra slips' MOIS.
    const std::string L = padded(last, 4);
    for (int year = first; year <= last; ++year) {
        for (int month = 1; month <= 12; ++month) {
            // Same month encoding as first_paid and last_paid.
            const int t = year * 12 + month - 1;
            const bool in_last = year == last;
            for (const auto& p : cast.people) {
                bool paid = t >= p.first_paid && t <= p.last_paid;
                // No slip in April–June of L, while the months around them stay paid.
                if (p.kind == Kind::Gap && in_last && month >= 4 && month <= 6) paid = false;
                if (paid) {
                    Slip s = regular_slip(p, year, month, first, rng);
                    if (p.kind == Kind::MonthsNoSalary && in_last && month >= 4 && month <= 6) {
                        // Base 0 and zero days. The R500 choice from regular_slip is kept.
                        s.lines = {{kBase, 0}};
                        s.days = 0;
                    }
                    out.add(p, s);
                    // A slip typed twice and cancelled.
                    if (&p == &cast.people.front() && in_last && month == 2) out.add(p, s, true);
                }
                if (!in_last) continue;
                if (p.kind == Kind::FourMonths && month == 3)
                    out.add(p, extra_slip("03" + L, 500000));
                if (p.kind == Kind::Negative && month == 7)
                    out.add(p, extra_slip("07" + L + "R", -2500000));
                if (p.kind == Kind::SalaryNoMonths && month == 12) {
                    Slip bonus = extra_slip("12" + L + "P", 0);
                    // The only line is a 30 000 DA performance bonus, replacing extra_slip's zero
                    // base line.
                    bonus.lines = {{kPerformance, 3000000}};
                    out.add(p, bonus);
                }
                if (p.kind == Kind::Nothing && month == 1)
                    out.add(p, extra_slip("01" + L + "R", 1800000));
                if (p.kind == Kind::Nothing && month == 4)
                    out.add(p, extra_slip("04" + L + "R", -1800000));
            }
            // Written every month, even when no one was paid.
            out.add_totals();
        }
    }
    return out.finish();
}

}  // namespace

// ---- 5. write_sample_folder ----------------------------------------------------

std::expected<void, std::string> write_sample_folder(const std::string& dir,
                                                     const SampleOptions& options) {
    // Matricules are 101 + index padded to five digits, so 99 000 employees stay within 99100.
    if (options.employees < 1 || options.employees > 99000)
        return std::unexpected(std::string("employees must lie between 1 and 99000"));
    if (options.years < 1 || options.years > 50)
        return std::unexpected(std::string("years must lie between 1 and 50"));
    if (options.last_year < 1990 || options.last_year > 2100)
        return std::unexpected(std::string("the last year must lie between 1990 and 2100"));
    std::error_code ec;
    // The UTF-8 directory name goes through path_from_utf8, and errors land in `ec` instead of
    // throwing.
    std::filesystem::create_directories(path_from_utf8(dir), ec);
    if (ec) return std::unexpected("Cannot create " + dir + ": " + ec.message());

    // One generator for the whole folder: the same seed and options give the same bytes.
    Rng rng(options.seed);
    const Cast cast = make_cast(options, rng);
    // Tables are written in order and the first error is returned; tables written before it stay
    // on disk.
    if (auto ok = write_dossier(dir); !ok) return ok;
    if (auto ok = write_rubriques(dir); !ok) return ok;
    if (auto ok = write_valeurs(dir); !ok) return ok;
    if (auto ok = write_pers0(dir, cast); !ok) return ok;
    return write_paies(dir, cast, options, rng);
}

}  // namespace salvane::testing
