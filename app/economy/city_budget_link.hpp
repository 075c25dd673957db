#pragma once
#include "app/city/hooks/city_budget_hook.hpp"

namespace quarrow {

class City;

// The clock's link to the city's own budget: a tick's lines are recorded in
// the month's ledger and their net answered; the month end pays the loans;
// the zone taxes are the budget's.
// It asks the city's `budget` field at every call, so a budget replaced by a
// load is the one used from then on.
class CityBudgetLink : public CityBudgetHook {
public:
    explicit CityBudgetLink(City& city) : city_(city) {}

    double collect_lines(City& city) override;
    // The lines of the linked city (the one the clock runs).
    double net(const City& city) const override;
    void end_month(City& city) override;
    // The linked budget's rate of the zone.
    int tax_rate(int zone) const override;

private:
    City& city_;
};

}  // namespace quarrow
