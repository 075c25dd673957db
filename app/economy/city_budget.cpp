/*
 * Keeps the city's books: it derives named income and expense lines from the city's state, adds
 * them up by month, and runs the taxes and loans. lines() only calculates; record() adds its
 * result to month, and end_month() charges the loans before moving month to last_month. The cash
 * itself sits in the city and moves through add_money() and spend(), while loans holds what is
 * owed. A line counts as a cost unless is_income() knows it. from_dict() checks a save into a
 * fresh budget, and load_from() copies such state without touching the hooks or goods.
 */
#include "app/economy/city_budget.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <absl/numeric/int128.h>
#include <nlohmann/json.hpp>

#include "app/city/city.hpp"
#include "app/city/hooks/city_goods_hook.hpp"
#include "app/city/city_outside.hpp"
#include "app/city/save/city_save.hpp"
#include "engine/core/json_numbers.hpp"

namespace quarrow {
namespace {

using Json = CityBudget::Json;

// set_expense_hook() uses this to keep a hook from booking under a name the budget already uses.
bool built_in(std::string_view line) {
    return std::find(CityBudget::INCOME.begin(), CityBudget::INCOME.end(), line) != CityBudget::INCOME.end() ||
           std::find(CityBudget::EXPENSES.begin(), CityBudget::EXPENSES.end(), line) != CityBudget::EXPENSES.end();
}

template <typename Pairs>
double net_of(const Pairs& lines) {
    double income = 0.0;
    double costs = 0.0;
    // Values are stored unsigned by meaning, so the line's name alone decides the side: one income
    // of 100 with costs of 30 and 20 nets 50.
    for (const auto& [line, value] : lines) (CityBudget::is_income(line) ? income : costs) += value;
    return income - costs;
}

Json ledger_dict(const CityBudget::Ledger& ledger) {
    Json out = Json::object();
    for (const auto& [line, value] : ledger) out[line] = CitySave::fx(value);
    return out;
}

// The ledger under key (empty when absent), or nothing when it is no object
// or holds a value that is not a whole number.
std::optional<CityBudget::Ledger> ledger_of(const Json& d, std::string_view key) {
    const Json* v = engine::find_member(d, key);
    CityBudget::Ledger out;
    if (v == nullptr) return out;
    if (!v->is_object()) return std::nullopt;
    for (const auto& [line, value] : v->items()) {
        const auto n = engine::whole_number(value);
        if (!n) return std::nullopt;
        out[line] = CitySave::unfx(*n);
    }
    return out;
}

// Reads a row in the order to_dict() writes it: offer, balance, months, payment, rate. Balance and
// months start at 1 because a paid-off loan is never kept; one bad field rejects the row.
std::optional<CityBudget::Loan> loan_of(const Json& v) {
    if (!v.is_array() || v.size() != 5) return std::nullopt;
    constexpr std::int64_t OFFERS = static_cast<std::int64_t>(CityBudget::LOAN_OFFERS.size());
    const auto offer = engine::whole_number(v[0], 0, OFFERS - 1);
    const auto balance = engine::whole_number(v[1], 1, CityBudget::MAX_BALANCE);
    const auto months = engine::whole_number(v[2], 1, CityBudget::MAX_MONTHS);
    const auto payment = engine::whole_number(v[3], 0, CityBudget::MAX_BALANCE);
    const auto rate = engine::whole_number(v[4], 0, CityBudget::MAX_RATE);
    if (!offer || !balance || !months || !payment || !rate) return std::nullopt;
    return CityBudget::Loan{*offer, *balance, *months, *payment, *rate};
}

}  // namespace

CityBudget::CityBudget() : goods(&CityGoodsHook::neutral()) {}

// ---------------------------------------------------------------- taxes

std::int32_t CityBudget::tax_rate(Zone zone) const {
    // Zones outside the taxed range get the default rate, which lines() would turn into a factor
    // of 1.
    return zone >= City::RESIDENTIAL && zone <= City::INDUSTRIAL ? tax[slot(zone)] : DEFAULT_TAX;
}

std::int32_t CityBudget::set_tax(Zone zone, std::int64_t rate) {
    if (zone < City::RESIDENTIAL || zone > City::INDUSTRIAL) return DEFAULT_TAX;
    // Clamped while still 64 bits wide, so a huge rate cannot wrap into the valid range when
    // narrowed. The caller gets back the rate actually set.
    const auto r = static_cast<std::int32_t>(std::clamp<std::int64_t>(rate, MIN_TAX, MAX_TAX));
    tax[slot(zone)] = r;
    return r;
}

// ---------------------------------------------------------------- lines

CityBudget::Lines CityBudget::lines(City& city) const {
    // Taxes scale against the default rate: the default gives 1.0, twice the default 2.0.
    const auto factor = [this](Zone zone) { return static_cast<double>(tax_rate(zone)) / DEFAULT_TAX; };
    const double lived_in = static_cast<double>(city.total_homes() - city.households.free_homes());
    const double shop_jobs = static_cast<double>(city.buildings.jobs_in(City::COMMERCIAL));
    const double industry_jobs = static_cast<double>(city.buildings.jobs_in(City::INDUSTRIAL));
    double exports = 0.0;
    double imports = 0.0;
    // Without a link to the outside both trade lines are still listed, with the value 0.
    if (city.outside_node()) {
        const CityOutside::TradeRates trade = CityOutside::trade_rates(city);
        exports = static_cast<double>(trade.exports) * CityOutside::EXPORT_PRICE;
        imports = static_cast<double>(trade.imports) * CityOutside::IMPORT_PRICE;
    }
    Lines out;
    // Seven fixed lines, then one for each hook in the order of registration.
    out.reserve(7 + hooks_.size());
    out.emplace_back("tax_residential", lived_in * TAX_PER_HOME * factor(City::RESIDENTIAL));
    // Of the three taxes only this one also depends on the goods supply.
    out.emplace_back("tax_commercial", shop_jobs * TAX_PER_JOB * factor(City::COMMERCIAL) * goods->supply());
    out.emplace_back("tax_industrial", industry_jobs * TAX_PER_JOB * factor(City::INDUSTRIAL));
    out.emplace_back("exports", exports);
    out.emplace_back("roads", city.road_upkeep());
    out.emplace_back("imports", imports);
    out.emplace_back("fares", city.lines.fares(city));
    for (const auto& [line, hook] : hooks_) out.emplace_back(line, hook(city));
    return out;
}

void CityBudget::record(const Lines& lines) {
    // Adds to what the month already holds; a line seen for the first time starts at 0.
    for (const auto& [line, value] : lines) month[line] += value;
}

std::int64_t CityBudget::end_month(City& city) {
    std::int64_t paid = 0;
    std::vector<Loan> open;
    open.reserve(loans.size());
    for (Loan loan : loans) {
        // Round half up: balance and rate are bounded, so 128 bits never overflow.
        const absl::int128 product = absl::int128(loan.balance) * loan.rate;
        // One month's interest is balance * rate / 120000; doubling both sides and adding 120000
        // rounds halves up. Balance 100 at rate 600 is exactly 0.5: (120000 + 120000) / 240000 =
        // 1. At rate 599 the result is 0.
        const auto interest = static_cast<std::int64_t>((product * 2 + 120000) / 240000);
        const std::int64_t owed = loan.balance + interest;
        // The final month collects everything owed, so rounding leaves no remainder. Before that
        // the payment is capped: 400 owed against a payment of 900 takes 400.
        const std::int64_t pay = loan.months <= 1 ? owed : std::min(loan.payment, owed);
        // The balance grows when the payment does not cover the interest. The cap keeps it within
        // what loan_of() accepts and what the 128-bit product relies on.
        loan.balance = std::min(owed - pay, MAX_BALANCE);
        loan.months -= 1;
        paid += pay;
        if (loan.balance > 0) open.push_back(loan);
    }
    loans = std::move(open);
    // The payments are booked before month is moved away, so they count for the month now ending.
    // Unlike repay(), this asks for no sufficient funds first.
    if (paid > 0) {
        month["loans"] += static_cast<double>(paid);
        city.add_money(-paid);
    }
    last_month = std::move(month);
    // A moved-from map has no guaranteed contents, so the new month is started explicitly.
    month = Ledger{};
    return paid;
}

std::vector<std::string> CityBudget::expense_lines() const {
    std::vector<std::string> out{std::string(EXPENSES[0]), std::string(EXPENSES[1])};
    // Hook lines go between the second and third built-in expenses, which sets their place in a
    // listing.
    for (const auto& [line, hook] : hooks_) out.push_back(line);
    out.emplace_back(EXPENSES[2]);
    return out;
}

double CityBudget::net(const Lines& lines) { return net_of(lines); }

double CityBudget::net(const Ledger& ledger) { return net_of(ledger); }

bool CityBudget::is_income(std::string_view line) {
    return std::find(INCOME.begin(), INCOME.end(), line) != INCOME.end();
}

// One table for the whole process, returned by reference so that callers can add labels.
// line_name() asks it only after LINE_NAMES, so a built-in label cannot be replaced here.
std::map<std::string, std::string>& CityBudget::line_names() {
    static std::map<std::string, std::string> names;
    return names;
}

std::string CityBudget::line_name(std::string_view line) {
    for (const auto& [key, label] : LINE_NAMES) {
        if (key == line) return std::string(label);
    }
    const auto& names = line_names();
    if (const auto it = names.find(std::string(line)); it != names.end()) return it->second;
    // Without a label the key itself is made readable: "road_tolls" becomes "Road Tolls", since
    // each underscore turns into a space and the letter after it is raised.
    std::string out(line);
    bool start = true;
    for (char& c : out) {
        if (c == '_') c = ' ';
        if (start && c != ' ') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        start = c == ' ';
    }
    return out;
}

// ---------------------------------------------------------------- hooks

bool CityBudget::set_expense_hook(std::string_view line, Hook hook) {
    if (line.empty() || built_in(line) || !hook) return false;
    for (auto& [name, existing] : hooks_) {
        // A second hook for the same line replaces the first in place, so the line keeps its
        // position and is not charged twice.
        if (name == line) {
            existing = std::move(hook);
            return true;
        }
    }
    hooks_.emplace_back(std::string(line), std::move(hook));
    return true;
}

// Hooks and goods are not part of the saved form, so a budget built by from_dict() has to get them
// from a live one.
void CityBudget::take_hooks(const CityBudget& live) {
    hooks_ = live.hooks_;
    goods = live.goods;
}

// ---------------------------------------------------------------- loans

std::int64_t CityBudget::payment(std::int64_t amount, std::int64_t rate, std::int64_t months) {
    const double n = static_cast<double>(std::max<std::int64_t>(months, 1));
    const double r = static_cast<double>(rate) / 120000.0;
    const double a = static_cast<double>(amount);
    // The level payment that clears the loan over n months, with r the monthly rate. 10000 at rate
    // 1200 over 12 months has r = 0.01 and comes to 888.49, rounded up to 889. At rate 0 the
    // formula would divide by zero, so the amount is simply split.
    const double due = r <= 0.0 ? a / n : a * r / (1.0 - std::pow(1.0 + r, -n));
    const double up = std::ceil(due);
    // Converting infinity, NaN or a value beyond 64 bits to an integer is undefined, hence this
    // test and the clamp.
    if (!std::isfinite(up)) return 0;
    return static_cast<std::int64_t>(std::clamp(up, -9.0e18, 9.0e18));
}

bool CityBudget::has_loan(std::int64_t offer) const {
    return std::any_of(loans.begin(), loans.end(), [offer](const Loan& l) { return l.offer == offer; });
}

CityBudget::Outcome CityBudget::take_loan(City& city, std::int64_t offer) {
    if (offer < 0 || offer >= static_cast<std::int64_t>(LOAN_OFFERS.size())) return {false, "no such loan"};
    if (has_loan(offer)) return {false, "this loan is already taken"};
    const Offer& o = LOAN_OFFERS[static_cast<std::size_t>(offer)];
    // The terms are copied into the loan, so end_month() works from the loan itself and not from
    // the offer table.
    loans.push_back(Loan{offer, o.amount, o.months, payment(o.amount, o.rate, o.months), o.rate});
    city.add_money(o.amount);
    return {true, ""};
}

CityBudget::Outcome CityBudget::repay(City& city, std::int64_t offer) {
    const auto it = std::find_if(loans.begin(), loans.end(), [offer](const Loan& l) { return l.offer == offer; });
    if (it == loans.end()) return {false, "no such loan"};
    // The loan is removed only once the city has paid. The price is the present balance, without
    // interest for the running month.
    if (!city.spend(it->balance)) return {false, "not enough money"};
    loans.erase(it);
    return {true, ""};
}

std::int64_t CityBudget::debt() const {
    std::int64_t sum = 0;
    for (const Loan& l : loans) sum += l.balance;
    return sum;
}

void CityBudget::clear() {
    // Slot 0 belongs to no taxed zone; zones use slots 1 to 3. Hooks and goods survive a clear.
    tax = {0, DEFAULT_TAX, DEFAULT_TAX, DEFAULT_TAX};
    month.clear();
    last_month.clear();
    loans.clear();
}

// ---------------------------------------------------------------- save

Json CityBudget::to_dict() const {
    Json d = Json::object();
    d["layout"] = LAYOUT;
    // Slot 0 is left out, which is why from_dict() stores entry z in slot z + 1.
    d["tax"] = Json::array({tax[1], tax[2], tax[3]});
    Json rows = Json::array();
    for (const Loan& l : loans) rows.push_back(Json::array({l.offer, l.balance, l.months, l.payment, l.rate}));
    d["loans"] = std::move(rows);
    d["month"] = ledger_dict(month);
    d["last_month"] = ledger_dict(last_month);
    return d;
}

std::unique_ptr<CityBudget> CityBudget::from_dict(const Json& d) {
    if (!d.is_object()) return nullptr;
    const Json* layout = engine::find_member(d, "layout");
    // A missing layout is read as 0, and one that is not a whole number compares unequal to
    // LAYOUT, so it is refused too.
    if (engine::whole_number(layout != nullptr ? *layout : Json(0)) != LAYOUT) return nullptr;
    auto out = std::make_unique<CityBudget>();
    CityBudget& b = *out;
    const Json* tax = engine::find_member(d, "tax");
    if (tax == nullptr || !tax->is_array() || tax->size() != 3) return nullptr;
    for (std::size_t z = 0; z < 3; ++z) {
        const auto rate = engine::whole_number((*tax)[z], MIN_TAX, MAX_TAX);
        if (!rate) return nullptr;
        b.tax[z + 1] = static_cast<std::int32_t>(*rate);
    }
    // Loans may be absent, unlike the tax list; a present but malformed entry rejects the whole
    // save.
    if (const Json* loans = engine::find_member(d, "loans")) {
        if (!loans->is_array()) return nullptr;
        for (const Json& row : *loans) {
            const auto loan = loan_of(row);
            // has_loan() and repay() find loans by offer, so a second row with the same offer
            // could not be told apart from the first.
            if (!loan || b.has_loan(loan->offer)) return nullptr;
            b.loans.push_back(*loan);
        }
    }
    auto month = ledger_of(d, "month");
    auto last = ledger_of(d, "last_month");
    if (!month || !last) return nullptr;
    b.month = std::move(*month);
    b.last_month = std::move(*last);
    return out;
}

void CityBudget::load_from(const CityBudget& other) {
    tax = other.tax;
    month = other.month;
    last_month = other.last_month;
    loans = other.loans;
}

}  // namespace quarrow
