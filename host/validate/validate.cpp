/*
 * Validates one gauge module and returns a Report of named checks, each with a pass flag, a count
 * of cases tried and at most eight distinct failure texts. validate_module loads the module in a
 * host of its own and runs the static checks: the descriptor, the element tree and its bitmaps,
 * the mouse-area table, and, for a PE file, the file itself. Only if every check passes does it
 * run the module's code in the lifecycle, values and clicks checks, each with a fresh host.
 * Random, seeded from the options, makes every run repeatable, so the lifecycle trace's digest can
 * be compared between runs.
 */
#include "host/validate/validate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>

#include "framework/panel_rules.h"
#include "host/core/host.h"
#include "host/core/module.h"
#include "host/core/names.h"
#include "host/core/paths.h"
#include "host/sim/model.h"
#include "host/validate/pe_file.h"

namespace validate {
namespace {

using host::hex;

// This caps the distinct failure texts kept per check. Failures past the cap still clear passed
// and still count as cases.
constexpr size_t max_failures = 8;

// Opens a named check on the report and records results into it. check() rereads the report's last
// check every time instead of keeping a reference, which a later push_back could move. So a
// Checker used after another is opened on the same report writes into the newer check.
class Checker {
 public:
  Checker(Report& r, std::string name) : r_(r) {
    r_.checks.push_back({std::move(name), true, {}, 0});
  }
  Check& check() { return r_.checks.back(); }
  // Counts cases that were tried without an expect, such as each lifecycle step that did not
  // throw, or n at once.
  void tried(int n = 1) { check().cases += n; }
  // Records a failure unless the condition holds.
  bool expect(bool ok, const std::string& what) {
    ++check().cases;
    if (!ok) {
      check().passed = false;
      auto& f = check().failures;
      // A repeated text is dropped, so a failure that recurs on many steps is listed once but
      // counted each time.
      if (f.size() < max_failures && std::find(f.begin(), f.end(), what) == f.end())
        f.push_back(what);
    }
    return ok;
  }
  // Records a failure, `what` and the rule's words, if a value breaks a panel rule:
  // `check` is the rule's own check (framework/panel_rules.h), which throws its words.
  template <class Check>
  bool rule(const std::string& what, Check check) {
    try {
      check();
    } catch (const char* words) {
      return expect(false, what + ": " + words);
    }
    // A rule that holds still counts as one case.
    return expect(true, what);
  }

 private:
  Report& r_;
};

// A small generator whose output is the same on every platform (the standard
// distributions are not).
class Random {
 public:
  // A splitmix64 generator. The seed is mixed with the increment so that seed 0 does not start
  // from a zero state.
  explicit Random(uint64_t seed) : s_(seed ^ 0x9E3779B97F4A7C15ull) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Returns a value in 0 .. n-1, taken as a remainder.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  // Both ends are included: between(-2, 11) asks below(14) and adds -2, giving -2 .. 11.
  int32_t between(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(below(static_cast<uint32_t>(hi - lo + 1)));
  }

 private:
  uint64_t s_;
};

std::string point(PIXPOINT p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

std::string box_text(const PIXBOX& b) {
  return "(" + std::to_string(b.x) + ", " + std::to_string(b.y) + ", " + std::to_string(b.w) +
         " x " + std::to_string(b.h) + ")";
}

// ---- static conformance ---------------------------------------------------------------

void check_descriptor(Report& r, const host::Module& m, const std::string& path) {
  // Compares each field of the module's linkage, import table and gauge header with the one form
  // the panel accepts. Every field is checked even after an earlier one fails, so one run lists
  // all mismatches.
  Checker c(r, "descriptor, import table and gauge header");
  const GAUGESLINKAGE& l = *m.linkage();
  c.expect(l.module_id == MODULE_ID, "module identifier " + hex(l.module_id) + ", not 0x13");
  c.expect(l.module_init != nullptr && l.module_deinit != nullptr,
           "module initialise/de-initialise routine missing");
  c.expect(l.host_word_4 == 0 && l.host_word_5 == 0, "the descriptor's host words are not 0");
  c.expect(l.module_version == MODULE_VERSION,
           "module version " + hex(l.module_version) + ", not 0x800");
  // Only the second slot is read: the table must end right after its first gauge.
  c.expect(l.gauge_header_table[1] == nullptr, "the gauge header table holds more than one gauge");
  const GAUGESIMPORT& imp = *m.import_table();
  c.expect(imp.panels.id == IMPORT_ID_PANELS,
           "import table entry 1 is " + hex(imp.panels.id) + ", not 0x0F");
  c.expect(imp.end.id == 0 && imp.end.pointer == nullptr,
           "the import table does not end after one entry");
  const GAUGEHDR& h = *m.header();
  c.expect(h.header_version == GAUGE_HEADER_VERSION,
           "header version " + std::to_string(h.header_version) + ", not 800");
  // The file name without directory or extension must equal the gauge's name, so a file named
  // "clock.gau" must name its gauge "clock".
  const std::string stem = host::utf8(host::file_path(path).stem());
  c.expect(m.name() == stem,
           "gauge name \"" + m.name() + "\" is not the file's name \"" + stem + "\"");
  c.expect(
      h.size_x_mm == vk4::rules::default_width_mm && h.size_y_mm == vk4::rules::default_height_mm,
      "default size " + std::to_string(h.size_x_mm) + " x " + std::to_string(h.size_y_mm) +
          ", not 100 x 0");
  c.expect(!h.query_routine && !h.install_routine && !h.initialize_routine && !h.update_routine &&
               !h.generate_routine && !h.draw_routine && !h.kill_routine,
           "the header names routines besides the service routine");
  c.expect(h.user_data == 0 && h.usage == nullptr && h.parameters == nullptr,
           "the header's user data or texts are set");
  c.expect(h.mouse_table != nullptr, "no mouse-area table");
}

// Checks one bitmap by id: that it is present, a readable DIB, 24-bit and uncompressed, and
// loadable as a Bitmap. Width and height go to w and h only if loading succeeds. Otherwise the
// caller's values stay as they were; callers start them at 0 and skip their size checks on 0.
void check_bitmap(Checker& c, const host::Module& m, int32_t id, const std::string& who,
                  int* w = nullptr, int* h = nullptr) {
  const auto data = m.bitmap_data(id);
  // Each failed step returns at once, so later steps never read data that is missing or
  // unreadable.
  if (!c.expect(!data.empty(), who + ": bitmap " + hex(id) + " is missing")) return;
  host::DibInfo info;
  std::string reason;
  if (!c.expect(host::read_dib_info(data.data(), data.size(), info, reason),
                who + ": bitmap " + hex(id) + ": " + reason))
    return;
  c.expect(info.bits_per_pixel == 24 && info.compression == 0,
           who + ": bitmap " + hex(id) + " is " + std::to_string(info.bits_per_pixel) +
               "-bit, compression " + std::to_string(info.compression));
  // A wrong format does not stop the load attempt, and a throw from the load becomes one more
  // failure.
  try {
    const host::Bitmap& b = m.bitmap(id);
    if (w != nullptr) *w = b.w;
    if (h != nullptr) *h = b.h;
  } catch (const std::exception& e) {
    c.expect(false, e.what());
  }
}

void check_elements(Report& r, const host::Module& m) {
  // Checks the root as the background image at (0, 0). Then every element, the root included, is
  // checked for the common header fields and for the fields of its own kind.
  Checker c(r, "element chain and bitmaps");
  std::vector<ELEMENT_HEADER*> tree;
  // If the tree cannot be read, the check fails once and nothing else is examined.
  try {
    tree = m.element_tree();
  } catch (const std::exception& e) {
    c.expect(false, e.what());
    return;
  }
  const ELEMENT_HEADER* root = tree.front();
  c.expect(
      root->kind == ELEMENT_KIND_STATIC_IMAGE,
      "the root is a " + std::string(host::element_kind_name(root->kind)) + ", not a static image");
  c.expect(root->position.x == 0 && root->position.y == 0, "the background is not at (0, 0)");
  c.rule("background bitmap " + hex(root->bitmap),
         [&] { vk4::rules::require_background_bitmap(root->bitmap); });
  int gw = 0, gh = 0;
  check_bitmap(c, m, root->bitmap, "the background", &gw, &gh);
  for (size_t i = 0; i < tree.size(); ++i) {
    ELEMENT_HEADER* e = tree[i];
    const std::string who =
        "element " + std::to_string(i + 1) + " (" + host::element_kind_name(e->kind) + ")";
    c.expect(e->kind <= ELEMENT_KIND_ICON, who + ": unknown kind " + std::to_string(e->kind));
    c.expect(e->image_flags == IMAGE_FLAGS,
             who + ": image flags " + hex(e->image_flags) + ", not 0x83");
    c.expect(e->gauge_header == m.header(), who + ": does not name the module's gauge header");
    c.expect(e->failures != nullptr && m.contains(e->failures),
             who + ": no failure list of its own");
    // The same test is repeated so that the failure list is read only when it lies inside the
    // module.
    if (e->failures != nullptr && m.contains(e->failures))
      c.expect(
          e->failures[0].failure == 0 && e->failures[0].action == 0 && e->failures[0].reserved == 0,
          who + ": its failure list is not empty");
    // The count stops at 64 so that a list with no terminator ends. Exactly one entry is required.
    if (e->next != nullptr) {
      int n = 0;
      while (e->next[n] != nullptr && n < 64) ++n;
      c.expect(n == 1, who + ": a next list of " + std::to_string(n) + " elements, not one");
    }
    // Only the root may be a static image.
    if (i > 0)
      c.expect(e->kind != ELEMENT_KIND_STATIC_IMAGE, who + ": a static image that is not the root");
    // Only needles may have a pivot.
    if (e->kind != ELEMENT_KIND_NEEDLE)
      c.expect(e->pivot.x == 0 && e->pivot.y == 0, who + ": a pivot offset that is not 0, 0");
    switch (e->kind) {
      case ELEMENT_KIND_ICON: {
        auto* icon = reinterpret_cast<ELEMENT_ICON*>(e);
        c.expect(icon->icon_mode == ICON_MODE,
                 who + ": icon mode " + std::to_string(icon->icon_mode) + ", not 3");
        c.rule(who + ": " + std::to_string(icon->frame_count) + " frames",
               [&] { vk4::rules::require_frame_count(icon->frame_count); });
        c.rule(who + ": bitmap " + hex(e->bitmap),
               [&] { vk4::rules::require_element_bitmap(e->bitmap); });
        c.expect(icon->value_routine != nullptr, who + ": no value routine");
        int w0 = 0, h0 = 0;
        // Frames are consecutive bitmap ids starting at e->bitmap. The count is clamped to 0 ..
        // max_frames, so a count of -3 checks no frames. Frame 0's size is the reference, and a
        // later frame that failed to load (w left 0) is not compared.
        for (int k = 0; k < std::clamp(icon->frame_count, 0, vk4::rules::max_frames); ++k) {
          int w = 0, h = 0;
          check_bitmap(c, m, e->bitmap + k, who + " frame " + std::to_string(k), &w, &h);
          if (k == 0)
            w0 = w, h0 = h;
          else if (w != 0)
            c.expect(w == w0 && h == h0,
                     who + ": frame " + std::to_string(k) + " differs in size from frame 0");
        }
        break;
      }
      case ELEMENT_KIND_NEEDLE: {
        auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(e);
        c.rule(who + ": bitmap " + hex(e->bitmap),
               [&] { vk4::rules::require_element_bitmap(e->bitmap); });
        int w = 0, h = 0;
        check_bitmap(c, m, e->bitmap, who, &w, &h);
        // The pivot is compared only when the bitmap loaded and gave a width.
        if (w > 0)
          c.expect(e->pivot.x >= 0 && e->pivot.y >= 0 && e->pivot.x < w && e->pivot.y < h,
                   who + ": pivot " + point(e->pivot) + " outside its bitmap");
        c.expect(n->value_routine != nullptr, who + ": no value routine");
        // The rows are walked only when the table is present, lies inside the module and has a
        // valid row count.
        const bool rows_ok = c.expect(
            n->calibration != nullptr && m.contains(n->calibration) &&
                vk4::rules::is_row_count(n->row_count),
            who + ": calibration table missing or of " + std::to_string(n->row_count) + " rows");
        if (rows_ok)
          for (int k = 0; k < n->row_count; ++k) {
            const NONLINEARITY& row = n->calibration[k];
            c.expect(std::isfinite(row.value),
                     who + ": row " + std::to_string(k + 1) + " has no finite value");
            // A row at exactly the element's position gives no direction from it.
            c.expect(
                !(row.x == e->position.x && row.y == e->position.y),
                who + ": row " + std::to_string(k + 1) + " lies on the pivot: it has no direction");
          }
        break;
      }
      case ELEMENT_KIND_STRING: {
        auto* s = reinterpret_cast<ELEMENT_STRING*>(e);
        c.expect(e->bitmap == NO_BITMAP, who + ": a string names bitmap " + hex(e->bitmap));
        c.expect(s->sources[1].id == 0 && s->sources[2].id == 0,
                 who + ": sources 2 and 3 are not none");
        c.expect(s->box_w > 0 && s->box_h > 0, who + ": an empty text box");
        // strnlen stops at FONT_NAME_SIZE, so a name that fills the field without a terminator is
        // still read within it.
        c.expect(std::string_view(s->font_name, strnlen(s->font_name, FONT_NAME_SIZE)) ==
                     vk4::rules::font,
                 who + ": font is not \"Courier New\"");
        c.rule(who + ": font weight " + std::to_string(s->font_weight),
               [&] { vk4::rules::require_font_weight(s->font_weight); });
        c.expect(s->charset == vk4::rules::charset &&
                     s->text_options[0] == vk4::rules::text_options[0] &&
                     s->text_options[1] == vk4::rules::text_options[1],
                 who + ": character set or the words after it differ from the panel's");
        c.expect(s->foreground == vk4::rules::foreground &&
                     s->background == vk4::rules::background &&
                     s->highlight == vk4::rules::highlight,
                 who + ": colours differ");
        c.expect(s->value_routine != nullptr, who + ": no value routine");
        break;
      }
      case ELEMENT_KIND_SLIDER: {
        auto* s = reinterpret_cast<ELEMENT_SLIDER*>(e);
        c.rule(who + ": bitmap " + hex(e->bitmap),
               [&] { vk4::rules::require_element_bitmap(e->bitmap); });
        check_bitmap(c, m, e->bitmap, who);
        c.expect(s->value_routine_x != nullptr && s->value_routine_y != nullptr,
                 who + ": a value routine is missing");
        c.expect(std::isfinite(s->scale_x) && std::isfinite(s->scale_y),
                 who + ": a scale is not finite");
        break;
      }
      default:
        break;
    }
  }
}

void check_mouse(Report& r, const host::Module& m, host::Size size) {
  // The table must be a parent marker, then the child areas, then an end-of-parent marker and an
  // end-of-list marker, so five records hold children 1 and 2. Each child is checked against the
  // panel's rules for its box within `size`, its cursor and its flags, and against every earlier
  // child's box.
  Checker c(r, "mouse-area table");
  std::vector<const MOUSERECT*> recs;
  try {
    recs = m.mouse_records();
  } catch (const std::exception& e) {
    c.expect(false, e.what());
    return;
  }
  // A marker may differ from all zeros only in its kind and its cursor of -1.
  auto marker = [&](const MOUSERECT& x, MOUSE_KIND kind, const char* what) {
    c.expect(x.kind == kind && x.box.x == 0 && x.box.y == 0 && x.box.w == 0 && x.box.h == 0 &&
                 x.cursor == CURSOR_NONE && x.help_id == 0 && x.mouse_flags == 0 &&
                 x.event_id == 0 && x.handler == nullptr && x.host_data == nullptr,
             std::string(what) + " is not the panel's (box 0, cursor -1, all else 0)");
  };
  // This returns early because the markers below index recs.size() - 2.
  if (!c.expect(recs.size() >= 3, "fewer than three records")) return;
  marker(*recs[0], MOUSE_PARENT, "the first record, the parent,");
  marker(*recs[recs.size() - 2], MOUSE_END_OF_PARENT,
         "the next-to-last record, the end of the parent,");
  marker(*recs.back(), MOUSE_END_OF_LIST, "the last record, the end of the list,");
  std::vector<PIXBOX> boxes;
  for (size_t i = 1; i + 2 < recs.size(); ++i) {
    const MOUSERECT& a = *recs[i];
    const std::string who = "area " + std::to_string(i);
    c.expect(a.kind == MOUSE_CHILD, who + ": kind " + std::to_string(a.kind) + ", not a child");
    c.rule(who + ": box " + box_text(a.box),
           [&] { vk4::rules::require_box(a.box, size.w, size.h); });
    c.rule(who + ": cursor " + std::to_string(a.cursor),
           [&] { vk4::rules::require_child_cursor(a.cursor); });
    c.rule(who + ": mouse flags " + hex(a.mouse_flags),
           [&] { vk4::rules::require_child_flags(a.mouse_flags); });
    c.expect(a.help_id == 0 && a.event_id == 0 && a.host_data == nullptr,
             who + ": help id, event id or host data set");
    c.expect(a.handler != nullptr, who + ": no click handler");
    // Each box is compared with every earlier one, so n areas make n(n-1)/2 overlap checks.
    // boxes[j] is area j+1, which matches the numbering in `who`.
    for (size_t j = 0; j < boxes.size(); ++j) {
      const PIXBOX& b = boxes[j];
      c.rule(who + ": its box overlaps area " + std::to_string(j + 1) + "'s",
             [&] { vk4::rules::require_apart(a.box, b); });
    }
    boxes.push_back(a.box);
  }
}

// The file itself, where it is a Windows DLL (a .gau): exports, imports, resources.
void check_file(Report& r, const std::string& path) {
  PeFile pe;
  try {
    pe = PeFile::read(path);
  } catch (const PeError&) {
    return;  // not a PE file: a native build
  }
  // The check is opened only after the file reads as PE, so a native build's report has no such
  // check.
  Checker c(r, "the .gau file: exports, imports, resources");
  std::set<std::pair<std::string, uint32_t>> exports;
  for (const auto& e : pe.exports) exports.insert({e.name, e.ordinal});
  // These exact names and ordinals are required: any extra, missing or renumbered export fails.
  c.expect(
      exports == std::set<std::pair<std::string, uint32_t>>{{"Linkage", 1}, {"ImportTable", 2}},
      "exports other than Linkage (1) and ImportTable (2)");
  for (const std::string& dll : pe.imported_dlls) {
    std::string l = dll;
    // DLL names are compared in lower case, since Windows treats them without regard to case.
    std::transform(l.begin(), l.end(), l.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    c.expect(l == "kernel32.dll" || l == "msvcrt.dll" || l == "user32.dll" || l == "advapi32.dll",
             "imports " + dll + ", which is not a Windows system DLL");
  }
  for (const auto& res : pe.resources)
    if (res.type == 2)
      c.expect(res.language == 0x0409, "bitmap " + hex(res.id) + " is not in language 0x0409");
  // The version resource must exist and parse.
  const PeResource* v = pe.resource(16, 1);
  c.expect(v != nullptr && parse_version(v->data).has_value(), "no version resource");
}

// ---- dynamic checks ----------------------------------------------------------------

// Records what the module does, as text, for the trace digest and for the checks.
class Recorder : public host::Observer {
 public:
  // Holds one text line per observed call. looked_up holds the variable ids the module asked for,
  // which values adds to its variables. bad_results holds the non-zero click-handler results,
  // which clicks reports.
  std::string trace;
  std::set<uint32_t> looked_up;
  std::vector<std::string> bad_results;
  void service(const host::Instance& g, int32_t code, uint32_t extra) override {
    trace += g.name() + " service " + std::to_string(code) + " " + std::to_string(extra) + "\n";
  }
  void value(const host::Instance& g, size_t element, const host::ElementState& s) override {
    char b[96];
    // %a prints the double exactly in hexadecimal, so a change in any bit of the value changes the
    // trace.
    std::snprintf(b, sizeof b, " value %zu %a %d ", element, s.value, s.frame);
    trace += g.name() + b + s.text + "\n";
  }
  void handler(const host::Instance& g, size_t area, PIXPOINT p, uint32_t,
               int32_t result) override {
    trace += g.name() + " handler " + std::to_string(area) + " " + point(p) + " " +
             std::to_string(result) + "\n";
    if (result != 0)
      bad_results.push_back("area " + std::to_string(area + 1) + " returned " +
                            std::to_string(result));
  }
  void key_event(const host::Instance*, const host::KeyEvent& e) override {
    trace += "event " + hex(e.id) + " " + std::to_string(e.value) + "\n";
  }
  void lookup(const host::Instance*, const MODULE_VAR& v) override {
    looked_up.insert(v.id);
    trace += "lookup " + hex(v.id) + "\n";
  }
  void named(const host::Instance*, const char* op, const std::string& name,
             int32_t result) override {
    trace += std::string(op) + " " + name + " " + std::to_string(result) + "\n";
  }
};

// Computes a 64-bit FNV-1a hash over the trace's bytes, written in hex. Equal traces give equal
// digests, and add_sound_check compares these digests between runs.
std::string digest(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
  return hex(h);
}

// Drives two instances of one module, one at the default place and one at (10, 10). They go
// through 60 × level random steps of service codes, install and kill storms, and draws before or
// without initialising. A throw fails the step but the run goes on.
void lifecycle(Report& r, const std::string& path, const Options& o) {
  Checker c(r, "lifecycle: service codes in any order, storms, two instances");
  host::Host h;
  sim::Model model(h);
  Recorder rec;
  h.set_observer(&rec);
  Random rnd(o.seed);
  host::Module& m = h.load(path);
  host::Instance& a = h.place(m);
  host::Instance& b = h.place(m, {10, 10});
  host::Instance* both[] = {&a, &b};
  // The codes are the valid ones plus out-of-range and extreme values. One draw in four is instead
  // a fully random 32-bit code.
  const int32_t codes[] = {0,  1,  2,  3,  4,   5,  6,  7,   8,         9,        10,
                           11, 12, 13, 14, 255, -1, -2, -12, INT32_MIN, INT32_MAX};
  int initialises = 0;
  const int steps = 60 * o.level;
  for (int i = 0; i < steps; ++i) {
    host::Instance& g = *both[rnd.below(2)];
    const uint32_t extra = static_cast<uint32_t>(rnd.next());
    try {
      // Cases 0 and 1 both send a service code, so one step in three does that; each other case
      // comes one step in six.
      switch (rnd.below(6)) {
        case 0:  // any service code, any extra word
        case 1: {
          const int32_t code = rnd.below(4) == 0 ? static_cast<int32_t>(rnd.next())
                                                 : codes[rnd.below(std::size(codes))];
          // This counts every PRE_INITIALIZE, including those a random code hits by chance.
          if (code == PANEL_SERVICE_PRE_INITIALIZE) ++initialises;
          g.service(code, extra);
          break;
        }
        case 2:  // an install storm
          for (int k = 0; k < 3; ++k) {
            g.service(PANEL_SERVICE_PRE_INSTALL, extra);
            g.service(PANEL_SERVICE_PRE_INITIALIZE, extra);
            ++initialises;
          }
          break;
        case 3:  // a kill storm
          for (int k = 0; k < 3; ++k) g.service(PANEL_SERVICE_PRE_KILL, extra);
          break;
        case 4:
          g.update();
          g.draw();
          break;
        default:
          h.draw();  // draws before or without initialise
          break;
      }
      c.tried();
    } catch (const std::exception& e) {
      // The step number keeps each text distinct, so the deduplication in expect does not merge
      // different steps.
      c.expect(false, std::string("step ") + std::to_string(i) + ": " + e.what());
    }
  }
  // Every load released: as many kills as there were initialises.
  for (int k = 0; k <= initialises; ++k) a.service(PANEL_SERVICE_PRE_KILL);
  c.expect(!host::sound_library_loaded(),
           "the sound library is still loaded after as many kills as initialises");
  // The observer is cleared before rec, which is declared after h and so destroyed first, goes
  // away.
  h.set_observer(nullptr);
  // The same seed and options repeat the same steps, so the digest should not change when the
  // sound library is on the search path.
  r.trace_digest = digest(rec.trace);
}

// One instance of the module in a host of its own with the systems model, installed,
// initialised, updated and drawn once, its calls recorded.
struct Stage {
  host::Host host;
  sim::Model model{host};
  Recorder recorder;
  // The gauge is declared last, so host, model and recorder are all built before the constructor
  // places it.
  host::Instance& gauge;
  // The recorder is attached after loading and placing. It sees install, the first update and the
  // first draw onward, and a throw there becomes a failure of the caller's check.
  Stage(const std::string& path, Checker& c) : gauge(host.place(host.load(path))) {
    host.set_observer(&recorder);
    try {
      host.install_all();
      gauge.update();
      gauge.draw();
    } catch (const std::exception& e) {
      c.expect(false, std::string("the first update and draw: ") + e.what());
    }
  }
  // The destructor's body runs before the members are destroyed, so the observer is cleared while
  // the recorder still exists.
  ~Stage() { host.set_observer(nullptr); }
};

// Returns 28 values: zeros of both signs, NaNs, infinities, subnormals, the float and double
// limits, values past the float range, and the int32 and uint32 edges.
std::vector<double> hostile_values() {
  return {0.0,
          -0.0,
          1.0,
          -1.0,
          0.5,
          std::numeric_limits<double>::quiet_NaN(),
          -std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::denorm_min(),
          -std::numeric_limits<double>::denorm_min(),
          1e-310,
          DBL_MIN,
          FLT_MIN,
          FLT_MAX,
          -FLT_MAX,
          3.5e38,
          -3.5e38,
          DBL_MAX,
          -DBL_MAX,
          2147483647.0,
          -2147483648.0,
          4294967295.0,
          4294967296.0,
          16384.0,
          9007199254740993.0,
          1e15,
          -1e15};
}

// Gathers the variable ids the module looked up in the stage's first cycle, plus each element's
// source ids. Each variable alone is then set to each hostile value, with one update and draw
// after each, so 3 variables make 84 cycles. Then 20 × level mixtures set every variable at once.
void values(Report& r, const std::string& path, const Options& o) {
  Checker c(r, "values: every source and module variable with hostile numbers");
  Stage stage(path, c);
  host::Host& h = stage.host;
  Recorder& rec = stage.recorder;
  host::Instance& g = stage.gauge;
  std::set<uint32_t> vars = rec.looked_up;
  for (ELEMENT_HEADER* e : g.module().element_tree()) {
    if (e->kind == ELEMENT_KIND_ICON) vars.insert(reinterpret_cast<ELEMENT_ICON*>(e)->source.id);
    if (e->kind == ELEMENT_KIND_NEEDLE)
      vars.insert(reinterpret_cast<ELEMENT_NEEDLE*>(e)->source.id);
    if (e->kind == ELEMENT_KIND_STRING)
      vars.insert(reinterpret_cast<ELEMENT_STRING*>(e)->sources[0].id);
    if (e->kind == ELEMENT_KIND_SLIDER) {
      vars.insert(reinterpret_cast<ELEMENT_SLIDER*>(e)->source_x.id);
      vars.insert(reinterpret_cast<ELEMENT_SLIDER*>(e)->source_y.id);
    }
  }
  // An id of 0 means no source, as the string check requires for sources 2 and 3.
  vars.erase(0);
  const std::vector<double> hostile = hostile_values();
  // The seed is derived differently from those of lifecycle and clicks, so the three streams
  // differ while each stays repeatable.
  Random rnd(o.seed * 31 + 7);
  auto cycle = [&](const std::string& what) {
    try {
      g.update();
      g.draw();
      c.tried();
    } catch (const std::exception& e) {
      c.expect(false, what + ": " + e.what());
    }
  };
  // Each variable alone through every value, then random mixtures.
  for (uint32_t v : vars)
    for (double x : hostile) {
      h.variables().set(v, x);
      char b[64];
      std::snprintf(b, sizeof b, "%s = %.17g", hex(v).c_str(), x);
      cycle(b);
    }
  for (int i = 0; i < 20 * o.level; ++i) {
    std::string what = "mixture";
    for (uint32_t v : vars) {
      // One value in three is a random int32 converted to double.
      const double x = rnd.below(3) == 0
                           ? static_cast<double>(static_cast<int32_t>(rnd.next()))
                           : hostile[rnd.below(static_cast<uint32_t>(hostile.size()))];
      h.variables().set(v, x);
      char b[64];
      std::snprintf(b, sizeof b, " %s=%.17g", hex(v).c_str(), x);
      what += b;
    }
    cycle(what);
  }
  // Each variable also counts as one case.
  c.tried(static_cast<int>(vars.size()));
}

// Presses left, right and middle buttons at 60 × level points, half of them near a random area's
// edges and the rest anywhere around the gauge. Only a left press may reach a handler, and then
// only inside its box; a press outside every box must send no event.
void clicks(Report& r, const std::string& path, const Options& o) {
  Checker c(r, "clicks and holds inside and outside every box");
  Stage stage(path, c);
  host::Host& h = stage.host;
  Recorder& rec = stage.recorder;
  host::Instance& g = stage.gauge;
  const host::Size size = g.size();
  const auto areas = g.areas();
  Random rnd(o.seed * 17 + 3);
  const host::Button buttons[] = {host::Button::Left, host::Button::Right, host::Button::Middle};
  for (int i = 0; i < 60 * o.level; ++i) {
    PIXPOINT p;
    if (!areas.empty() && rnd.below(2) == 0) {  // inside a box, at or near its edges
      const PIXBOX& b = areas[rnd.below(static_cast<uint32_t>(areas.size()))]->box;
      // For w = 10, between(-2, 11) covers two pixels on either side of both edges: b.x-2 and
      // b.x-1 on the left, b.x+10 and b.x+11 on the right.
      p = {b.x + rnd.between(-2, b.w + 1), b.y + rnd.between(-2, b.h + 1)};
    } else {
      // The point lies within 10 pixels around the gauge, inside it or outside.
      p = {rnd.between(-10, size.w + 10), rnd.between(-10, size.h + 10)};
    }
    const host::Button button = buttons[rnd.below(3)];
    // The host's area_at gives the area a left press should reach. Other buttons are expected to
    // reach none.
    const MOUSERECT* expected = button == host::Button::Left ? g.area_at(p) : nullptr;
    const size_t events_before = h.events().size();
    try {
      const bool called = h.press(g, p, button);
      if (rnd.below(3) == 0) {
        // One press in three is held for 0 to 1.9, in steps of 0.1, before release.
        h.advance(rnd.below(20) * 0.1);
      }
      // Each press is released, so the next press starts with no button held.
      h.release();
      c.expect(called == (expected != nullptr),
               "a " + std::string(button == host::Button::Left ? "left" : "other") + " press at " +
                   point(p) + (called ? " reached a handler" : " reached none"));
      if (expected != nullptr) {
        const PIXBOX& b = expected->box;
        c.expect(p.x >= b.x && p.y >= b.y && p.x < b.x + b.w && p.y < b.y + b.h,
                 "a handler answered outside its box");
      } else {
        // Events are checked only when no handler was expected, since a handler may send events.
        c.expect(h.events().size() == events_before,
                 "a press at " + point(p) + " outside every box sent an event");
      }
      if (rnd.below(4) == 0) {
        g.update();
        g.draw();
      }
    } catch (const std::exception& e) {
      c.expect(false, "a press at " + point(p) + ": " + e.what());
    }
  }
  // Handler results are reported here, once the presses are done; repeated texts collapse in
  // expect.
  for (const std::string& bad : rec.bad_results)
    c.expect(false, bad + " (a click handler returns 0)");
}

}  // namespace

// A report with no checks passes.
bool Report::passed() const {
  return std::all_of(checks.begin(), checks.end(), [](const Check& c) { return c.passed; });
}

// Writes the keys in this order, which add_sound_check reads back from a child's output. With no
// checks, the "checks" key is absent.
nlohmann::ordered_json Report::json() const {
  nlohmann::ordered_json j;
  j["module"] = module;
  j["passed"] = passed();
  j["trace_digest"] = trace_digest;
  for (const Check& c : checks)
    j["checks"].push_back(
        {{"name", c.name}, {"passed", c.passed}, {"cases", c.cases}, {"failures", c.failures}});
  return j;
}

Report validate_module(const std::string& path, const Options& o) {
  Report r;
  r.module = path;
  {
    // The static checks' host lives only in this block and is destroyed before the dynamic checks
    // build their own.
    host::Host h;
    try {
      host::Module& m = h.load(path);
      check_descriptor(r, m, path);
      check_elements(r, m);
      host::Size size{};
      try {
        // The size is the root bitmap's, or 0 x 0 if it cannot load; check_elements has already
        // reported that failure.
        const host::Bitmap& b = m.bitmap(m.root()->bitmap);
        size = {b.w, b.h};
      } catch (const std::exception&) {
      }
      check_mouse(r, m, size);
    } catch (const std::exception& e) {
      {
        // This Checker closes before check_file opens its own, so the two checks do not mix.
        Checker c(r, "loading");
        c.expect(false, e.what());
      }
      // A .gau's own file needs no loading: on Linux its exports, imports and resources
      // are still checked.
      check_file(r, path);
      return r;
    }
  }
  check_file(r, path);
  if (!r.passed()) return r;  // the dynamic checks run only a conformant module's code
  lifecycle(r, path, o);
  values(r, path, o);
  clicks(r, path, o);
  return r;
}

}  // namespace validate
