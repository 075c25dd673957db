/*
 * Checks the city's budget from single formulas up to whole months: loan payments, taxes, the
 * lines of a tick, expense hooks, and saving and loading. Lines hold positive amounts for income
 * and expense alike, and net() gives the sign by name. record() adds tick amounts to the running
 * month; end_month() charges the loans, moves that ledger to last_month and starts an empty one.
 * Hooks belong to the running program and not to the save, so a loaded budget has to be given them
 * again or be loaded in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/hooks/city_goods_hook.hpp"
#include "app/city/city_sim.hpp"
#include "app/economy/city_budget.hpp"

namespace quarrow {
namespace {

using Json = nlohmann::ordered_json;

// A missing line gives NaN, which equals nothing, so a comparison with 0.0 fails instead of taking
// an absent line for an empty one.
double line_of(const CityBudget::Lines& lines, std::string_view name) {
    for (const auto& [line, value] : lines) {
        if (line == name) return value;
    }
    return std::nan("");
}

std::vector<std::string> names_of(const CityBudget::Lines& lines) {
    std::vector<std::string> out;
    for (const auto& [line, value] : lines) out.push_back(line);
    return out;
}

// budget refers to the city's own budget, so a change made through either name is seen by both.
// The street gives grow() its plots.
struct BudgetFixture : ::testing::Test {
    City city;
    CityBudget& budget = city.budget;

    void SetUp() override {
        const std::vector<glm::dvec2> street{{-200.0, 0.0}, {200.0, 0.0}};
        ASSERT_TRUE(city.add_road(street).ok);
    }

    // A building straight into the table beside the street.
    void place(City::Zone zone, std::int32_t homes, std::int32_t jobs) {
        // This bypasses the plots: no plot is taken, and repeated calls put buildings on the same
        // spot. Because the table is written directly, the change signal has to be sent by hand.
        city.buildings.add({.centre = {0.0, 12.0}, .front = {0.0, -1.0}, .size = {10.0, 10.0}, .height = 6.0, .zone = zone, .style = 0, .homes = homes, .jobs = jobs});
        city.buildings_changed.emit();
    }

    // A building grown on the free plot nearest to the street's middle.
    std::int64_t grow(City::Zone zone, std::int32_t homes, std::int32_t jobs) {
        std::int32_t best = -1;
        for (std::size_t i = 0; i < city.plots->count(); ++i) {
            const auto p = static_cast<std::int32_t>(i);
            if (!city.plot_building(p).is_none()) continue;
            // The test for best < 0 comes first, so centre[-1] is never read while no plot has
            // been chosen. On a tie the earlier plot stays. At least one free plot is needed,
            // since best is used as an index afterwards.
            if (best < 0 || std::abs(city.plots->centre[i].x) < std::abs(city.plots->centre[best].x)) best = p;
        }
        const std::int32_t one[] = {best};
        (void)city.paint_zone(one, zone);
        // The order carries no zone, which is why the plot is painted before the building is
        // added.
        City::BuildingOrder wanted;
        wanted.homes = homes;
        wanted.jobs = jobs;
        return city.add_building(best, wanted).value();
    }
};

struct HalfSupplied : CityGoodsHook {
    double supply() const override { return 0.5; }
};

TEST(CityBudgetPayment, EvenSplitAnnuitiesAndGuards) {
    // A rate of 0 would make the annuity formula divide by zero, so the amount is split evenly and
    // rounded up: 1000 / 3 = 333.3 gives 334.
    EXPECT_EQ(CityBudget::payment(1000, 0, 3), 334);
    for (const CityBudget::Offer& o : CityBudget::LOAN_OFFERS) {
        // Rates are yearly, in hundredths of a percent: 500 / 120000 is about 0.004167 a month, or
        // 5 percent a year. For 25000 over 24 months the annuity is about 1096.8, rounded up to
        // the 1097 expected below.
        const double r = static_cast<double>(o.rate) / 120000.0;
        const double annuity = o.amount * r / (1.0 - std::pow(1.0 + r, -static_cast<double>(o.months)));
        EXPECT_EQ(CityBudget::payment(o.amount, o.rate, o.months), static_cast<std::int64_t>(std::ceil(annuity)));
    }
    EXPECT_EQ(CityBudget::payment(25000, 500, 24), 1097);
    // No months left counts as one: everything at once, never a division by zero.
    EXPECT_EQ(CityBudget::payment(1000, 0, 0), 1000);
    EXPECT_EQ(CityBudget::payment(1000, 0, -5), 1000);
}

TEST(CityBudgetTaxes, RatesAreClampedAndOnlyZonesStoreThem) {
    CityBudget b;
    EXPECT_EQ(b.set_tax(City::RESIDENTIAL, 30), 25);
    EXPECT_EQ(b.tax_rate(City::RESIDENTIAL), 25);
    EXPECT_EQ(b.set_tax(City::RESIDENTIAL, -3), 0);
    EXPECT_EQ(b.tax_rate(City::RESIDENTIAL), 0);
    // Codes 0 and 4 have no tax of their own: the call stores nothing and answers with the
    // standard 10. Slot 0 of the array therefore stays 0 in the check that follows.
    EXPECT_EQ(b.set_tax(Zone{0}, 5), 10);
    EXPECT_EQ(b.set_tax(Zone{4}, 5), 10);
    EXPECT_EQ(b.tax, (std::array<std::int32_t, 4>{0, 0, 10, 10}));
    EXPECT_EQ(b.tax_rate(Zone{0}), 10);
    EXPECT_EQ(b.tax_rate(Zone{4}), 10);
}

TEST(CityBudgetNames, LabelsAndIncomeLines) {
    EXPECT_EQ(CityBudget::line_name("tax_commercial"), "Shops tax");
    EXPECT_EQ(CityBudget::line_name("water"), "Water");
    // A name without a label of its own is split at its underscores and each word gets a capital.
    EXPECT_EQ(CityBudget::line_name("waste_water_pumps"), "Waste Water Pumps");
    CityBudget::line_names()["police"] = "Police";
    EXPECT_EQ(CityBudget::line_name("police"), "Police");
    // The label table is static and shared by all budgets, so the added entry is taken out again
    // before other tests can see it.
    CityBudget::line_names().erase("police");
    EXPECT_TRUE(CityBudget::is_income("fares"));
    EXPECT_FALSE(CityBudget::is_income("roads"));
    const CityBudget::Ledger ledger{{"tax_residential", 5.0}, {"roads", 2.0}, {"water", 0.5}, {"exports", 1.0}};
    // Whatever is not known as income is subtracted: 5 + 1 - 2 - 0.5 = 3.5.
    EXPECT_DOUBLE_EQ(CityBudget::net(ledger), 3.5);
}

TEST_F(BudgetFixture, TickLinesFollowTheirOrderTaxesAndTrade) {
    const double street_upkeep = city.road_upkeep();
    EXPECT_GT(street_upkeep, 0.0);
    place(City::COMMERCIAL, 0, 100);
    place(City::INDUSTRIAL, 0, 50);
    ASSERT_TRUE(budget.set_expense_hook("water", [](const City&) { return 1.5; }));
    CityBudget::Lines lines = budget.lines(city);
    // The order is part of the contract, and lines with nothing to pay are listed too. Loans are
    // missing here because they are charged at the month's end and not by the tick.
    EXPECT_EQ(names_of(lines), (std::vector<std::string>{"tax_residential", "tax_commercial", "tax_industrial",
                                                          "exports", "roads", "imports", "fares", "buses", "water", "sewage", "garbage", "power", "health", "deathcare", "police", "fire", "primary", "secondary", "university", "parks", "transport"}));
    EXPECT_DOUBLE_EQ(line_of(lines, "tax_commercial"), 100 * 0.06);
    EXPECT_DOUBLE_EQ(line_of(lines, "tax_industrial"), 50 * 0.06);
    // Without an outside connection nothing is traded.
    EXPECT_DOUBLE_EQ(line_of(lines, "exports"), 0.0);
    EXPECT_DOUBLE_EQ(line_of(lines, "imports"), 0.0);
    EXPECT_DOUBLE_EQ(line_of(lines, "roads"), street_upkeep);
    EXPECT_DOUBLE_EQ(CityBudget::net(lines), 6.0 + 3.0 - 1.5 - street_upkeep);

    budget.set_tax(City::COMMERCIAL, 25);
    HalfSupplied half;
    budget.goods = &half;
    lines = budget.lines(city);
    // The rate scales against the standard 10, so 25 gives a factor of 2.5, and half the supply
    // halves the shops' tax: 6 * 2.5 * 0.5 = 7.5. The budget keeps only a pointer to half, which
    // has to stay alive for the later lines() call as well.
    EXPECT_DOUBLE_EQ(line_of(lines, "tax_commercial"), 100 * 0.06 * 2.5 * 0.5);

    ASSERT_TRUE(city.add_outside_connection().ok);
    ASSERT_NE(grow(City::COMMERCIAL, 0, 100), 0);
    ASSERT_NE(grow(City::INDUSTRIAL, 0, 50), 0);
    lines = budget.lines(city);
    // Shops want more than industry makes, so the gap of 50 is imported for 0.6 a tick and nothing
    // is left over to export.
    EXPECT_DOUBLE_EQ(line_of(lines, "imports"), 50 * 0.012);  // 100 wanted, 50 made
    EXPECT_DOUBLE_EQ(line_of(lines, "exports"), 0.0);
}

TEST_F(BudgetFixture, HomesTaxCountsLivedInHomesAtTheRate) {
    // Without an outside connection new homes fill at once.
    place(City::RESIDENTIAL, 40, 0);
    // The plain 40 * 0.05 = 2.0 below holds only if no home is empty, hence the check first.
    ASSERT_EQ(city.households.free_homes(), 0);
    EXPECT_DOUBLE_EQ(line_of(budget.lines(city), "tax_residential"), 40 * 0.05);
    budget.set_tax(City::RESIDENTIAL, 25);
    EXPECT_DOUBLE_EQ(line_of(budget.lines(city), "tax_residential"), 40 * 0.05 * 2.5);
    budget.set_tax(City::RESIDENTIAL, 0);
    EXPECT_DOUBLE_EQ(line_of(budget.lines(city), "tax_residential"), 0.0);
    // With one, homes wait empty for their vans and pay nothing.
    budget.set_tax(City::RESIDENTIAL, 10);
    ASSERT_TRUE(city.add_outside_connection().ok);
    ASSERT_NE(grow(City::RESIDENTIAL, 30, 0), 0);
    // The expected value is worked out from the city's counts, so it holds however many families
    // have moved in. If all 30 new homes are still empty, 70 - 30 = 40 homes pay 2.0.
    EXPECT_DOUBLE_EQ(line_of(budget.lines(city), "tax_residential"),
                     static_cast<double>(city.total_homes() - city.households.free_homes()) * 0.05);
}

TEST_F(BudgetFixture, HooksNamedLikeBuiltInLinesAreRefused) {
    // "loans" is reserved although it is not a tick line, since the month's end writes its
    // payments under that name. An empty name is refused as well.
    for (const char* name : {"roads", "imports", "loans", "tax_residential", "exports", "fares", ""}) {
        EXPECT_FALSE(budget.set_expense_hook(name, [](const City&) { return 1.0; })) << name;
    }
    EXPECT_FALSE(budget.set_expense_hook("water", nullptr));
    ASSERT_TRUE(budget.set_expense_hook("buses", [](const City&) { return 1.0; }));
    ASSERT_TRUE(budget.set_expense_hook("water", [](const City&) { return 2.0; }));
    // Setting a name again replaces the function and does not add to it: the line reads 3.0 below,
    // not 4.0.
    ASSERT_TRUE(budget.set_expense_hook("buses", [](const City&) { return 3.0; }));  // keeps its place
    EXPECT_EQ(budget.expense_lines(), (std::vector<std::string>{"roads", "imports", "buses", "water", "sewage", "garbage", "power", "health", "deathcare", "police", "fire", "primary", "secondary", "university", "parks", "transport", "loans"}));
    EXPECT_DOUBLE_EQ(line_of(budget.lines(city), "buses"), 3.0);
    // A new game keeps the hooks.
    budget.set_tax(City::INDUSTRIAL, 3);
    city.clear();
    // buses and water are already registered in a fresh city, so the calls above replaced hooks
    // and the count did not grow.
    EXPECT_EQ(budget.expense_hooks().size(), 5u + city.services.services.size());
    EXPECT_EQ(budget.tax_rate(City::INDUSTRIAL), 10);
}

TEST_F(BudgetFixture, TakingAndRepayingLoans) {
    const std::int64_t start = city.money;
    EXPECT_EQ(budget.take_loan(city, 3).error, "no such loan");
    EXPECT_EQ(budget.take_loan(city, -1).error, "no such loan");
    EXPECT_TRUE(budget.take_loan(city, 1).ok);
    const CityBudget::Outcome twice = budget.take_loan(city, 1);
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.error, "this loan is already taken");
    EXPECT_EQ(city.money, start + 60000);
    EXPECT_EQ(budget.debt(), 60000);
    // Offer 0 exists but was not taken, and repaying it gives the same error as an unknown offer.
    EXPECT_EQ(budget.repay(city, 0).error, "no such loan");

    // One dollar short: repayment is all or nothing, so both the money and the loan stay as they
    // were.
    city.money = 59999;
    const CityBudget::Outcome short_of = budget.repay(city, 1);
    EXPECT_EQ(short_of.error, "not enough money");
    EXPECT_EQ(city.money, 59999);
    EXPECT_TRUE(budget.has_loan(1));
    city.money = 60000;
    EXPECT_TRUE(budget.repay(city, 1).ok);
    EXPECT_EQ(city.money, 0);
    EXPECT_FALSE(budget.has_loan(1));
    EXPECT_TRUE(budget.take_loan(city, 1).ok);
}

TEST_F(BudgetFixture, MonthEndPaysInterestAndCarriesTheLedgerOver) {
    ASSERT_TRUE(budget.take_loan(city, 0).ok);
    budget.record({{"roads", 1.25}, {"tax_industrial", 2.0}});
    budget.record({{"roads", 1.25}});
    const std::int64_t before = city.money;
    const std::int64_t pay = CityBudget::payment(25000, 500, 24);
    EXPECT_EQ(budget.end_month(city), pay);
    EXPECT_EQ(city.money, before - pay);
    ASSERT_EQ(budget.loans.size(), 1u);
    // Interest is added before the payment is taken: 25000 * 500 / 120000 = 104.2, rounded to 104,
    // so the balance becomes 25000 + 104 - 1097 = 24007.
    EXPECT_EQ(budget.loans[0].balance, 25000 + 104 - pay);
    EXPECT_EQ(budget.loans[0].months, 23);
    EXPECT_EQ(budget.last_month, (CityBudget::Ledger{{"loans", double(pay)}, {"roads", 2.5}, {"tax_industrial", 2.0}}));
    EXPECT_TRUE(budget.month.empty());
}

TEST_F(BudgetFixture, EveryOfferKeptToTheEndPaysItsMonthsExactly) {
    city.money = 0;
    for (std::int64_t i = 0; i < 3; ++i) ASSERT_TRUE(budget.take_loan(city, i).ok);
    std::array<std::vector<std::int64_t>, 3> paid;
    while (!budget.loans.empty()) {
        std::array<std::int64_t, 3> before{};
        for (const auto& l : budget.loans) before[static_cast<std::size_t>(l.offer)] = l.balance;
        // end_month() changes balances and drops finished loans, so the state before it is copied.
        // Loans are matched by offer afterwards, because their positions shift when one is
        // dropped.
        const std::vector<CityBudget::Loan> open = budget.loans;
        budget.end_month(city);
        for (const auto& l : open) {
            const auto it = std::find_if(budget.loans.begin(), budget.loans.end(),
                                         [&](const CityBudget::Loan& n) { return n.offer == l.offer; });
            // This rounds to the nearest dollar in whole numbers, halves upwards: both sides are
            // doubled and half the divisor is added. What was paid then follows as old balance
            // plus interest minus what is left, with 0 left for a finished loan.
            const std::int64_t interest = (l.balance * l.rate * 2 + 120000) / 240000;
            const std::int64_t left = it == budget.loans.end() ? 0 : it->balance;
            paid[static_cast<std::size_t>(l.offer)].push_back(l.balance + interest - left);
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const CityBudget::Offer& o = CityBudget::LOAN_OFFERS[i];
        const std::int64_t regular = CityBudget::payment(o.amount, o.rate, o.months);
        ASSERT_EQ(static_cast<std::int64_t>(paid[i].size()), o.months) << i;
        for (std::size_t m = 0; m + 1 < paid[i].size(); ++m) EXPECT_EQ(paid[i][m], regular);
        // Each regular payment is rounded up, so a little too much is paid every month and the
        // last payment is smaller. The excess is less than a dollar a month, which keeps the
        // difference below the number of months.
        EXPECT_LT(paid[i].back(), regular);
        EXPECT_GT(paid[i].back(), regular - o.months);
    }
}

TEST_F(BudgetFixture, TheClockCollectsTheCityBudgetAndEndsItsMonths) {
    place(City::INDUSTRIAL, 0, 100);  // 6 dollars a tick
    const double net = 6.0 - city.road_upkeep();
    CitySim sim(city);
    const std::int64_t start = city.money;
    // A month has 240 ticks. After 239 the running ledger is still open; the next tick closes it
    // and moves it to last_month.
    for (int i = 0; i < 239; ++i) sim.tick();
    EXPECT_DOUBLE_EQ(budget.month.at("tax_industrial"), 239 * 6.0);
    EXPECT_NEAR(sim.income(), net, 1e-9);
    sim.tick();
    EXPECT_TRUE(budget.month.empty());
    EXPECT_DOUBLE_EQ(budget.last_month.at("tax_industrial"), 240 * 6.0);
    // Fractions of a dollar carry over from tick to tick, so only the month's total is rounded
    // down. The 1e-9 keeps a sum that lands a hair under a whole dollar from losing one.
    EXPECT_EQ(city.money, start + static_cast<std::int64_t>(std::floor(240 * net + 1e-9)));
}

TEST_F(BudgetFixture, SavedBudgetsComeBackWithTheirLoansAndLedgers) {
    ASSERT_TRUE(budget.take_loan(city, 2).ok);
    ASSERT_TRUE(budget.take_loan(city, 0).ok);
    budget.set_tax(City::COMMERCIAL, 7);
    budget.record({{"roads", 0.3}, {"tax_residential", 1.0 / 3.0}});
    budget.end_month(city);
    budget.record({{"water", 2.5}});
    ASSERT_TRUE(budget.set_expense_hook("water", [](const City&) { return 2.5; }));
    const Json d = budget.to_dict();
    EXPECT_EQ(d["tax"], Json::array({10, 7, 10}));
    // Ledgers are saved as whole numbers of 1/65536, so 2.5 is kept exactly as 163840, while 1/3
    // comes back only to within one such step.
    EXPECT_EQ(d["month"]["water"], 2.5 * 65536);
    // A save's numbers may come back as reals.
    const Json reals = Json::parse(d.dump());
    std::unique_ptr<CityBudget> loaded = CityBudget::from_dict(reals);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->expense_hooks().empty());
    loaded->take_hooks(budget);
    EXPECT_EQ(loaded->expense_lines(), budget.expense_lines());
    EXPECT_EQ(loaded->loans, budget.loans);
    EXPECT_EQ(loaded->tax, budget.tax);
    EXPECT_EQ(loaded->month, budget.month);
    EXPECT_NEAR(loaded->last_month.at("tax_residential"), 1.0 / 3.0, 1.0 / 65536);
    // Saving the loaded budget gives the same data again, so rounding happens once and does not
    // build up over repeated saves.
    EXPECT_EQ(loaded->to_dict(), d);
    // Absent loans and ledgers read as empty.
    const auto bare = CityBudget::from_dict(Json{{"layout", 1}, {"tax", {0, 25, 3}}});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->loans.empty() && bare->month.empty() && bare->last_month.empty());
}

TEST_F(BudgetFixture, ABudgetLoadedInPlaceKeepsTheLinesOtherModelsRegistered) {
    ASSERT_TRUE(budget.set_expense_hook("water", [](const City&) { return 2.5; }));
    const std::vector<std::string> lines = budget.expense_lines();
    const CityGoodsHook* goods = budget.goods;
    ASSERT_TRUE(budget.take_loan(city, 1).ok);
    const auto saved = CityBudget::from_dict(Json{{"layout", 1}, {"tax", {3, 4, 5}}});
    ASSERT_TRUE(saved);
    // Loading in place replaces taxes, loans and ledgers but leaves the hooks and the goods
    // pointer, which other models have set on this very object.
    budget.load_from(*saved);
    EXPECT_EQ(budget.tax, (std::array<std::int32_t, 4>{0, 3, 4, 5}));
    EXPECT_TRUE(budget.loans.empty());
    EXPECT_EQ(budget.expense_lines(), lines);
    EXPECT_EQ(budget.goods, goods);
    budget.clear();
    EXPECT_EQ(budget.tax, (std::array<std::int32_t, 4>{0, 10, 10, 10}));
    EXPECT_EQ(budget.expense_lines(), lines);
}

TEST(CityBudgetSave, DamagedSectionsAreRefused) {
    // A loan is stored as offer, balance, months, payment and rate. This save has to load, so that
    // each refusal below comes from the one change made to it.
    const Json good = Json::parse(R"({"layout": 1, "tax": [10, 10, 10], "loans": [[0, 1000, 3, 340, 500]],
                                      "month": {"roads": 65536}, "last_month": {}})");
    ASSERT_TRUE(CityBudget::from_dict(good));
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    const std::vector<std::pair<const char*, Json>> cases{
        {"no layout", Json{{"tax", {10, 10, 10}}}},
        {"layout 2", Json{{"layout", 2}}},
        {"two taxes", Json{{"tax", {10, 10}}}},
        {"tax above 25", Json{{"tax", {10, 26, 10}}}},
        {"tax a fraction", Json{{"tax", {10, 2.5, 10}}}},
        {"tax a text", Json{{"tax", {10, "10", 10}}}},
        {"loans a map", Json{{"loans", Json::object()}}},
        {"a loan of four", Json{{"loans", {{0, 1000, 3, 340}}}}},
        {"offer 3", Json{{"loans", {{3, 1000, 3, 340, 500}}}}},
        {"offer twice", Json{{"loans", {{1, 1000, 3, 340, 500}, {1, 5, 3, 340, 500}}}}},
        {"balance 0", Json{{"loans", {{0, 0, 3, 340, 500}}}}},
        {"months 0", Json{{"loans", {{0, 1000, 0, 340, 500}}}}},
        {"negative payment", Json{{"loans", {{0, 1000, 3, -1, 500}}}}},
        {"a fraction", Json{{"loans", {{0, 1000.5, 3, 340, 500}}}}},
        // Balance x rate would overflow 64 bits at the month end.
        {"huge balance", Json{{"loans", {{0, huge, 3, 340, 500}}}}},
        {"huge rate", Json{{"loans", {{0, 1000, 3, 340, huge}}}}},
        {"month a list", Json{{"month", Json::array()}}},
        {"ledger a fraction", Json{{"last_month", {{"roads", 0.5}}}}},
        {"ledger a text", Json{{"month", {{"roads", "1"}}}}},
        {"no object", Json::array()},
    };
    for (const auto& [what, change] : cases) {
        Json d = good;
        // An object replaces just the keys it names in the good save; anything else takes the
        // place of the whole document. Leaving out the layout needs an erase, because merging
        // can't remove a key.
        if (change.is_object()) {
            for (const auto& [k, v] : change.items()) d[k] = v;
            if (std::string(what) == "no layout") d.erase("layout");
        } else {
            d = change;
        }
        EXPECT_FALSE(CityBudget::from_dict(d)) << what;
    }
    EXPECT_EQ(CityBudget::DAMAGED, "The save's budget is damaged.");
}

TEST_F(BudgetFixture, LoansAtTheBoundsNeverOverflow) {
    const std::int64_t top = CityBudget::MAX_BALANCE;
    Json d = Json::parse(R"({"layout": 1, "tax": [10, 10, 10]})");
    // The limits themselves are valid. The first loan pays 0 a month, so its interest only piles
    // up; the second is in its last month and is closed by the first end_month().
    d["loans"] = Json::array({Json::array({0, top, CityBudget::MAX_MONTHS, 0, CityBudget::MAX_RATE}),
                              Json::array({1, top, 1, top, CityBudget::MAX_RATE})});
    std::unique_ptr<CityBudget> b = CityBudget::from_dict(d);
    ASSERT_TRUE(b);
    city.money = 0;
    const std::int64_t paid = b->end_month(city);
    // The closing payment covers the balance and its interest, so it is larger than the highest
    // balance. It is taken even from an empty purse, which leaves the city in debt.
    EXPECT_GT(paid, top);
    EXPECT_EQ(city.money, -paid);
    ASSERT_EQ(b->loans.size(), 1u);
    // Fifty months of unpaid interest have to stop at the highest balance. An overflow would show
    // as a balance above the limit or below zero.
    for (int m = 0; m < 50; ++m) b->end_month(city);
    EXPECT_LE(b->loans[0].balance, top);
    EXPECT_GT(b->loans[0].balance, 0);
}

}  // namespace
}  // namespace quarrow
