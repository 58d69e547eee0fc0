// The fuel quantity readout: the number the simulator gives, with two decimals, in the
// lower middle of a dial face marked "FUEL" over "QTY"; the face has no needle.
#pragma once

#include <array>
#include <cstdint>

#include "framework/types.h"

namespace vk4::fuel {

// The module's name (the build reads it here).
inline constexpr char name[] = "vk4_fuel";

inline constexpr Size size = {167, 163};
inline constexpr int32_t dial_bitmap = 0x100;
inline constexpr Var source = var::fuel_quantity;
inline constexpr PIXPOINT readout_at = {58, 85};
inline constexpr Size readout_box = {111, 28};

// The painted scale (no needle reads it): 0 just left of 6 o'clock round to 22 just right
// of it, clockwise, as calibration rows about the face's centre (0 at 196 degrees from
// 12 o'clock, 18 at 95, 22 at 164): 0 to 18 evenly, "10" and "12" either side of
// 12 o'clock; 18 stands above the readout and 20 below it.
inline constexpr PIXPOINT centre = {83, 81};
inline constexpr std::array<CalibrationPoint, 3> scale_rows = {
    {{-193, 1042, 0.0}, {1079, 168, 18.0}, {359, 1042, 22.0}}};

}  // namespace vk4::fuel
