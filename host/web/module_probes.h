// What the edit session knows of the modules of the module path: each module's facts
// (name, size, what it publishes and binds), found by running it in a host of its own, and
// its picture for the palette. Each module is probed once.
//
// Threads: only with the panel lock held. A probe runs gauge code, and only one host's
// gauges may run at a time.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/core/panel_checks.h"
#include "host/render/renderer.h"
#include "host/web/requests.h"

namespace web {

class ModuleProbes {
 public:
  // `scratch`: a folder of this run's own for the modules' copies.
  ModuleProbes(std::vector<std::string> module_path, std::string scratch);

  // The facts of the module at `file`, or null if it does not load.
  const host::ModuleFacts* facts(const std::string& file);
  // The module of the module path that publishes a named variable, or "" (the whole path
  // is probed the first time).
  std::string publisher(const std::string& name);
  // Every module of the module path that loads: name, size, picture, what it publishes
  // and binds.
  json palette();
  // Probes one more module that facts(), publisher() or palette() will want (those of
  // `files` first, then the module path's), if one is left: a few milliseconds, where all
  // at once would hold the panel's lock for tens. Returns whether there was one.
  bool probe_one(const std::vector<std::string>& files);
  // A module of the module path drawn in its first state, as a PNG.
  std::optional<std::string> picture(const std::string& module);

 private:
  const std::vector<std::string> module_path_;
  const std::string scratch_;
  render::Renderer renderer_;
  std::map<std::string, host::ModuleFacts> facts_;  // by module file
  std::set<std::string> unloadable_;                // module files whose probe failed
  std::map<std::string, std::string> pictures_;     // PNGs by module name
  bool probed_path_ = false;
};

}  // namespace web
