// Reference data: what each of the 47 gauges is, as a host sees it, typed by hand from
// the gauges' documented definitions, independent of gauges/. Every number is a literal: a
// wrong number in a gauge's table then disagrees with this one instead of agreeing with
// itself. reference_test.cpp checks every module against its entry, through the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/host.h"

namespace ref {

using Event = host::KeyEvent;

struct Bitmap {
  int32_t id;
  int w;
  int h;
};

struct Row {
  int x;
  int y;
  double value;
};

// The element kinds and fields a host reads, in the host's own numbers.
enum Kind : uint32_t { kStatic = 0, kNeedle = 1, kString = 2, kSlider = 3, kIcon = 4 };

struct Element {
  Kind kind;
  int32_t bitmap = -1;           // an icon's first frame; -1 for a string
  int x = 0, y = 0;              // position; a needle's pivot on the background
  int pivot_x = 0, pivot_y = 0;  // a needle's pivot in its bitmap
  uint32_t source = 0;           // icon, needle, string (source 1), slider x
  int frames = 0;                // icon
  std::vector<Row> rows{};       // needle
  int box_w = 0, box_h = 0;      // string
  int weight = 0;                // string
  uint32_t source_y = 0;         // slider
  double scale_x = 0, scale_y = 0;
};

inline Element background(int32_t bitmap) { return {.kind = kStatic, .bitmap = bitmap}; }
inline Element icon(int32_t bitmap, int frames, int x, int y, uint32_t source) {
  return {.kind = kIcon, .bitmap = bitmap, .x = x, .y = y, .source = source, .frames = frames};
}
inline Element needle(int32_t bitmap, int x, int y, int pivot_x, int pivot_y, uint32_t source,
                      std::vector<Row> rows) {
  return {.kind = kNeedle,
          .bitmap = bitmap,
          .x = x,
          .y = y,
          .pivot_x = pivot_x,
          .pivot_y = pivot_y,
          .source = source,
          .rows = std::move(rows)};
}
inline Element string(int x, int y, int w, int h, uint32_t source, int weight) {
  return {.kind = kString,
          .bitmap = -1,
          .x = x,
          .y = y,
          .source = source,
          .box_w = w,
          .box_h = h,
          .weight = weight};
}
inline Element slider(int32_t bitmap, int x, int y, uint32_t source_x, double scale_x,
                      uint32_t source_y, double scale_y) {
  return {.kind = kSlider,
          .bitmap = bitmap,
          .x = x,
          .y = y,
          .source = source_x,
          .source_y = source_y,
          .scale_x = scale_x,
          .scale_y = scale_y};
}

// Cursors and mouse flags, in the host's numbers.
constexpr int32_t kHand = 5, kUp = 1, kDown = 2;
constexpr uint32_t kClick = 0x20000000, kRepeat = 0x20200000;

struct Area {
  int x, y, w, h;
  int32_t cursor;
  uint32_t flags;
  std::vector<Event> sends;  // one click, every variable 0, right after the first draw
  // A two-state button: its state variable, and what a click sends once that reads 1.
  uint32_t state = 0;
  std::vector<Event> sends_when_set = {};
};

struct Gauge {
  std::string name;
  std::vector<Bitmap>
      bitmaps;  // every bitmap resource, ascending; the background's size is the gauge's
  std::vector<Element> chain;            // root first
  std::vector<Area> areas = {};          // child areas in table order
  std::vector<uint32_t> refreshed = {};  // module variables looked up at pre-update, in order
  std::vector<std::string> before = {};  // modules placed ahead of it (the selector for START)
};

// The background's bitmap, whose size is the gauge's.
inline Bitmap background_of(const Gauge& g) {
  for (const Bitmap& b : g.bitmaps)
    if (b.id == g.chain.at(0).bitmap) return b;
  return {0, 0, 0};
}

// Each group's gauges (engine.cpp, controls.cpp, electrical.cpp, autopilot.cpp, navigation.cpp).
extern const std::vector<Gauge> engine;
extern const std::vector<Gauge> controls;
extern const std::vector<Gauge> electrical;
extern const std::vector<Gauge> autopilot;
extern const std::vector<Gauge> navigation;

// All 47, group by group.
inline std::vector<const Gauge*> all() {
  std::vector<const Gauge*> out;
  for (const auto* group : {&engine, &controls, &electrical, &autopilot, &navigation})
    for (const Gauge& g : *group) out.push_back(&g);
  return out;
}

}  // namespace ref
