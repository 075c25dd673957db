#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>

namespace quarrow {

// The four utilities a building needs, in the order the building card lists
// them and the problem badges rank them. Each is one bit of a UtilitySet.
enum class Utility : int { POWER = 0, WATER = 1, SEWAGE = 2, GARBAGE = 3 };

inline constexpr std::array<Utility, 4> UTILITIES{Utility::POWER, Utility::WATER, Utility::SEWAGE, Utility::GARBAGE};

constexpr int index(Utility u) { return static_cast<int>(u); }

// A set of utilities, held as the bits 1 << index(u). A set made from plain
// bits keeps bits that name no utility; has() never answers them.
class UtilitySet {
public:
    constexpr UtilitySet() = default;
    constexpr UtilitySet(std::initializer_list<Utility> utilities) {
        for (const Utility u : utilities) bits_ |= 1 << index(u);
    }
    constexpr explicit UtilitySet(int bits) : bits_(bits) {}

    constexpr int bits() const { return bits_; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool has(Utility u) const { return (bits_ & (1 << index(u))) != 0; }
    // True when the two sets share a utility.
    constexpr bool meets(UtilitySet other) const { return (bits_ & other.bits_) != 0; }

    friend constexpr UtilitySet operator|(UtilitySet a, UtilitySet b) { return UtilitySet(a.bits_ | b.bits_); }
    friend constexpr bool operator==(UtilitySet, UtilitySet) = default;

    // The utilities without which a building stops working; garbage alone
    // only warns.
    static const UtilitySet WORK;

private:
    int bits_ = 0;
};

inline constexpr UtilitySet UtilitySet::WORK{Utility::POWER, Utility::WATER, Utility::SEWAGE};

// Prints the plain bits.
std::ostream& operator<<(std::ostream& out, UtilitySet set);

// Decline's clock of a building that lacks a utility, in ticks: it is warned
// about after WARN_TICKS in a row, abandoned after DECLINE_TICKS, and its
// empty shell is pulled down once it has stood DEMOLISH_TICKS.
struct UtilityTicks {
    static constexpr std::int64_t WARN_TICKS = 240;
    static constexpr std::int64_t DECLINE_TICKS = 480;
    static constexpr std::int64_t DEMOLISH_TICKS = 960;
};

}  // namespace quarrow
