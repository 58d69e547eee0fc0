/*
 * Keeps what the edit session learns of modules, probing each module file at most once. facts() is
 * where every probe happens: it stores a result in facts_ or a failure in unloadable_, and neither
 * is tried again. probe_one() spreads that work over calls, one unknown file per call, while
 * publisher() probes the whole module path at once; each sets probed_path_ when the path is done.
 * picture() draws a module in a throwaway host and keeps the PNG by module name.
 */
#include "host/web/module_probes.h"

#include <filesystem>

#include "host/core/module_path.h"
#include "host/core/paths.h"

namespace fs = std::filesystem;

namespace web {

ModuleProbes::ModuleProbes(std::vector<std::string> module_path, std::string scratch)
    : module_path_(std::move(module_path)), scratch_(std::move(scratch)) {}

const host::ModuleFacts* ModuleProbes::facts(const std::string& file) {
  auto it = facts_.find(file);
  if (it != facts_.end()) return &it->second;
  // A failed probe is remembered, so a module that does not load is not loaded again on each call.
  if (unloadable_.contains(file)) return nullptr;
  try {
    const fs::path probes = host::file_path(scratch_) / "probes";
    fs::create_directories(probes);
    return &facts_.emplace(file, host::probe_module(file, host::utf8(probes))).first->second;
  } catch (const std::exception&) {
    unloadable_.insert(file);
    return nullptr;  // a module that does not load is not on the panel either
  }
}

bool ModuleProbes::probe_one(const std::vector<std::string>& files) {
  const auto known = [&](const std::string& f) {
    return facts_.contains(f) || unloadable_.contains(f);
  };
  // The comma returns true after facts() has probed the file; the caller's files come before the
  // module path.
  for (const std::string& f : files)
    if (!known(f)) return facts(f), true;
  // Once the path is done, only new entries in `files` can leave work.
  if (probed_path_) return false;
  for (const std::string& n : host::modules_on_path(module_path_))
    if (auto file = host::find_module(n, module_path_); file && !known(*file))
      return facts(*file), true;
  probed_path_ = true;
  return false;
}

std::string ModuleProbes::publisher(const std::string& name) {
  if (!probed_path_) {
    probed_path_ = true;
    for (const std::string& n : host::modules_on_path(module_path_))
      if (auto file = host::find_module(n, module_path_)) facts(*file);
  }
  // The first module in file-path order that publishes the name wins.
  for (const auto& [file, f] : facts_)
    for (const std::string& p : f.publishes)
      if (p == name) return f.name;
  return "";
}

json ModuleProbes::palette() {
  json list = json::array();
  for (const std::string& n : host::modules_on_path(module_path_)) {
    const auto file = host::find_module(n, module_path_);
    const host::ModuleFacts* f = file ? facts(*file) : nullptr;
    if (f == nullptr) continue;
    list.push_back({{"module", n},
                    {"name", f->name},
                    {"size", {f->size.w, f->size.h}},
                    {"picture", "/api/edit/palette/" + n + ".png"},
                    {"publishes", f->publishes},
                    {"binds", f->binds}});
  }
  return list;
}

std::optional<std::string> ModuleProbes::picture(const std::string& module) {
  if (host::is_module_path(module)) return std::nullopt;
  const auto file = host::find_module(module, module_path_);
  if (!file) return std::nullopt;
  // Only a drawn picture is stored: one whose draw throws is drawn again on the next request.
  if (auto it = pictures_.find(module); it != pictures_.end()) return it->second;
  std::string png;
  try {
    // Drawn in a host of its own from a copy, so that no panel's state is touched.
    const fs::path copies = host::file_path(scratch_) / "palette";
    fs::create_directories(copies);
    host::Host h;
    h.load_copies_in(host::utf8(copies));
    host::Instance& g = h.place(h.load(*file));
    h.install_all();
    h.update();
    h.draw();
    png = render::png_bytes(renderer_.draw(g).surface());
    // The renderer outlives h, so what it holds for h's modules is dropped before h goes.
    for (const auto& m : h.modules()) renderer_.forget(*m);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return pictures_[module] = png;
}

}  // namespace web
