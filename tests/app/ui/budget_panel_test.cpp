// The budget sheet's content: its texts, its table of lines, the taxes and
// the loans, and the refusals it shows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/city/city.hpp"
#include "app/ui/budget_panel.hpp"
#include "tests/engine/scene/ui/ui_fixture.hpp"

namespace quarrow {
namespace {

// signed_number puts a sign before every amount here, zero included, while number marks only
// negative ones.
TEST(BudgetPanelTexts, NumbersAndSignedBalances) {
    struct Case {
        double dollars;
        const char* text;
    };
    // Rounded before the sign is chosen: nothing below half a dollar is a loss.
    for (const Case c : {Case{0.0, "+0"}, Case{-0.4, "+0"}, Case{0.4, "+0"}, Case{-0.6, "-1"}, Case{-1234.4, "-1,234"},
                         Case{1234567.0, "+1,234,567"}}) {
        EXPECT_EQ(BudgetPanel::signed_number(c.dollars), c.text) << c.dollars;
    }
    EXPECT_EQ(BudgetPanel::number(1234567), "1,234,567");
    EXPECT_EQ(BudgetPanel::number(-1000), "-1,000");
    EXPECT_EQ(BudgetPanel::number(999), "999");
}

// A month is 240 ticks and the percentage is cut, not rounded: tick 239 is 99.6% and shows 99%.
// Tick 600 is two whole months and 120 ticks, so it shows 50% again.
TEST(BudgetPanelTexts, MonthProgressAndLoanOffers) {
    struct Case {
        std::int64_t tick;
        const char* text;
    };
    for (const Case c : {Case{0, "Month 0%"}, Case{120, "Month 50%"}, Case{239, "Month 99%"}, Case{240, "Month 0%"},
                         Case{600, "Month 50%"}}) {
        EXPECT_EQ(BudgetPanel::month_text(c.tick), c.text) << c.tick;
    }
    // The monthly amount is the level payment that clears the loan with interest over its term:
    // 25,000 at 5% / 12 a month over 24 months gives 1,096.78, shown as 1,097.
    EXPECT_EQ(BudgetPanel::offer_text(0), "25,000 at 5.0% a year over 24 months (1,097 a month)");
    EXPECT_EQ(BudgetPanel::offer_text(1), "60,000 at 6.5% a year over 48 months (1,423 a month)");
    EXPECT_EQ(BudgetPanel::offer_text(2), "150,000 at 8.0% a year over 96 months (2,121 a month)");
}

class BudgetPanelTest : public engine::ui::testing::UiTest {
protected:
    BudgetPanelTest() {
        panel = add<BudgetPanel>();
        panel->bind(city);
    }
    std::string text(engine::ui::Label* l) const { return l ? l->text() : "<none>"; }
    City city;
    BudgetPanel* panel = nullptr;
};

TEST_F(BudgetPanelTest, TaxesStepByOnePointWithinTheirLimits) {
    for (const Zone zone : {Zone::RESIDENTIAL, Zone::COMMERCIAL, Zone::INDUSTRIAL}) {
        EXPECT_EQ(text(panel->tax_label(zone)), "10%");
        // Emitting pressed runs the button's own handler, so the connection is tested along with
        // the change.
        panel->tax_plus(zone)->pressed.emit();
        EXPECT_EQ(city.budget.tax_rate(zone), 11);
        EXPECT_EQ(text(panel->tax_label(zone)), "11%");
    }
    // 25 is the highest rate and 0 the lowest. Each is set directly on the budget, and one more
    // step outwards must leave it there.
    city.budget.set_tax(Zone::RESIDENTIAL, 25);
    panel->change_tax(Zone::RESIDENTIAL, +1);
    EXPECT_EQ(text(panel->tax_label(Zone::RESIDENTIAL)), "25%");
    city.budget.set_tax(Zone::COMMERCIAL, 0);
    panel->change_tax(Zone::COMMERCIAL, -1);
    EXPECT_EQ(text(panel->tax_label(Zone::COMMERCIAL)), "0%");
    // The buttons stay enabled at the limits.
    EXPECT_FALSE(panel->tax_plus(Zone::RESIDENTIAL)->disabled());
    EXPECT_FALSE(panel->tax_minus(Zone::COMMERCIAL)->disabled());
    EXPECT_EQ(panel->tax_minus(Zone::COMMERCIAL)->minimum_size().y, 48.0f);
}

TEST_F(BudgetPanelTest, ALoanIsTakenOwedAndRepaidThroughItsButton) {
    EXPECT_EQ(text(panel->loan_label(0)), BudgetPanel::offer_text(0));
    EXPECT_EQ(panel->loan_button(0)->text(), "Take");
    const std::int64_t before = city.money;
    panel->loan_button(0)->pressed.emit();
    // The whole sum is paid out at once, and the same button then turns from Take to Repay.
    EXPECT_EQ(city.money, before + 25'000);
    EXPECT_EQ(text(panel->loan_label(0)), "Owe 25,000: 1,097 a month, 24 months left");
    EXPECT_EQ(panel->loan_button(0)->text(), "Repay");
    EXPECT_FALSE(panel->loan_button(0)->disabled());
    EXPECT_EQ(text(panel->message_label()), "");
    // The others are still offers.
    EXPECT_EQ(text(panel->loan_label(1)), BudgetPanel::offer_text(1));

    // Repay waits for the money.
    city.money = 24'999;
    panel->refresh();
    EXPECT_TRUE(panel->loan_button(0)->disabled());
    // Called directly, past the disabled button, to show that repay itself also refuses and gives
    // the reason.
    panel->repay(0);
    EXPECT_EQ(text(panel->message_label()), "Can't repay: not enough money");
    panel->take_loan(0);
    EXPECT_EQ(text(panel->message_label()), "Can't take the loan: this loan is already taken");
    panel->take_loan(7);
    EXPECT_EQ(text(panel->message_label()), "Can't take the loan: no such loan");
    // Neither refused call added a loan.
    EXPECT_EQ(city.budget.loans.size(), 1u);

    city.money = 30'000;
    panel->refresh();
    EXPECT_FALSE(panel->loan_button(0)->disabled());
    panel->loan_button(0)->pressed.emit();
    // No month has passed, so the full 25,000 is still owed: 30,000 less that leaves 5,000.
    // Success also clears the message left by the earlier refusals.
    EXPECT_EQ(city.money, 5'000);
    EXPECT_TRUE(city.budget.loans.empty());
    EXPECT_EQ(text(panel->message_label()), "");
    EXPECT_EQ(panel->loan_button(0)->text(), "Take");
    for (int i = 0; i < 3; ++i) EXPECT_GE(panel->loan_button(i)->minimum_size().x, BudgetPanel::ACTION_W);
}

TEST_F(BudgetPanelTest, TheTableListsEveryLineForBothMonthsWithTheBalance) {
    // The fractions matter: 1,200.4 and 1,200.8 show as 1,200 and 1,201, yet the balance is +0,
    // not -1, because it is taken from the exact amounts and rounded afterwards.
    city.budget.month = {{"tax_residential", 1200.4}, {"roads", 1200.8}};
    city.budget.last_month = {{"tax_commercial", 2000.0}, {"roads", 500.0}, {"loans", 1097.0}};
    panel->refresh();
    // The income lines in order, then the expense lines, loans last.
    std::vector<std::string> names;
    const auto& kids = panel->table()->children();
    // The table's children are one flat list, three to a row: name, this month, last month. The
    // loop skips the heading row and stops before the final balance row.
    for (std::size_t i = 3; i + 3 < kids.size(); i += 3) {
        names.push_back(static_cast<engine::ui::Label*>(kids[i].get())->text());
    }
    std::vector<std::string> expected{"Homes tax", "Shops tax", "Industry tax", "Goods sold", "Bus fares"};
    for (const std::string& line : city.budget.expense_lines()) expected.push_back(CityBudget::line_name(line));
    EXPECT_EQ(names, expected);
    ASSERT_GE(expected.size(), 8u);
    EXPECT_EQ(expected[5], "Road upkeep");
    EXPECT_EQ(expected[6], "Goods bought");
    EXPECT_EQ(expected.back(), "Loan payments");
    EXPECT_EQ(text(panel->line_value("tax_residential", 0)), "1,200");
    EXPECT_EQ(text(panel->line_value("roads", 0)), "1,201");
    EXPECT_EQ(text(panel->line_value("tax_commercial", 1)), "2,000");
    EXPECT_EQ(text(panel->line_value("loans", 1)), "1,097");
    // The month has no entry for fares, and the row is still there with a zero.
    EXPECT_EQ(text(panel->line_value("fares", 0)), "0");
    // -0.4 this month; 2,000 less 1,597 last month.
    EXPECT_EQ(text(panel->balance(0)), "+0");
    EXPECT_EQ(text(panel->balance(1)), "+403");
    city.budget.month["roads"] = 1300.0;
    panel->refresh();
    // 1,200.4 less 1,300 is -99.6, which rounds to -100.
    EXPECT_EQ(text(panel->balance(0)), "-100");

    // A model's new expense line gets a row of its own, before the loans,
    // named from its key when it has no name.
    ASSERT_TRUE(city.budget.set_expense_hook("street_lights", [](const City&) { return 1.0; }));
    // The hook would give 1.0, but the table shows what the month has recorded, so 42 is expected.
    city.budget.month["street_lights"] = 42.0;
    panel->refresh();
    ASSERT_NE(panel->line_value("street_lights", 0), nullptr);
    EXPECT_EQ(text(panel->line_value("street_lights", 0)), "42");
    bool found = false;
    for (const auto& kid : panel->table()->children()) {
        if (static_cast<engine::ui::Label*>(kid.get())->text() == "Street Lights") found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(BudgetPanelTest, GoodsWithoutAHighwayAndTheMonth) {
    // The city is empty, so it has no road leading outside. Goods then have no way in or out,
    // while the shops' supply still reads 100%.
    ASSERT_FALSE(city.outside_node());
    EXPECT_EQ(text(panel->trade_label()), "Goods: no highway to trade through");
    EXPECT_EQ(text(panel->goods_label()), "Shops get 100% of their goods on time; parking is enough");
    city.tick_count = 120;
    panel->refresh();
    EXPECT_EQ(text(panel->month_label()), "Month 50%");
}

TEST_F(BudgetPanelTest, TheScrollingAreaFitsTheRoomTheSheetGives) {
    panel->set_max_width(300.0f);
    panel->set_max_height(200.0f);
    // The sizes are read after a frame, once the new limits have gone through layout.
    frame();
    const glm::vec2 s = panel->scroll()->custom_minimum_size();
    EXPECT_LE(s.x, 280.0f);
    // The sheet keeps 24 of the 200 for itself, which leaves 176 for scrolling.
    EXPECT_EQ(s.y, 176.0f);  // the content is taller than the room
    EXPECT_GE(panel->minimum_size().x, BudgetPanel::MIN_WIDTH);
    // With so little room the scrolling area stops shrinking at MIN_SCROLL_H. This is read without
    // another frame, so the setter itself must update the size.
    panel->set_max_height(100.0f);
    EXPECT_EQ(panel->scroll()->custom_minimum_size().y, BudgetPanel::MIN_SCROLL_H);
}

}  // namespace
}  // namespace quarrow
