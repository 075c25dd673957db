#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quarrow::testing {

// One way to damage a section of a save file, named for the trace.
struct SectionDamage {
    const char* what;
    void (*edit)(nlohmann::ordered_json&);
};

// Damages the section `section` of the save `text` in each of the given ways
// and hands the file to `load`, which returns the load's error ("" when the
// file loaded). Each damage must be refused with `error` and leave `state()`,
// the live model's section as text, as it was.
inline void expect_each_damage_refused(const std::string& text, const char* section,
                                       std::initializer_list<SectionDamage> damages, std::string_view error,
                                       const std::function<std::string(const std::string&)>& load,
                                       const std::function<std::string()>& state) {
    const std::string before = state();
    for (const SectionDamage& d : damages) {
        SCOPED_TRACE(d.what);
        nlohmann::ordered_json file = nlohmann::ordered_json::parse(text);
        d.edit(file["sections"][section]);
        EXPECT_EQ(load(file.dump()), error);
        EXPECT_EQ(state(), before);
    }
}

}  // namespace quarrow::testing
