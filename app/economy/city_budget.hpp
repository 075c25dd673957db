#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/city/city_part.hpp"
#include "app/city/kinds/zone_kind.hpp"

namespace quarrow {

class City;
class CityGoodsHook;

// The city's money model apart from the money itself: the zone tax rates, the
// budget lines worked out every tick, the ledger of this month and the last,
// and the loans, paid at each month end.
//
// Every tick the clock asks for the tick's lines, records them in the month's
// ledger and pays their net into the money (whole dollars, the fraction
// carried); when the tick count is a multiple of MONTH_TICKS it calls the
// month end, which pays the loans and closes the ledger. Other models add
// their running costs as expense hooks, which a loaded budget takes over from
// the live one (take_hooks) and which clear() keeps.
//
// Lines are reals (dollars a tick); balances and payments whole dollars.
// Main thread only.
class CityBudget : public CityPart {
public:
    using Json = nlohmann::ordered_json;
    // A tick's lines, in the order they are made.
    using Lines = std::vector<std::pair<std::string, double>>;
    // A month's ledger: line name -> dollars, ascending by name.
    using Ledger = std::map<std::string, double>;
    using Hook = std::function<double(const City&)>;
    using Hooks = std::vector<std::pair<std::string, Hook>>;

    static constexpr int LAYOUT = 1;
    static constexpr std::int32_t DEFAULT_TAX = 10;
    static constexpr std::int32_t MIN_TAX = 0;
    static constexpr std::int32_t MAX_TAX = 25;
    static constexpr std::int64_t MONTH_TICKS = 240;
    static constexpr double TAX_PER_HOME = 0.05;
    static constexpr double TAX_PER_JOB = 0.06;
    static constexpr std::array<std::string_view, 5> INCOME{"tax_residential", "tax_commercial", "tax_industrial",
                                                            "exports", "fares"};
    static constexpr std::array<std::string_view, 3> EXPENSES{"roads", "imports", "loans"};
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> LINE_NAMES{{
        {"tax_residential", "Homes tax"},
        {"tax_commercial", "Shops tax"},
        {"tax_industrial", "Industry tax"},
        {"exports", "Goods sold"},
        {"roads", "Road upkeep"},
        {"imports", "Goods bought"},
        {"loans", "Loan payments"},
        {"garbage", "Garbage"},
        {"fares", "Bus fares"},
        {"buses", "Buses"},
        {"power", "Power plants"},
    }};

    struct Offer {
        std::int64_t amount;
        std::int64_t rate;  // hundredths of a per cent a year
        std::int64_t months;
    };
    static constexpr std::array<Offer, 3> LOAN_OFFERS{{{25000, 500, 24}, {60000, 650, 48}, {150000, 800, 96}}};

    // The largest values a loan may hold. A save is outside input: its loans
    // are refused beyond these, so that the month end's balance x rate and
    // its sums stay far inside 64 bits (the month end also caps the balance).
    static constexpr std::int64_t MAX_BALANCE = 1'000'000'000'000'000;  // dollars
    static constexpr std::int64_t MAX_RATE = 100'000;                    // 1000 % a year
    static constexpr std::int64_t MAX_MONTHS = 12'000;

    struct Loan {
        std::int64_t offer = 0;
        std::int64_t balance = 0;
        std::int64_t months = 0;
        std::int64_t payment = 0;
        std::int64_t rate = 0;
        bool operator==(const Loan&) const = default;
    };

    struct Outcome {
        bool ok = false;
        std::string error;
    };

    // Tax per cent by zone index (City::Zone); index 0 holds 0.
    std::array<std::int32_t, 4> tax{0, DEFAULT_TAX, DEFAULT_TAX, DEFAULT_TAX};
    Ledger month;
    Ledger last_month;
    std::vector<Loan> loans;
    // The share of the goods that shops get on time, scaling the shops tax;
    // every shop is supplied until the goods deliveries answer it.
    const CityGoodsHook* goods;

    CityBudget();

    // ---- taxes
    std::int32_t tax_rate(Zone zone) const;
    // Clamped to MIN_TAX..MAX_TAX and answered; another zone stores nothing
    // and answers DEFAULT_TAX.
    std::int32_t set_tax(Zone zone, std::int64_t rate);

    // ---- lines
    Lines lines(City& city) const;
    void record(const Lines& lines);
    // Pays the loans and closes the month's ledger; answers the payments.
    std::int64_t end_month(City& city);
    // "roads", "imports", the hook lines in registration order, then "loans".
    std::vector<std::string> expense_lines() const;

    static double net(const Lines& lines);
    static double net(const Ledger& ledger);
    static bool is_income(std::string_view line);
    // The built-in label, else the registered one, else the name in words.
    static std::string line_name(std::string_view line);
    // Display labels registered by other models, shared by every budget.
    static std::map<std::string, std::string>& line_names();

    // ---- expense hooks
    const Hooks& expense_hooks() const { return hooks_; }
    // Adds a hook line (or replaces the hook of that line, which keeps its
    // place). False, with nothing changed, for an empty name, a built-in line
    // or no function.
    bool set_expense_hook(std::string_view line, Hook hook);
    // Takes over another budget's hooks and goods source (a loaded budget
    // taking the live one's).
    void take_hooks(const CityBudget& live);

    // ---- loans
    // The monthly payment of a loan: an annuity rounded up to whole dollars;
    // at a rate of 0 the amount split evenly, rounded up. Fewer than one
    // month counts as one.
    static std::int64_t payment(std::int64_t amount, std::int64_t rate, std::int64_t months);
    bool has_loan(std::int64_t offer) const;
    Outcome take_loan(City& city, std::int64_t offer);
    Outcome repay(City& city, std::int64_t offer);
    std::int64_t debt() const;

    // Taxes back to 10, empty ledgers, no loans; the hooks stay.
    void clear();
    // A part of the city for emptying only: not undone.
    void clear(City&) override { clear(); }

    // ---- the save section "budget"
    static constexpr std::string_view DAMAGED = "The save's budget is damaged.";
    Json to_dict() const;
    // Nothing when the section is damaged. The answer has no hooks.
    static std::unique_ptr<CityBudget> from_dict(const Json& d);
    // Takes over another budget's taxes, ledgers and loans (a loaded one);
    // the hooks and the goods source stay.
    void load_from(const CityBudget& other);

private:
    Hooks hooks_;
};

}  // namespace quarrow
