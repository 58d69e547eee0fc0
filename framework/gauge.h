// What a gauge definition includes: the host operations, the element and mouse-table
// builders, and the service routine made from each gauge's module definition.
//
// Every builder is consteval: a gauge is constant-initialised data, so loading a module
// runs none of its code, and a table that breaks a rule of the panel fails the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "framework/host_interface.h"
#include "framework/panel_rules.h"
#include "framework/types.h"

extern "C" {
extern GAUGESIMPORT ImportTable;
extern GAUGESLINKAGE Linkage;
}

namespace vk4 {

// ---- host operations: the function table is read from the import table at every call --

inline int32_t trigger_key_event(Event event, uint32_t value) {
  return ImportTable.panels.pointer->trigger_key_event(event.id, value);
}
inline int32_t register_var_by_name(void* storage, int32_t type, const char* name) {
  return ImportTable.panels.pointer->register_var_by_name(storage, type, name);
}
inline int32_t initialize_var_by_name(MODULE_VAR* var, const char* name) {
  return ImportTable.panels.pointer->initialize_var_by_name(var, name);
}
inline void lookup_var(MODULE_VAR* var) { ImportTable.panels.pointer->lookup_var(var); }
inline int32_t unregister_var_by_name(const char* name) {
  return ImportTable.panels.pointer->unregister_var_by_name(name);
}

// The clamp of the needle and handle routines: first, a value above the upper bound becomes the
// upper bound; then, if the lower bound is above the value, it becomes the lower bound.
// Both tests are strict, so a value that is not a number passes unchanged.
constexpr double strict_clamp(double value, double lower, double upper) {
  if (value > upper) value = upper;
  if (lower > value) value = lower;
  return value;
}

// The click handler of an area that sends one key event with a fixed value: it ignores
// the click point and the mouse flags, ignores the host's result, and returns 0.
// Internal linkage, like every routine of a gauge.
template <Event E, uint32_t Value = 0>
static int32_t HOSTCALL send_event(PIXPOINT*, uint32_t) {
  trigger_key_event(E, Value);
  return 0;
}

// A value routine that passes its icon's source value on unchanged.
[[maybe_unused]] static double HOSTCALL source_value(ELEMENT_ICON* icon) {
  return icon->source.value.d;
}

// A module variable of the simulator variable V, looked up by the host at pre-update.
consteval MODULE_VAR module_var(Var v) {
  MODULE_VAR m{};
  m.id = v.id;
  return m;
}

// ---- the module ------------------------------------------------------------------------

// What a gauge adds to the service routine. Each hook runs after the common work
// of its stage; first_draw runs after the statics have been reset.
struct ModuleDefinition {
  std::span<MODULE_VAR* const> refreshed{};  // looked up at pre-update, in this order
  std::span<int32_t* const> statics{};       // set to 0 by the first-draw reset, in order
  void (*pre_install)() = nullptr;
  void (*pre_initialize)() = nullptr;
  void (*pre_update)() = nullptr;
  void (*first_draw)() = nullptr;
  void (*pre_kill)() = nullptr;
};

// Defined by each gauge (VK4_GAUGE below).
extern GAUGEHDR gauge_header;

// Module-level state and work every module shares (framework/module.cpp).
extern int32_t first_draw_done;
void bind_sound_library();
void release_sound_library();

// The service routine, made for each gauge from its definition, so that what a gauge
// does not add costs nothing at pre-update and pre-draw: these run at every panel update
// and draw. Every other code, negative ones included, has no work; the header address
// and the extra word are not used.
template <const ModuleDefinition& D>
void HOSTCALL gauge_service(GAUGEHDR*, int32_t service_code, uint32_t) {
  switch (service_code) {
    case PANEL_SERVICE_PRE_INSTALL:
      if (D.pre_install != nullptr) D.pre_install();
      break;
    case PANEL_SERVICE_PRE_INITIALIZE:
      bind_sound_library();
      if (D.pre_initialize != nullptr) D.pre_initialize();
      break;
    case PANEL_SERVICE_PRE_UPDATE:
      for (MODULE_VAR* v : D.refreshed) lookup_var(v);
      if (D.pre_update != nullptr) D.pre_update();
      break;
    case PANEL_SERVICE_PRE_DRAW:
      // The first-draw reset: once per load of the module, whatever came before.
      if (first_draw_done == 0) {
        first_draw_done = 1;
        for (int32_t* s : D.statics) *s = 0;
        if (D.first_draw != nullptr) D.first_draw();
      }
      break;
    case PANEL_SERVICE_PRE_KILL:
      release_sound_library();
      if (D.pre_kill != nullptr) D.pre_kill();
      break;
    default:
      break;
  }
}

// ---- elements ------------------------------------------------------------------------------

// An element with its own failure list and its next list (a Chain links them).
template <class E>
struct Element {
  E element;
  FAILURE_RECORD failures[1];
  ELEMENT_HEADER* next[2];

  constexpr ELEMENT_HEADER* header() { return &element.header; }
};

using StaticImage = Element<ELEMENT_STATIC_IMAGE>;
using Icon = Element<ELEMENT_ICON>;
using Needle = Element<ELEMENT_NEEDLE>;
using String = Element<ELEMENT_STRING>;
using Slider = Element<ELEMENT_SLIDER>;

// Whether a routine is given. GCC 12 cannot compare the address of a template function
// with null in a constant expression under UndefinedBehaviorSanitizer; the sanitised
// build (which runs the tests) skips this check, every other build makes it.
template <class F>
consteval bool given(F f) {
#if defined(__SANITIZE_ADDRESS__)
  (void)f;
  return true;
#else
  return f != nullptr;
#endif
}

// An element's header: its chain links (next, failures) are the chain's to set.
consteval ELEMENT_HEADER element_header(ELEMENT_KIND kind, int32_t bitmap, PIXPOINT position,
                                        PIXPOINT pivot) {
  ELEMENT_HEADER h{};
  h.kind = kind;
  h.bitmap = bitmap;
  h.position = position;
  h.pivot = pivot;
  h.gauge_header = &gauge_header;
  h.image_flags = IMAGE_FLAGS;
  return h;
}

// The root of every gauge: its background at (0, 0).
consteval StaticImage static_image(int32_t bitmap) {
  rules::require_background_bitmap(bitmap);
  StaticImage made{};
  made.element.header = element_header(ELEMENT_KIND_STATIC_IMAGE, bitmap, {0, 0}, {0, 0});
  return made;
}

struct IconFields {
  int32_t bitmap;  // frame 0; frame k is bitmap + k
  int32_t frames;
  PIXPOINT position;
  Var source{};  // none unless given
  double(HOSTCALL* routine)(ELEMENT_ICON*) = nullptr;
};

consteval Icon icon(IconFields f) {
  rules::require_element_bitmap(f.bitmap);
  rules::require_frame_count(f.frames);
  if (!given(f.routine)) throw "an icon needs a value routine";
  Icon made{};
  made.element.header = element_header(ELEMENT_KIND_ICON, f.bitmap, f.position, {0, 0});
  made.element.source.id = f.source.id;
  made.element.icon_mode = ICON_MODE;
  made.element.frame_count = f.frames;
  made.element.value_routine = f.routine;
  return made;
}

// The needle's table of rows, degrees 0: the host fills them in.
template <size_t N>
consteval std::array<NONLINEARITY, N> calibration(const std::array<CalibrationPoint, N>& points) {
  rules::require_row_count(static_cast<int32_t>(N));
  std::array<NONLINEARITY, N> rows{};
  for (size_t i = 0; i < N; ++i) rows[i] = {points[i].x, points[i].y, points[i].value, 0.0};
  return rows;
}

struct NeedleFields {
  int32_t bitmap;
  PIXPOINT pivot_at;  // the pivot on the background
  PIXPOINT pivot;     // the pixel of the bitmap that sits on the pivot
  Var source;
  double(HOSTCALL* routine)(ELEMENT_NEEDLE*) = nullptr;
  int32_t row_count = 0;  // the rows of the table in use; 0: all of them
};

template <size_t N>
consteval Needle needle(NeedleFields f, std::array<NONLINEARITY, N>& rows) {
  rules::require_element_bitmap(f.bitmap);
  if (!given(f.routine)) throw "a needle needs a value routine";
  Needle made{};
  made.element.header = element_header(ELEMENT_KIND_NEEDLE, f.bitmap, f.pivot_at, f.pivot);
  made.element.source.id = f.source.id;
  if (f.row_count < 0 || f.row_count > static_cast<int32_t>(N))
    throw "a needle uses at most the rows of its table";
  const int32_t used = f.row_count == 0 ? static_cast<int32_t>(N) : f.row_count;
  rules::require_row_count(used);
  made.element.calibration = rows.data();
  made.element.row_count = used;
  made.element.value_routine = f.routine;
  return made;
}

struct StringFields {
  PIXPOINT position;  // top-left corner of the text box
  Size box;
  Var source;
  int32_t weight;  // 500 or 700
  double(HOSTCALL* routine)(ELEMENT_STRING*) = nullptr;
};

consteval String string_element(StringFields f) {
  rules::require_font_weight(f.weight);
  if (!given(f.routine)) throw "a string needs a value routine";
  String made{};
  made.element.header = element_header(ELEMENT_KIND_STRING, NO_BITMAP, f.position, {0, 0});
  made.element.sources[0].id = f.source.id;
  made.element.box_w = f.box.w;
  made.element.box_h = f.box.h;
  made.element.foreground = rules::foreground;
  made.element.background = rules::background;
  made.element.highlight = rules::highlight;
  for (size_t i = 0; i < rules::font.size(); ++i) made.element.font_name[i] = rules::font[i];
  made.element.font_weight = f.weight;
  made.element.charset = rules::charset;
  made.element.text_options[0] = rules::text_options[0];
  made.element.text_options[1] = rules::text_options[1];
  made.element.value_routine = f.routine;
  return made;
}

struct SliderFields {
  int32_t bitmap;
  PIXPOINT position;  // top-left corner of the bitmap with both displacements 0
  Var source_x;
  double scale_x;  // pixels per unit of the x result; 0 holds the axis
  Var source_y;
  double scale_y;
  double(HOSTCALL* routine_x)(ELEMENT_SLIDER*) = nullptr;
  double(HOSTCALL* routine_y)(ELEMENT_SLIDER*) = nullptr;
};

consteval Slider slider(SliderFields f) {
  rules::require_element_bitmap(f.bitmap);
  if (!given(f.routine_x) || !given(f.routine_y)) throw "a slider needs both value routines";
  Slider made{};
  made.element.header = element_header(ELEMENT_KIND_SLIDER, f.bitmap, f.position, {0, 0});
  made.element.source_x.id = f.source_x.id;
  made.element.scale_x = f.scale_x;
  made.element.source_y.id = f.source_y.id;
  made.element.scale_y = f.scale_y;
  made.element.value_routine_x = f.routine_x;
  made.element.value_routine_y = f.routine_y;
  return made;
}

// An element of a chain, and whether the chain reaches it (only_if): a chain ends at the
// first element it does not draw.
template <class E>
struct Link {
  Element<E> element;
  bool drawn = true;
  constexpr Link(Element<E> e, bool d = true) : element(e), drawn(d) {}
};
template <class E>
consteval Link<E> only_if(bool drawn, Element<E> e) {
  return {e, drawn};
}

// A gauge's element chain, written in drawing order: the background first, then each
// element drawn over those before it. The chain links every element to the next one.
// (Its constructor is constexpr, not consteval: the links point into the chain itself,
// which only the initialisation of the chain's own variable can do.)
template <class... E>
struct Chain {
  static_assert(sizeof...(E) >= 1);
  static_assert(std::is_same_v<std::tuple_element_t<0, std::tuple<E...>>, ELEMENT_STATIC_IMAGE>,
                "a chain starts with the gauge's background, a static image");
  std::tuple<Element<E>...> elements;
  bool drawn[sizeof...(E)];

  constexpr Chain(Link<E>... links) : elements(links.element...), drawn{links.drawn...} {
    link(std::index_sequence_for<E...>{});
  }
  constexpr ELEMENT_HEADER* root() { return std::get<0>(elements).header(); }

 private:
  template <size_t... I>
  constexpr void link(std::index_sequence<I...>) {
    (link_one<I>(), ...);
  }
  template <size_t I>
  constexpr void link_one() {
    auto& e = std::get<I>(elements);
    e.failures[0] = FAILURE_RECORD{};
    e.element.header.failures = e.failures;
    e.next[0] = nullptr;
    e.next[1] = nullptr;
    e.element.header.next = nullptr;
    if constexpr (I + 1 < sizeof...(E)) {
      if (drawn[I + 1] && reaches(I + 1)) {
        e.next[0] = std::get<I + 1>(elements).header();
        e.element.header.next = e.next;
      }
    }
  }
  constexpr bool reaches(size_t i) const {
    for (size_t j = 0; j <= i; ++j)
      if (!drawn[j]) return false;
    return true;
  }
};
template <class T>
struct element_kind;
template <class E>
struct element_kind<Element<E>> {
  using type = E;
};
template <class E>
struct element_kind<Link<E>> {
  using type = E;
};
template <class... T>
Chain(T...) -> Chain<typename element_kind<T>::type...>;

// ---- mouse areas ------------------------------------------------------------------------

struct MouseArea {
  PIXBOX box;
  int32_t cursor;
  uint32_t flags;
  MOUSE_HANDLER handler;
  bool past_edge = false;  // the box, though it starts on the gauge, reaches past its edge
};

consteval MOUSERECT mouse_marker(MOUSE_KIND kind) {
  MOUSERECT r{};
  r.kind = kind;
  r.cursor = CURSOR_NONE;
  return r;
}

// The table: parent, the children in order, end of parent, end of list. The children
// lie on the gauge (or, marked past_edge, at least start on it), never overlap, and use
// the panel's cursors and flags.
template <size_t N>
consteval std::array<MOUSERECT, N + 3> mouse_table(Size gauge,
                                                   const std::array<MouseArea, N>& areas) {
  std::array<MOUSERECT, N + 3> table{};
  table[0] = mouse_marker(MOUSE_PARENT);
  for (size_t i = 0; i < N; ++i) {
    const MouseArea& a = areas[i];
    rules::require_box(a.box, gauge.w, gauge.h);
    if (!a.past_edge && !rules::lies_within(a.box, gauge.w, gauge.h))
      throw "a mouse box lies within the gauge (mark it past_edge if it is meant to reach past the edge)";
    rules::require_child_cursor(a.cursor);
    rules::require_child_flags(a.flags);
    if (!given(a.handler)) throw "a child area has a click handler";
    for (size_t j = 0; j < i; ++j) rules::require_apart(a.box, areas[j].box);
    MOUSERECT& r = table[i + 1];
    r.kind = MOUSE_CHILD;
    r.box = a.box;
    r.cursor = a.cursor;
    r.mouse_flags = a.flags;
    r.handler = a.handler;
  }
  table[N + 1] = mouse_marker(MOUSE_END_OF_PARENT);
  table[N + 2] = mouse_marker(MOUSE_END_OF_LIST);
  return table;
}
consteval std::array<MOUSERECT, 3> mouse_table(Size gauge) {
  return mouse_table<0>(gauge, std::array<MouseArea, 0>{});
}

// ---- family tables ------------------------------------------------------------------------

// The row of a family table named NAME (a module's VK4_GAUGE_NAME). The build stops if no
// row has the name, if two rows share one, or if the table holds more or fewer rows than
// the build made modules of (VK4_FAMILY_SIZE: it reads each row's .name = "vk4_..." line).
template <class Row, size_t N>
consteval const Row& member(const Row (&rows)[N], std::string_view name) {
#ifdef VK4_FAMILY_SIZE
  if (N != VK4_FAMILY_SIZE)
    throw "the build made another number of modules: write each row's name as .name = \"vk4_...\"";
#endif
  for (size_t i = 0; i < N; ++i)
    for (size_t j = 0; j < i; ++j)
      if (rows[i].name == rows[j].name) throw "two rows of a family table have the same name";
  for (const Row& row : rows)
    if (row.name == name) return row;
  throw "no row of the family table has this module's name";
}

// ---- the gauge header ----------------------------------------------------------------------

consteval GAUGEHDR make_gauge_header(std::string_view name, ELEMENT_HEADER** element_list,
                                     MOUSERECT* mouse, GAUGE_SERVICE service) {
  if (name.size() > 16 || name.substr(0, 4) != "vk4_")
    throw "a gauge is named vk4_ and a role word";
  GAUGEHDR h{};
  h.header_version = GAUGE_HEADER_VERSION;
  h.gauge_name = name.data();
  h.element_list = element_list;
  h.size_x_mm = rules::default_width_mm;
  h.size_y_mm = rules::default_height_mm;
  h.mouse_table = mouse;
  h.service = service;
  return h;
}

}  // namespace vk4

// Defines the gauge's header and its module definition. NAME must be a string literal
// (or a view of one): the header points at it. CHAIN is the gauge's Chain of elements.
#define VK4_GAUGE(NAME, CHAIN, MOUSE, ...)                                                     \
  static_assert(std::string_view(NAME) == VK4_GAUGE_NAME, "the gauge is named as its module"); \
  namespace {                                                                                  \
  constinit ELEMENT_HEADER* vk4_element_list = (CHAIN).root();                                 \
  constexpr vk4::ModuleDefinition vk4_definition = {__VA_ARGS__};                              \
  }                                                                                            \
  constinit GAUGEHDR vk4::gauge_header = vk4::make_gauge_header(                               \
      (NAME), &vk4_element_list, (MOUSE).data(), vk4::gauge_service<vk4_definition>);
