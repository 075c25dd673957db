#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "app/city/kinds/zone_kind.hpp"
#include "app/economy/city_budget.hpp"
#include "app/ui/city_panel.hpp"
#include "engine/scene/ui/box_container.hpp"
#include "engine/scene/ui/button.hpp"
#include "engine/scene/ui/grid_container.hpp"
#include "engine/scene/ui/label.hpp"
#include "engine/scene/ui/scroll_container.hpp"

namespace quarrow {

class City;

// The content of the "Budget" sheet: the month's progress, the three zone
// tax rates with their "-" and "+", every income and expense line of this
// month so far and of last month with the balance, the goods trade and the
// shops' supply and parking, and the three loans with "Take" or "Repay".
// It changes the city only through the budget's own operations and shows
// their refusals. It reads city.budget afresh on every refresh (a load
// replaces the budget). While shown it refreshes at the end of a frame in
// which the money, buildings or households changed (CityPanel).
// Main thread only.
class BudgetPanel : public CityPanel {
public:
    static constexpr std::array<std::string_view, 4> ZONE_NAMES{"", "Homes", "Shops", "Industry"};
    static constexpr float MIN_WIDTH = 260.0f;
    static constexpr float ACTION_W = 72.0f;   // the loan buttons' smallest width
    static constexpr float MIN_SCROLL_H = 120.0f;

    BudgetPanel();

    // Binds once to the city and fills the panel.
    void bind(City& city);

    // The room the sheet gives the panel; setting either refits it.
    float max_width() const { return max_width_; }
    float max_height() const { return max_height_; }
    void set_max_width(float w);
    void set_max_height(float h);

    // The actions behind the controls, each followed by a refresh.
    void change_tax(Zone zone, int step);
    void take_loan(int offer);
    void repay(int offer);

    // ---- texts
    // A whole number with a comma every three digits, "-" for negatives.
    static std::string number(std::int64_t n);
    // Dollars rounded to whole ones first, then signed: "+0" for -0.4.
    static std::string signed_number(double dollars);
    // "Month 50%": the share of the month gone at this tick count.
    static std::string month_text(std::int64_t tick_count);
    // "25,000 at 5.0% a year over 24 months (1,097 a month)".
    static std::string offer_text(int offer);
    // "Owe 25,000: 1,097 a month, 24 months left".
    static std::string owed_text(const CityBudget::Loan& loan);
    // The goods trade: made, used, bought and sold a month, or no highway.
    static std::string trade_line(City& city);
    // The shops' goods on time and their parking.
    static std::string goods_line(City& city);

    // ---- parts, for the sheet and for tests
    engine::ui::Label* month_label() const { return month_; }
    engine::ui::Label* tax_label(Zone zone) const { return taxes_[slot(zone)].rate; }
    engine::ui::Button* tax_minus(Zone zone) const { return taxes_[slot(zone)].minus; }
    engine::ui::Button* tax_plus(Zone zone) const { return taxes_[slot(zone)].plus; }
    engine::ui::GridContainer* table() const { return table_; }
    // The two value labels of a line's row (this month, last month); null
    // for a line without a row.
    engine::ui::Label* line_value(std::string_view line, int column) const;
    engine::ui::Label* balance(int column) const { return balance_[static_cast<std::size_t>(column)]; }
    engine::ui::Label* trade_label() const { return trade_; }
    engine::ui::Label* goods_label() const { return goods_; }
    engine::ui::Label* loan_label(int offer) const { return loans_[static_cast<std::size_t>(offer)].text; }
    engine::ui::Button* loan_button(int offer) const { return loans_[static_cast<std::size_t>(offer)].action; }
    engine::ui::Label* message_label() const { return message_; }
    engine::ui::ScrollContainer* scroll() const { return scroll_; }

protected:
    void fill() override;

private:
    struct TaxRow {
        engine::ui::Label* rate = nullptr;
        engine::ui::Button* minus = nullptr;
        engine::ui::Button* plus = nullptr;
    };
    struct LineRow {
        engine::ui::Label* name = nullptr;
        std::array<engine::ui::Label*, 2> values{};
    };
    struct LoanRow {
        engine::ui::Label* text = nullptr;
        engine::ui::Button* action = nullptr;
    };

    void build_table(const CityBudget& budget);
    void fit();

    engine::ui::ScrollContainer* scroll_ = nullptr;
    engine::ui::VBoxContainer* column_ = nullptr;
    engine::ui::Label* month_ = nullptr;
    std::array<TaxRow, 4> taxes_{};
    engine::ui::GridContainer* table_ = nullptr;
    std::map<std::string, LineRow, std::less<>> rows_;
    std::size_t row_count_ = 0;
    std::array<engine::ui::Label*, 2> balance_{};
    engine::ui::Label* trade_ = nullptr;
    engine::ui::Label* goods_ = nullptr;
    std::array<LoanRow, CityBudget::LOAN_OFFERS.size()> loans_{};
    engine::ui::Label* message_ = nullptr;
    float max_width_ = 400.0f;
    float max_height_ = 600.0f;
};

}  // namespace quarrow
