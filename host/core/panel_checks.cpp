/*
 * Works out what a designer should be warned of on a panel. probe_module loads a private copy of a
 * module into a host of its own and places it twice. A Recorder observer notes what the module
 * registers, binds and looks up; the probe then clicks one instance and drives its inputs to see
 * what spills over. check_panel walks the host's instances in index order and emits warnings in
 * passes: off-panel, covered or overlapping, unbound names, shared module state, small lettering.
 * It takes per-module facts through a caller's lookup, so it never probes itself.
 */
#include "host/core/panel_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "framework/drawing_rules.h"
#include "host/core/paths.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// What a gauge shows, for comparing two draws.
bool same_states(const std::vector<ElementState>& a, const std::vector<ElementState>& b) {
  // Arrays of different length count as a change of picture; otherwise every element must match in
  // frame, angle, text and both offsets.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].frame != b[i].frame || a[i].degrees != b[i].degrees || a[i].text != b[i].text ||
        a[i].offset_x != b[i].offset_x || a[i].offset_y != b[i].offset_y)
      return false;
  return true;
}

// Sets both remove duplicates and sort, so the publishes and binds lists copied into ModuleFacts
// come out sorted and unique.
struct Recorder : Observer {
  std::set<std::string> publishes, binds;
  std::set<uint32_t> reads;
  void named(const Instance*, const char* op, const std::string& name, int32_t) override {
    const std::string_view o(op);
    if (o == "register_var_by_name") publishes.insert(name);
    if (o == "initialize_var_by_name") binds.insert(name);
  }
  void lookup(const Instance*, const MODULE_VAR& v) override {
    // Id 0 is no variable (it reads as type none), so it is left out; otherwise the probe would
    // set it below.
    if (v.id != 0) reads.insert(v.id);
  }
};

struct Rect {
  int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
  // Half-open on both axes: boxes that only touch, such as x1 == o.x0, do not meet.
  bool meets(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  Rect operator&(const Rect& o) const {
    // The intersection; it is empty or inverted when the boxes do not meet, so callers use it only
    // after meets().
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

Rect shown(const Instance& g) {
  const Size s = g.shown_size();
  return {g.position().x, g.position().y, g.position().x + s.w, g.position().y + s.h};
}

// A mouse area on the panel: the panel pixels whose centres map into its box.
Rect on_panel(const Instance& g, const PIXBOX& b) {
  // A module edge v lands at v*scale on the panel; the first panel pixel whose centre p+0.5 lies
  // at or past it is ceil(v*scale - 0.5). With scale 0.5 and v = 3: 1.5 - 0.5 = 1, pixel 1, centre
  // 1.5.
  auto edge = [&](int origin, int v) {
    return origin + static_cast<int>(std::ceil(v * g.scale() - 0.5));
  };
  return {edge(g.position().x, b.x), edge(g.position().y, b.y), edge(g.position().x, b.x + b.w),
          edge(g.position().y, b.y + b.h)};
}

// A module's smallest capitals from the lettering table of its folder: {"NAME": PIXELS,
// ...}. No table, or no entry for it, or a table that cannot be read: unknown (0).
int lettering_of(const fs::path& table, const std::string& name) {
  std::ifstream in(table, std::ios::binary);
  if (!in) return 0;
  // Parsing without exceptions yields a discarded value on bad JSON; that is not an object, so it
  // falls to 0 below.
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object() || !j.contains(name) || !j[name].is_number_integer()) return 0;
  // A negative entry is treated like an unknown one.
  return std::max(0, j[name].get<int>());
}

}  // namespace

ModuleFacts probe_module(const std::string& file, const std::string& scratch_folder) {
  // Gives each probe made by this process a folder of its own name.
  static int probes = 0;
  const fs::path dir = file_path(scratch_folder) / ("probe-" + std::to_string(++probes));
  fs::create_directories(dir);
  const fs::path copy = dir / file_path(file).filename();
  // overwrite_existing keeps copy_file from throwing on a copy left in a same-numbered folder.
  fs::copy_file(file_path(file), copy, fs::copy_options::overwrite_existing);
  ModuleFacts f;
  {
    Host h;
    Recorder r;
    h.set_observer(&r);
    Module& m = h.load(utf8(copy));
    Instance& a = h.place(m);
    // Two instances of one module, so anything they share shows up as one affecting the other.
    Instance& b = h.place(m);
    h.install_all();
    h.update();
    // One install, update and draw gives every element a state before the size and states are
    // read.
    h.draw();
    f.name = m.name();
    f.size = a.size();
    // A click on the one, and whether the other's picture follows it.
    for (const MOUSERECT* area : a.areas()) {
      const std::vector<ElementState> before = b.elements();
      // The centre of the area's box in module pixels: a box at (10, 20) of 30 x 40 is clicked at
      // (25, 40).
      h.click(a, {area->box.x + area->box.w / 2, area->box.y + area->box.h / 2});
      h.update();
      h.draw();
      // Or-ed over all areas: one area whose click changes the other instance is enough.
      f.click_changes_other = f.click_changes_other || !same_states(before, b.elements());
    }
    // Logic of its own at update: every variable it reads high (an engine running, a
    // switch on), then low.
    h.clear_events();
    for (const double v : {10000.0, 0.0}) {
      // Goes through Variables::set, so an integer variable takes to_int32(10000.0) = 10000.
      for (uint32_t id : r.reads) h.variables().set(id, v);
      h.update();
      h.draw();
      h.update();
    }
    f.update_sends_events = !h.events().empty();
    f.publishes.assign(r.publishes.begin(), r.publishes.end());
    f.binds.assign(r.binds.begin(), r.binds.end());
    // h was declared before r, so r is destroyed first; clearing the observer keeps the host from
    // calling it while the host itself is torn down.
    h.set_observer(nullptr);
  }
  // Read beside the original file, not the copy, which holds no table.
  f.lettering = lettering_of(file_path(file).parent_path() / "lettering.json", f.name);
  std::error_code ec;
  // The error_code form means a folder that cannot be removed leaves no exception, and the facts
  // are still returned.
  fs::remove_all(dir, ec);
  return f;
}

// Warnings come out grouped by pass, in that order, and each pass goes in instance index order.
std::vector<PanelWarning> check_panel(
    const Host& h, int width, int height,
    const std::function<const ModuleFacts*(const Module&)>& facts,
    const std::function<std::string(const std::string&)>& publisher) {
  std::vector<PanelWarning> out;
  const auto& g = h.instances();
  const Rect panel{0, 0, width, height};
  auto dims = [](const Rect& r) {
    return std::to_string(r.x1 - r.x0) + " x " + std::to_string(r.y1 - r.y0);
  };

  for (size_t i = 0; i < g.size(); ++i) {
    const Rect r = shown(*g[i]);
    // Only a gauge wholly inside is skipped: at 800 x 600, a 100 x 40 gauge at (-10, 50) gives r =
    // {-10, 50, 90, 90} and "left edge at x -10".
    if (r.x0 >= 0 && r.y0 >= 0 && r.x1 <= width && r.y1 <= height) continue;
    std::string where;
    auto add = [&](bool past, const std::string& what) {
      if (past) where += (where.empty() ? "" : ", ") + what;
    };
    add(r.x0 < 0, "left edge at x " + std::to_string(r.x0));
    add(r.y0 < 0, "top edge at y " + std::to_string(r.y0));
    add(r.x1 > width, "right edge at x " + std::to_string(r.x1));
    add(r.y1 > height, "bottom edge at y " + std::to_string(r.y1));
    // meets(panel) picks between "partly outside" and wholly outside.
    out.push_back({"outside",
                   g[i]->name() + (r.meets(panel) ? " lies partly outside" : " lies outside") +
                       " the " + std::to_string(width) + " x " + std::to_string(height) +
                       " panel (" + where + ")",
                   {i}});
  }

  // A later gauge is drawn over an earlier one and takes the clicks where they meet.
  for (size_t i = 0; i < g.size(); ++i)
    for (size_t j = i + 1; j < g.size(); ++j) {
      // Each unordered pair is taken once, with j the later index, the one drawn over i.
      const Rect a = shown(*g[i]), b = shown(*g[j]);
      if (!a.meets(b)) continue;
      bool covered = false;
      const auto areas = g[i]->areas();
      for (size_t n = 0; n < areas.size(); ++n) {
        // An area that collapses to no panel pixels at a small scale, or that lies clear of j, is
        // passed over.
        const Rect area = on_panel(*g[i], areas[n]->box);
        if (area.x0 >= area.x1 || area.y0 >= area.y1 || !area.meets(b)) continue;
        // Once any area of i lies under j, the pair gets covered warnings and no plain overlap
        // warning.
        covered = true;
        const PIXBOX& box = areas[n]->box;
        out.push_back({"covered",
                       "mouse area " + std::to_string(n + 1) + " of " + g[i]->name() + " (" +
                           std::to_string(box.x) + ", " + std::to_string(box.y) + ", " +
                           std::to_string(box.w) + " x " + std::to_string(box.h) +
                           " in its pixels) is under " + g[j]->name() + ": a click on " +
                           dims(area & b) + " panel pixels of it reaches " + g[j]->name(),
                       {i, j}});
      }
      if (!covered)
        out.push_back({"overlap",
                       g[i]->name() + " and " + g[j]->name() + " overlap (" + dims(a & b) +
                           " pixels): " + g[j]->name() + " is drawn over " + g[i]->name(),
                       {i, j}});
    }

  // Named variables: who binds one that nobody here publishes.
  std::map<std::string, std::vector<size_t>> published;
  // Name to the indexes of the instances publishing it; instances without facts publish nothing
  // here.
  for (size_t i = 0; i < g.size(); ++i)
    if (const ModuleFacts* f = facts(g[i]->module()))
      for (const std::string& n : f->publishes) published[n].push_back(i);
  for (size_t i = 0; i < g.size(); ++i) {
    const ModuleFacts* f = facts(g[i]->module());
    if (f == nullptr) continue;
    for (const std::string& n : f->binds) {
      // Any publisher on the panel satisfies a binding, even the binding gauge itself.
      if (published.count(n) != 0) continue;
      // Only names a module elsewhere; the text gains "; X publishes it" when it is not empty.
      const std::string by = publisher(n);
      out.push_back({"unbound",
                     g[i]->name() + " binds to \"" + n +
                         "\", which no gauge on this panel publishes: what it does with it "
                         "(its clicks, its pictures) does nothing" +
                         (by.empty() ? "" : "; " + by + " publishes it"),
                     {i}});
    }
  }

  // One module placed more than once: what its instances share shows.
  std::map<const Module*, std::vector<size_t>> placements;
  // Keyed by the Module object, so two instances count as one module only when they were placed
  // from the same loaded module.
  for (size_t i = 0; i < g.size(); ++i) placements[&g[i]->module()].push_back(i);
  for (size_t i = 0; i < g.size(); ++i) {
    const std::vector<size_t>& all = placements[&g[i]->module()];
    // One warning per module: reported at its first instance only, and never for a module placed
    // once.
    if (all.size() < 2 || all.front() != i) continue;
    const ModuleFacts* f = facts(g[i]->module());
    if (f == nullptr) continue;
    std::vector<std::string> why;
    for (const std::string& n : f->publishes)
      why.push_back("each publishes \"" + n + "\", so they show one value");
    if (f->click_changes_other) why.push_back("a click on one changes the others' pictures");
    if (f->update_sends_events)
      why.push_back("each runs the module's own logic at every update, so its key events go out " +
                    std::to_string(all.size()) + " times");
    // Placed more than once but with nothing shown to be shared: no warning.
    if (why.empty()) continue;
    std::string names, reasons;
    for (size_t k : all) names += (names.empty() ? "" : ", ") + g[k]->name();
    for (const std::string& w : why) reasons += (reasons.empty() ? "" : "; ") + w;
    out.push_back({"shared",
                   f->name + " is placed " + std::to_string(all.size()) + " times (" + names +
                       ") and its instances share the module's state: " + reasons,
                   all});
  }

  // Lettering shrunk below what a pilot reads at a glance.
  const auto decimals = [](double v) {
    char b[32];
    // Two decimals and then trailing zeros and a bare point stripped: 1.50 gives "1.5", 2.00 gives
    // "2".
    std::snprintf(b, sizeof b, "%.2f", v);
    std::string t = b;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
  };
  for (size_t i = 0; i < g.size(); ++i) {
    const ModuleFacts* f = facts(g[i]->module());
    // Unknown lettering (0) gives no warning.
    if (f == nullptr || f->lettering <= 0) continue;
    const double shown = f->lettering * g[i]->scale();
    constexpr int least = vk4::rules::min_cap_height;
    // The tolerance keeps a product that is exactly the least but off by float error from being
    // reported.
    if (shown >= least - 1e-9) continue;
    // The smallest scale that shows it, rounded up to a hundredth.
    const double enough = std::ceil(100.0 * least / f->lettering - 1e-9) / 100;
    out.push_back({"small",
                   g[i]->name() + " at scale " + decimals(g[i]->scale()) +
                       " shows its smallest lettering " + decimals(shown) +
                       " pixels high, below the " + std::to_string(least) +
                       " a pilot reads at a glance: scale it to " + decimals(enough) + " or more",
                   {i}});
  }
  return out;
}

}  // namespace host
