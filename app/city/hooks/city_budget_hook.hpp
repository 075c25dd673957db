#pragma once

namespace quarrow {

class City;

// What the clock asks of the budget: the net of one tick's lines (income
// lines minus expense lines), the month's end and the tax rates. The city's
// budget answers it through the clock's own link (CityBudgetLink, set at the
// clock's construction); the neutral answer: a tick earns nothing, a month
// end does nothing and every zone pays the default rate.
class CityBudgetHook {
public:
    virtual ~CityBudgetHook() = default;
    // This tick's lines, added to the month's record; answers their net.
    virtual double collect_lines(City& /*city*/) { return 0.0; }
    // The net of the lines for the current state, recording nothing.
    virtual double net(const City& /*city*/) const { return 0.0; }
    virtual void end_month(City& /*city*/) {}
    // The tax rate of a zone in percent; the default rate until taxes exist.
    virtual int tax_rate(int /*zone*/) const { return 10; }

    static CityBudgetHook& neutral() {
        static CityBudgetHook hook;
        return hook;
    }
};

}  // namespace quarrow
