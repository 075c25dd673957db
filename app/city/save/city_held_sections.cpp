/*
 * Keeps one JSON value for each held row of the section table; clear fixes the set of names and
 * set only replaces values, so an unknown name never adds an entry.
 */
#include "app/city/save/city_held_sections.hpp"

#include <utility>

#include "app/city/save/save_sections.hpp"

namespace quarrow {

CityHeldSections::CityHeldSections() {
    clear();
}

const CityHeldSections::Json& CityHeldSections::get(std::string_view name) const {
    // Static, so the reference returned for an unknown name stays valid.
    static const Json none;
    const auto it = sections_.find(name);
    return it == sections_.end() ? none : it->second;
}

bool CityHeldSections::set(std::string_view name, Json section) {
    const auto it = sections_.find(name);
    if (it == sections_.end()) return false;
    it->second = std::move(section);
    return true;
}

void CityHeldSections::clear() {
    sections_.clear();
    for (const SaveSections::Row& row : SaveSections::rows()) {
        if (row.held_step) sections_.emplace(std::string(row.name), SaveSections::held_empty(row));
    }
}

}  // namespace quarrow
