/*
 * Passes the clock's calls on to a city's budget: collect_lines and end_month act on the city
 * handed in, while net and tax_rate read the linked one.
 */
#include "app/economy/city_budget_link.hpp"

#include "app/city/city.hpp"
#include "app/economy/city_budget.hpp"

namespace quarrow {

double CityBudgetLink::collect_lines(City& city) {
    const CityBudget::Lines lines = city.budget.lines(city);
    city.budget.record(lines);
    return CityBudget::net(lines);
}

double CityBudgetLink::net(const City& /*city*/) const { return CityBudget::net(city_.budget.lines(city_)); }

void CityBudgetLink::end_month(City& city) { city.budget.end_month(city); }

int CityBudgetLink::tax_rate(int zone) const { return city_.budget.tax_rate(static_cast<Zone>(zone)); }

}  // namespace quarrow
