// The simulator's variables and key events by name (framework/simulator.def), each with a
// type of its own: a variable is never taken for an event, nor a number for either.
#pragma once

#include <cstdint>

namespace vk4 {

// A simulator variable's number; 0 is none.
struct Var {
  uint32_t id = 0;
  constexpr Var() = default;
  constexpr explicit Var(uint32_t number) : id(number) {}
  friend constexpr bool operator==(Var, Var) = default;
};

// A key event's number.
struct Event {
  uint32_t id = 0;
  constexpr Event() = default;
  constexpr explicit Event(uint32_t number) : id(number) {}
  friend constexpr bool operator==(Event, Event) = default;
};

namespace var {
#define VK4_VAR(name, number, storage, unit, rest, what) inline constexpr Var name{number};
#include "framework/simulator.def"
}  // namespace var

namespace event {
#define VK4_EVENT(name, number, effect, what) inline constexpr Event name{number};
#include "framework/simulator.def"
}  // namespace event

}  // namespace vk4
