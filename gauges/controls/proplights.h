// The propeller light panel: for each engine a column of three lights, "32°" over "20°"
// over "18°". It takes no clicks; at every pre-update it may send propeller events.
#pragma once

#include <cstdint>

#include "framework/types.h"

namespace vk4::proplights {

// The module's name (the build reads it here).
inline constexpr char name[] = "vk4_proplights";

inline constexpr Size size = {192, 89};
inline constexpr int32_t face_bitmap = 0x100;
inline constexpr Size light_32_size = {29, 14};
inline constexpr Size light_20_18_size = {29, 30};
inline constexpr int32_t light_frames = 2;  // dark, lit

struct Column {
  int32_t light_32;     // frame 0 dark, 1 lit
  int32_t light_20_18;  // both lights, frame 0 dark, 1 lit
  PIXPOINT at_32;
  PIXPOINT at_20_18;
  Var rpm;        // engine RPM, the 32° light's source
  Var lever;      // the R.P.M. lever position
  Var propeller;  // the engine's propeller variable, 0 to 1
  Event advanced_event, idle_event;
};

inline constexpr Column port = {.light_32 = 0x1700,
                                .light_20_18 = 0x1800,
                                .at_32 = {58, 36},
                                .at_20_18 = {58, 51},
                                .rpm = var::engine_1_rpm,
                                .lever = var::engine_1_rpm_lever,
                                .propeller = var::engine_1_propeller,
                                .advanced_event = event::engine_1_propeller_advanced,
                                .idle_event = event::engine_1_propeller_idle};
inline constexpr Column starboard = {.light_32 = 0x1900,
                                     .light_20_18 = 0x2000,
                                     .at_32 = {105, 36},
                                     .at_20_18 = {105, 51},
                                     .rpm = var::engine_2_rpm,
                                     .lever = var::engine_2_rpm_lever,
                                     .propeller = var::engine_2_propeller,
                                     .advanced_event = event::engine_2_propeller_advanced,
                                     .idle_event = event::engine_2_propeller_idle};

inline constexpr Var condition_flag = var::propeller_condition;  // tested for exactly 1
inline constexpr double lit_above_rpm = 100;
inline constexpr double lever_threshold = 1000;

}  // namespace vk4::proplights
