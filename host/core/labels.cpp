/*
 * Labels each mouse area of a gauge by clicking it in a scratch host and reading the key events
 * that click logs. The modules are loaded from copies made under other names in a folder of the
 * temporary directory, so the panel's own loaded modules keep their state. The folder is removed
 * before either return.
 */
#include "host/core/labels.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "host/core/leftovers.h"
#include "host/core/paths.h"

namespace fs = std::filesystem;

namespace host {

std::vector<std::string> hotspot_labels(const Host& panel, const Instance& g) {
  std::vector<std::string> labels;
  const auto areas = g.areas();
  if (areas.empty()) return labels;
  // A copy under another name loads as a module of its own, with state of its own.
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path(ec) / own_name(probe_prefix, "");
  fs::create_directories(dir, ec);
  std::map<const Module*, std::string> copies;
  // Copies each module once and remembers the path. An empty path records a failed copy, and later
  // calls for that module return it again.
  auto copy_of = [&](const Module& m) -> const std::string& {
    auto [it, added] = copies.try_emplace(&m);
    if (added) {
      const fs::path to = dir / host::file_path("probe_" + utf8(file_path(m.path()).filename()));
      fs::copy_file(file_path(m.path()), to, fs::copy_options::overwrite_existing, ec);
      it->second = ec ? std::string() : utf8(to);
    }
    return it->second;
  };
  const std::string probed = copy_of(g.module());
  if (probed.empty()) {
    fs::remove_all(dir, ec);
    // Without a copy of the gauge itself, every area gets the plain label "handler".
    return std::vector<std::string>(areas.size(), "handler");
  }
  {
    // The block ends the scratch host, and the modules it owns, before the folder holding their
    // files is removed.
    Host scratch;
    scratch.variables() = panel.variables();
    Instance* probe = nullptr;
    for (const auto& i : panel.instances()) {
      if (i.get() == &g) {
        probe = &scratch.place(scratch.load(probed));
      } else if (&i->module() != &g.module() && panel.publishes(i->module())) {
        const std::string& path = copy_of(i->module());
        if (!path.empty()) scratch.place(scratch.load(path));
      }
    }
    if (probe == nullptr) probe = &scratch.place(scratch.load(probed));  // G is not on the panel
    scratch.install_all();
    scratch.update();
    scratch.draw();
    for (const MOUSERECT* a : probe->areas()) {
      scratch.clear_events();
      // Clicks the area's centre: a box at x 10 with width 20 is hit at x 20.
      scratch.click(*probe, {a->box.x + a->box.w / 2, a->box.y + a->box.h / 2});
      std::string label;
      for (const KeyEvent& e : scratch.events()) {
        char b[32];
        if (e.value != 0)
          std::snprintf(b, sizeof b, "0x%X=%u", e.id, e.value);
        else
          std::snprintf(b, sizeof b, "0x%X", e.id);
        label += (label.empty() ? "" : " ") + std::string(b);
      }
      if (label.empty()) label = "no event";
      if ((a->mouse_flags & MOUSE_REPEAT) != 0) label += "+";
      labels.push_back(label);
    }
  }
  fs::remove_all(dir, ec);
  return labels;
}

}  // namespace host
