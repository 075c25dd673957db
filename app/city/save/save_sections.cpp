#include "app/city/save/save_sections.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/city/save/save_migrations.hpp"

namespace quarrow {
namespace {

using Json = SaveSections::Json;
using Absent = SaveSections::Absent;
using Phase = SaveSections::Phase;
using Row = SaveSections::Row;

constexpr std::array ROWS{
    Row{.name = "network", .required = true, .damaged = "The save's road network is damaged: %s",
        .absent = Absent::REQUIRED, .validate = 1, .commit = 6, .phase = Phase::RESTORE},
    Row{.name = "zones", .required = true, .damaged = "The save's zones are damaged.",
        .absent = Absent::REQUIRED, .validate = 2, .commit = 7, .phase = Phase::RESTORE, .late = true},
    Row{.name = "buildings", .required = true, .damaged = "The save's buildings are damaged.",
        .absent = Absent::REQUIRED, .validate = 3, .commit = 2, .phase = Phase::SWAP, .late = true},
    Row{.name = "economy", .required = true, .damaged = "The save's economy or sim time is damaged.",
        .absent = Absent::REQUIRED, .validate = 4, .commit = 8, .phase = Phase::RESTORE},
    Row{.name = "sim", .required = true, .damaged = "The save's economy or sim time is damaged.",
        .absent = Absent::REQUIRED, .validate = 4, .commit = 11, .phase = Phase::AFTER},
    Row{.name = "terrain", .damaged = "The save's terrain is damaged.", .absent = Absent::NEW, .validate = 5,
        .commit = 1, .phase = Phase::SWAP},
    Row{.name = "junctions", .damaged = "", .absent = Absent::CLEARED, .validate = 6, .commit = 9,
        .phase = Phase::RESTORE},
    Row{.name = "junction_controls", .damaged = "The save's junction controls are damaged.",
        .absent = Absent::CLEARED, .validate = 7, .commit = 10, .phase = Phase::RESTORE},
    Row{.name = "fields", .damaged = "The save's fields are damaged.", .absent = Absent::CLEARED, .validate = 8,
        .commit = 12},
    Row{.name = "outside", .damaged = "The save's outside connection is damaged.", .absent = Absent::NEW,
        .validate = 9, .commit = 14},
    Row{.name = "progression", .damaged = "The save's progression is damaged.", .absent = Absent::CLEARED,
        .validate = 10, .commit = 16},
    Row{.name = "budget", .damaged = "The save's budget is damaged.", .absent = Absent::NEW, .validate = 11,
        .commit = 5, .phase = Phase::SWAP},
    Row{.name = "water", .damaged = "The save's water and sewage are damaged.", .absent = Absent::CLEARED,
        .validate = 12, .commit = 24, .held_step = SaveMigrations::v5_to_v6},
    Row{.name = "stats", .damaged = "The save's statistics are damaged.", .absent = Absent::NEW, .validate = 13,
        .commit = 15},
    Row{.name = "garbage", .damaged = "The save's garbage is damaged.", .absent = Absent::CLEARED,
        .validate = 14, .commit = 3, .phase = Phase::SWAP, .held_step = SaveMigrations::v7_to_v8},
    Row{.name = "decline", .damaged = "The save's decline is damaged.", .absent = Absent::CLEARED,
        .validate = 15, .commit = 17, .held_step = SaveMigrations::v7_to_v8},
    Row{.name = "power", .damaged = "The save's power plants are damaged.", .absent = Absent::CLEARED,
        .validate = 16, .commit = 13, .held_step = SaveMigrations::v8_to_v9},
    Row{.name = "services", .damaged = "The save's city services are damaged.", .absent = Absent::CLEARED,
        .validate = 17, .commit = 4, .phase = Phase::SWAP, .held_step = SaveMigrations::v9_to_v10},
    Row{.name = "fire", .damaged = "The save's fires are damaged.", .absent = Absent::CLEARED, .validate = 18,
        .commit = 18, .held_step = SaveMigrations::v10_to_v11},
    Row{.name = "health", .damaged = "The save's health care is damaged.", .absent = Absent::CLEARED,
        .validate = 19, .commit = 19, .held_step = SaveMigrations::v11_to_v12},
    Row{.name = "transit", .damaged = "The save's bus lines are damaged.", .absent = Absent::CLEARED,
        .validate = 20, .commit = 20},
    Row{.name = "construction", .damaged = "The save's building sites are damaged.", .absent = Absent::CLEARED,
        .validate = 21, .commit = 21},
    Row{.name = "move_ins", .damaged = "The save's moving vans are damaged.", .absent = Absent::CLEARED,
        .validate = 22, .commit = 23},
    Row{.name = "households", .damaged = "The save's households are damaged.", .absent = Absent::CLEARED,
        .validate = 23, .commit = 22, .late = true},
    Row{.name = "camera", .damaged = "", .absent = Absent::NONE, .validate = 0, .commit = 25},
    Row{.name = "meta", .damaged = "", .absent = Absent::NONE, .validate = 0, .commit = 0, .phase = Phase::NONE},
};

}  // namespace

std::span<const Row> SaveSections::rows() {
    return ROWS;
}

const Row* SaveSections::find(std::string_view name) {
    for (const Row& r : ROWS) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

Json SaveSections::held_empty(const Row& row) {
    if (!row.held_step) return nullptr;
    Json container = row.held_step(Json{{"sections", Json::object()}});
    return std::move(container["sections"][std::string(row.name)]);
}

std::span<const Row* const> SaveSections::write_order() {
    static const auto order = [] {
        std::array<const Row*, ROWS.size()> out{};
        for (size_t i = 0; i < ROWS.size(); ++i) out[i] = &ROWS[i];
        std::sort(out.begin(), out.end(), [](const Row* a, const Row* b) {
            if ((a->name == "network") != (b->name == "network")) return a->name == "network";
            return a->name < b->name;
        });
        return out;
    }();
    return order;
}

}  // namespace quarrow
