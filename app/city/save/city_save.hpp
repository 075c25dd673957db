#pragma once
#include <concepts>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace quarrow {

// The camera target a save keeps and a load hands back, in world units
// (metres and radians): the point looked at (x, z), the turn, the tilt and
// the distance from the point.
struct SaveCamera {
    double x = 0.0;
    double z = 0.0;
    double yaw = 0.0;
    double pitch = 0.0;
    double dist = 0.0;
};

// The city's save file. Its number functions: every real of the city is
// stored as a whole number in 16.16 fixed point, and whole numbers that come
// back from JSON as reals are turned into integers again.
struct CitySave {
    using Json = nlohmann::ordered_json;

    static constexpr int FIXED_BITS = 16;
    static constexpr int64_t ONE = int64_t{1} << FIXED_BITS;  // 65536

    // v x 65536 rounded to the nearest whole number, halves away from zero.
    // Defined for every input: NaN gives 0, and values beyond the int64
    // range (infinities among them) give the nearest end of that range.
    static int64_t fx(double v);

    // A stored fixed-point number as a real: s / 65536. Checks nothing:
    // readers test first that the value is a whole number. Anything but a
    // number reads as 0.0.
    static double unfx(const Json& s);
    static double unfx(double s) { return s / static_cast<double>(ONE); }
    template <std::integral T>
    static double unfx(T s) {
        return static_cast<double>(s) / static_cast<double>(ONE);
    }

    // True for any number, whole or real; false for everything else.
    static bool _num(const Json& v);

    // A copy of `v` in which every real that is whole and below 9e15 in
    // magnitude has become an integer, through lists and objects at any depth
    // (object keys stay as they are). Other values are copied unchanged.
    static Json _ints(const Json& v);

    // Magnitude below which _ints turns a whole real into an integer.
    static constexpr double INTS_LIMIT = 9'000'000'000'000'000.0;
};

}  // namespace quarrow
