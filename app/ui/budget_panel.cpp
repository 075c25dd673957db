/*
 * Shows the city's budget as one scrolling column (month progress, tax rates, ledger table, goods
 * and loans) and lets the player change taxes and take or repay loans. The constructor creates the
 * fixed controls before there is a city, so what needs one checks city() first. A button press
 * changes the budget and then calls refresh(), and no figure is edited on its own: fill() rewrites
 * them all from the budget. Only the table's labels are made later, by build_table(), and fit()
 * sizes the scroll area again whenever the texts or the limits change.
 */
#include "app/ui/budget_panel.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/city/city.hpp"
#include "app/city/hooks/city_goods_hook.hpp"
#include "app/ui/ui_kit.hpp"
#include "app/ui/ui_tokens.hpp"
#include "engine/scene/ui/color_rect.hpp"
#include "engine/scene/ui/margin_container.hpp"

namespace quarrow {

using UiColor = engine::ui::Color;
using engine::ui::Label;
using engine::ui::MouseFilter;
namespace SizeFlags = engine::ui::SizeFlags;

namespace {

// Gives the order of the tax rows. The constructor and fill() both walk this list, so each zone
// that fill() writes to has a rate label; `taxes_` itself is indexed by slot(zone), not by the
// position here.
constexpr std::array<Zone, 3> TAX_ZONES{Zone::RESIDENTIAL, Zone::COMMERCIAL, Zone::INDUSTRIAL};
constexpr float TAX_CELL_W = 44.0f;
constexpr float VALUE_W = 84.0f;
constexpr float SCROLL_BAR_ROOM = 12.0f;

// The text doubles as the control's name.
Label* add_heading(engine::ui::Control& parent, const std::string& text) {
    Label* l = UiKit::add_label(parent, text, UiTokens::TITLE, UiTokens::INK, text);
    l->add_theme_font_override("font", UiTokens::bold());
    return l;
}

// A 48 x 48 chip for "-" and "+".
engine::ui::Button* step_button(engine::ui::Control& parent, const std::string& name, const std::string& text) {
    auto* b = parent.add<engine::ui::Button>("", name);
    UiKit::chip(*b, text);
    // Each press is one step, so the button must not stay down.
    b->set_toggle_mode(false);
    return b;
}

std::int64_t whole(double dollars) { return static_cast<std::int64_t>(std::llround(dollars)); }

double ledger_value(const CityBudget::Ledger& ledger, const std::string& line) {
    // A line with no entry in the ledger counts as 0. The lookup leaves the ledger unchanged,
    // where operator[] would add an entry.
    const auto it = ledger.find(line);
    return it == ledger.end() ? 0.0 : it->second;
}

}  // namespace

BudgetPanel::BudgetPanel() : CityPanel("BudgetPanel") {
    add_theme_stylebox_override("panel", UiTokens::box(UiColor::transparent(), 0.0f, 0.0f));
    set_custom_minimum_size({MIN_WIDTH, 0.0f});
    scroll_ = add<engine::ui::ScrollContainer>("Scroll");
    scroll_->set_horizontal_mode(engine::ui::ScrollContainer::ScrollMode::Disabled);
    // Room on the right for the scroll bar (within the 20 pixels the
    // scrolling area is wider than the content).
    auto* margin = scroll_->add<engine::ui::MarginContainer>("Margin");
    margin->set_margins(0.0f, 0.0f, SCROLL_BAR_ROOM, 0.0f);
    column_ = margin->add<engine::ui::VBoxContainer>("Column");
    column_->set_separation(6.0f);
    column_->set_size_flags_horizontal(SizeFlags::ExpandFill);

    // 1. The month's progress.
    month_ = UiKit::add_label(*column_, "Month", UiTokens::BODY, UiTokens::INK_2);
    month_->set_horizontal_alignment(engine::ui::HAlign::Right);

    // 2. Tax rates.
    add_heading(*column_, "Tax rates");
    for (const Zone zone : TAX_ZONES) {
        const std::string name(ZONE_NAMES[slot(zone)]);
        auto* row = column_->add<engine::ui::HBoxContainer>("Tax" + name);
        row->set_separation(8.0f);
        auto* swatch = row->add<engine::ui::ColorRect>("Swatch", UiTokens::ZONES[slot(zone)]);
        swatch->set_custom_minimum_size({12.0f, 12.0f});
        swatch->set_size_flags_vertical(SizeFlags::ShrinkCenter);
        swatch->set_mouse_filter(MouseFilter::Ignore);
        Label* zone_name = UiKit::add_label(*row, "Name", UiTokens::BODY, UiTokens::INK, name);
        zone_name->set_size_flags_horizontal(SizeFlags::ExpandFill);
        zone_name->set_size_flags_vertical(SizeFlags::ShrinkCenter);
        TaxRow& t = taxes_[slot(zone)];
        t.minus = step_button(*row, "Minus", "-");
        t.rate = UiKit::add_label(*row, "Rate", UiTokens::BODY, UiTokens::INK);
        t.rate->set_custom_minimum_size({TAX_CELL_W, 0.0f});
        t.rate->set_horizontal_alignment(engine::ui::HAlign::Center);
        t.rate->set_size_flags_vertical(SizeFlags::ShrinkCenter);
        t.plus = step_button(*row, "Plus", "+");
        // The zone is captured by value, since the loop variable is gone by the time of a press. A
        // step is one percentage point.
        t.minus->pressed.connect([this, zone] { change_tax(zone, -1); });
        t.plus->pressed.connect([this, zone] { change_tax(zone, +1); });
    }

    // 3. The lines table, built on the first refresh.
    table_ = column_->add<engine::ui::GridContainer>(3, "Lines");
    table_->set_separation(12.0f, 4.0f);

    // 4. The goods.
    trade_ = UiKit::add_label(*column_, "Trade", UiTokens::BODY, UiTokens::INK_2);
    goods_ = UiKit::add_label(*column_, "Goods", UiTokens::BODY, UiTokens::INK_2);
    for (Label* l : {trade_, goods_}) {
        l->set_autowrap(engine::ui::TextWrap::Word);
        // A wrapping label needs a width to wrap at, or its height can't be worked out. The 20
        // pixels are the ones fit() adds back to the content's width.
        l->set_custom_minimum_size({MIN_WIDTH - 20.0f, 0.0f});
    }

    // 5. Loans.
    add_heading(*column_, "Loans");
    for (std::size_t i = 0; i < loans_.size(); ++i) {
        auto* row = column_->add<engine::ui::HBoxContainer>("Loan" + std::to_string(i));
        row->set_separation(8.0f);
        // Row i stands for offer i for good; fill() looks up whether that offer has been taken.
        LoanRow& l = loans_[i];
        l.text = UiKit::add_label(*row, "Text", UiTokens::BODY, UiTokens::INK);
        l.text->set_autowrap(engine::ui::TextWrap::Word);
        l.text->set_size_flags_horizontal(SizeFlags::ExpandFill);
        l.text->set_size_flags_vertical(SizeFlags::ShrinkCenter);
        l.text->set_custom_minimum_size({MIN_WIDTH - ACTION_W - 40.0f, 0.0f});
        l.action = UiKit::card_button(*row, "Take", UiTokens::ACCENT, UiTokens::INK_ON_ACCENT, UiKit::TOUCH);
        l.action->set_custom_minimum_size({ACTION_W, UiKit::TOUCH});
        l.action->set_size_flags_vertical(SizeFlags::ShrinkCenter);
        const int offer = static_cast<int>(i);
        l.action->pressed.connect([this, offer] {
            if (city() == nullptr) return;
            // One button serves both actions. What it does is decided from the budget at the
            // moment of the press, not from the caption, which only reflects the last fill.
            if (city()->budget.has_loan(offer)) {
                repay(offer);
            } else {
                take_loan(offer);
            }
        });
    }

    // 6. The message line.
    message_ = UiKit::add_label(*column_, "Message", UiTokens::BODY, UiTokens::NEGATIVE);
    message_->set_autowrap(engine::ui::TextWrap::Word);
    message_->set_custom_minimum_size({MIN_WIDTH - 20.0f, 0.0f});
    fit();
}

void BudgetPanel::bind(City& city) {
    // A second bind is ignored, so the panel stays with its first city.
    if (bound()) return;
    CityPanel::bind(city);
    refresh();
}

void BudgetPanel::set_max_width(float w) {
    max_width_ = w;
    fit();
}

void BudgetPanel::set_max_height(float h) {
    max_height_ = h;
    fit();
}

void BudgetPanel::fit() {
    const glm::vec2 content = column_->minimum_size();
    // The width is the content's plus 20 pixels, held to the limit less 20 and never negative.
    // With content 300 wide, a limit of 400 gives min(320, 380) = 320 and a limit of 300 gives
    // 280.
    const float w = std::max(0.0f, std::min(content.x + 20.0f, max_width_ - 20.0f));
    // MIN_SCROLL_H is a floor for the limit, not for the panel: short content keeps its own
    // height, while tall content gets at least MIN_SCROLL_H however low the limit is.
    const float h = std::min(content.y, std::max(MIN_SCROLL_H, max_height_ - 24.0f));
    scroll_->set_custom_minimum_size({w, h});
}

// ---------------------------------------------------------------- actions

void BudgetPanel::change_tax(Zone zone, int step) {
    if (city() == nullptr) return;
    // The result of set_tax() is dropped and no message appears; the refresh shows whatever rate
    // the budget then holds. The rate is widened to 64 bits before the step is added.
    CityBudget& budget = city()->budget;
    (void)budget.set_tax(zone, static_cast<std::int64_t>(budget.tax_rate(zone)) + step);
    refresh();
}

void BudgetPanel::take_loan(int offer) {
    if (city() == nullptr) return;
    const CityBudget::Outcome out = city()->budget.take_loan(*city(), offer);
    // Success empties the line, so an earlier refusal doesn't linger.
    message_->set_text(out.ok ? "" : "Can't take the loan: " + out.error);
    refresh();
}

void BudgetPanel::repay(int offer) {
    if (city() == nullptr) return;
    const CityBudget::Outcome out = city()->budget.repay(*city(), offer);
    message_->set_text(out.ok ? "" : "Can't repay: " + out.error);
    refresh();
}

// ---------------------------------------------------------------- texts

std::string BudgetPanel::number(std::int64_t n) { return UiKit::thousands(n); }

std::string BudgetPanel::signed_number(double dollars) {
    // Rounding comes before the choice of sign, so -0.4 reads "+0" and not "-0". The sign is
    // written by hand and number() gets the magnitude: -1234.5 becomes "-" and the text for 1235.
    const std::int64_t n = whole(dollars);
    return (n < 0 ? "-" : "+") + number(n < 0 ? -n : n);
}

std::string BudgetPanel::month_text(std::int64_t tick_count) {
    // In C++ the remainder takes the sign of the dividend, so a month is added and the remainder
    // taken again: tick -1 lands on the last tick of a month, not on -1.
    const std::int64_t into = ((tick_count % CityBudget::MONTH_TICKS) + CityBudget::MONTH_TICKS) % CityBudget::MONTH_TICKS;
    // Integer division rounds down, so the text goes from 0% to at most 99% and then starts again.
    return UiKit::format("Month %d%%", static_cast<int>(100 * into / CityBudget::MONTH_TICKS));
}

std::string BudgetPanel::offer_text(int offer) {
    // The index isn't checked, so `offer` must be a valid position in LOAN_OFFERS. The rate is
    // held in hundredths of a percent: 850 reads as 8.5%.
    const CityBudget::Offer& o = CityBudget::LOAN_OFFERS[static_cast<std::size_t>(offer)];
    return UiKit::format("%s at %.1f%% a year over %d months (%s a month)", number(o.amount).c_str(),
                         static_cast<double>(o.rate) / 100.0, static_cast<int>(o.months),
                         number(CityBudget::payment(o.amount, o.rate, o.months)).c_str());
}

std::string BudgetPanel::owed_text(const CityBudget::Loan& loan) {
    // Uses the payment stored with the loan, where offer_text() calculates the one a new loan
    // would have.
    return UiKit::format("Owe %s: %s a month, %d months left", number(loan.balance).c_str(),
                         number(loan.payment).c_str(), static_cast<int>(loan.months));
}

std::string BudgetPanel::trade_line(City& city) {
    if (!city.outside_node()) return "Goods: no highway to trade through";
    const CityOutside& o = city.outside;
    // A month's figure is one tick's amount times MONTH_TICKS: a projection from the latest
    // amounts, not a sum over the month so far.
    const auto month = [](std::int64_t per_tick) { return number(per_tick * CityBudget::MONTH_TICKS); };
    return "Goods a month: made " + month(o.last_made) + ", used " + month(o.last_used) + ", bought " +
           month(o.last_import) + ", sold " + month(o.last_export);
}

std::string BudgetPanel::goods_line(City& city) {
    // Without a goods hook the shops count as fully supplied, so the text reads 100%.
    const double supply = city.budget.goods != nullptr ? city.budget.goods->supply() : 1.0;
    std::string out = UiKit::format("Shops get %d%% of their goods on time", static_cast<int>(std::lround(supply * 100.0)));
    const int short_areas = city.parking.short_areas(city);
    if (short_areas == 0) return out + "; parking is enough";
    return out + UiKit::format("; %d shop areas short of parking (cruising adds up to %ds)", short_areas,
                               static_cast<int>(std::lround(city.parking.worst_delay(city))));
}

// ---------------------------------------------------------------- filling

Label* BudgetPanel::line_value(std::string_view line, int column) const {
    const auto it = rows_.find(line);
    // Null until the table has the line. `column` is 0 for this month or 1 for last month and
    // isn't checked. Ask again after a rebuild, which clears the old labels.
    return it == rows_.end() ? nullptr : it->second.values[static_cast<std::size_t>(column)];
}

void BudgetPanel::build_table(const CityBudget& budget) {
    std::vector<std::string> lines(CityBudget::INCOME.begin(), CityBudget::INCOME.end());
    for (std::string& line : budget.expense_lines()) lines.push_back(std::move(line));
    // While the number of lines stays the same the labels are kept, and a refresh only rewrites
    // their texts.
    if (lines.size() == row_count_ && rows_.size() == lines.size()) return;
    table_->clear_children();
    // `rows_` and `balance_` point at labels of the table just cleared, so they are emptied with
    // it before the new ones are made.
    rows_.clear();
    balance_ = {};
    row_count_ = lines.size();
    const auto value_cell = [this](const std::string& name, const UiColor& ink, const std::string& text = "") {
        Label* l = UiKit::add_label(*table_, name, UiTokens::BODY, ink, text);
        l->set_horizontal_alignment(engine::ui::HAlign::Right);
        l->set_custom_minimum_size({VALUE_W, 0.0f});
        return l;
    };
    (void)UiKit::add_label(*table_, "Head", UiTokens::CAPTION, UiTokens::INK_2);
    (void)value_cell("ThisMonth", UiTokens::INK_2, "This month");
    (void)value_cell("LastMonth", UiTokens::INK_2, "Last month");
    for (const std::string& line : lines) {
        const UiColor ink = CityBudget::is_income(line) ? UiTokens::INK : UiTokens::INK_2;
        LineRow row;
        row.name = UiKit::add_label(*table_, line, UiTokens::BODY, ink, CityBudget::line_name(line));
        row.name->set_size_flags_horizontal(SizeFlags::ExpandFill);
        // The cells of a braced list are created from left to right, which puts this month's
        // before last month's in the grid. Function arguments would give no such order.
        row.values = {value_cell(line + "_this", ink), value_cell(line + "_last", ink)};
        rows_[line] = row;
    }
    Label* name = UiKit::add_label(*table_, "Balance", UiTokens::BODY, UiTokens::INK, "Balance");
    name->add_theme_font_override("font", UiTokens::bold());
    balance_ = {value_cell("Balance_this", UiTokens::INK), value_cell("Balance_last", UiTokens::INK)};
    for (Label* l : balance_) l->add_theme_font_override("font", UiTokens::bold());
}

void BudgetPanel::fill() {
    if (city() == nullptr) return;
    City& c = *city();
    const CityBudget& budget = c.budget;
    month_->set_text(month_text(c.tick_count));
    for (const Zone zone : TAX_ZONES) taxes_[slot(zone)].rate->set_text(UiKit::format("%d%%", budget.tax_rate(zone)));

    // Must come before the values are written, as it makes the labels that `rows_` and `balance_`
    // point to.
    build_table(budget);
    // The order matches the value columns: index 0 is this month, 1 the last.
    const std::array<const CityBudget::Ledger*, 2> ledgers{&budget.month, &budget.last_month};
    for (auto& [line, row] : rows_) {
        for (std::size_t k = 0; k < ledgers.size(); ++k) {
            row.values[k]->set_text(number(whole(ledger_value(*ledgers[k], line))));
        }
    }
    for (std::size_t k = 0; k < ledgers.size(); ++k) {
        const double net = CityBudget::net(*ledgers[k]);
        balance_[k]->set_text(signed_number(net));
        // The colour follows the rounded net, as the sign in the text does, so a net of -0.4 shows
        // "+0" in the positive colour and the two never disagree.
        balance_[k]->add_theme_color_override("font_color", whole(net) < 0 ? UiTokens::NEGATIVE : UiTokens::POSITIVE);
    }

    trade_->set_text(trade_line(c));
    goods_->set_text(goods_line(c));

    for (std::size_t i = 0; i < loans_.size(); ++i) {
        LoanRow& row = loans_[i];
        // Found by its offer number, because a loan's position in the budget's list need not be
        // that of its offer.
        const auto owed = std::find_if(budget.loans.begin(), budget.loans.end(),
                                       [i](const CityBudget::Loan& l) { return l.offer == static_cast<std::int64_t>(i); });
        if (owed != budget.loans.end()) {
            row.text->set_text(owed_text(*owed));
            row.action->set_text("Repay");
            // Repay needs money for the whole balance; having exactly that much is enough.
            row.action->set_disabled(c.money < owed->balance);
        } else {
            row.text->set_text(offer_text(static_cast<int>(i)));
            row.action->set_text("Take");
            // Take stays enabled whatever the city's state; a refusal is explained in the message
            // line by take_loan(). It must be set here, since the button may still be disabled
            // from its time as Repay.
            row.action->set_disabled(false);
        }
    }
    // Comes last because the new texts can wrap differently and change the content's height.
    fit();
}

}  // namespace quarrow
