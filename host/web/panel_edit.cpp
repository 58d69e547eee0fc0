// Editing the live panel's layout from the page: gauges moved, scaled, added and removed
// in the running host (a moved gauge keeps its state), the host's warnings about where
// they sit, and the layout saved to its file changing only what was edited.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "host/core/layout_text.h"
#include "host/core/module_path.h"
#include "host/core/text_file.h"
#include "host/web/live_panel.h"

namespace fs = std::filesystem;

namespace web {
namespace {

const char* const not_editable =
    "this panel is not open for editing: start it with gaugehost serve --edit LAYOUT";

// A new, empty panel's size: a designer sets the real one first.
constexpr int new_panel_width = 1024, new_panel_height = 768;
// The most gauges one edit request may list; a longer list is refused before any gauge is read.
constexpr size_t max_gauges = 1000;

// Four draws of the system's random source, each printed as eight hex digits, so 32 characters and
// the terminator fill b. Used whole as an edit session's token and cut to 12 characters for a
// temporary file's name.
std::string random_token() {
  std::random_device rd;
  char b[33];
  std::snprintf(b, sizeof b, "%08x%08x%08x%08x", rd(), rd(), rd(), rd());
  return b;
}

// The file's bytes, or nothing if there is no file.
std::optional<std::string> file_bytes(const std::string& path) {
  std::error_code ec;
  // With an error code, a path whose existence cannot be checked gives false here and so counts as
  // no file.
  if (!fs::exists(path, ec)) return std::nullopt;
  return host::read_text_file(path, "the layout");
}

// Only a JSON integer from lo to hi, both included, passes: 12.0 is not an integer here, and with
// lo 1 and hi 16384 a width of 0 or 20000 gets a 400 naming `what` and the range.
int whole_in(const json& v, const char* what, int lo, int hi) {
  if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi)
    throw BadRequest(400, std::string(what) + " is a whole number from " + std::to_string(lo) +
                              " to " + std::to_string(hi));
  return static_cast<int>(v.get<long long>());
}

// Writes `text` to `path` whole or not at all: a new file in the same folder, flushed to
// the disk, then renamed over the old one. Keeps the old file's permissions.
void write_atomically(const std::string& path, const std::string& text) {
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The temporary file sits beside the target, hidden by its leading dot, so the rename stays on
  // one filesystem and replaces the old file in one step.
  const std::string temp =
      (dir / ("." + target.filename().string() + "." + random_token().substr(0, 12) + ".tmp"))
          .string();
  std::error_code ec;
  const auto old = fs::status(target, ec);
  // A new file gets 0644 and an existing one keeps its own permission bits; open() still applies
  // the process umask.
  const mode_t mode = ec || !fs::exists(old) ? 0644 : static_cast<mode_t>(old.permissions()) & 0777;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0)
    throw std::runtime_error("cannot write in " + dir.string() + ": " + std::strerror(errno));
  size_t done = 0;
  bool ok = true;
  // write may write less than asked, so the loop resumes at `done`; an interrupted call is
  // retried, and 0 or an error ends the loop as a failure.
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  const int why = errno;
  ok = ok && ::fsync(fd) == 0;
  // close runs even after a failure so the descriptor is not left open; ok stays false if any step
  // failed.
  ok = ::close(fd) == 0 && ok;
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = ok ? errno : why;
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(e));
  }
  // The rename itself, on the disk.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The file is already in place, so a folder that cannot be opened is not an error.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

// Reads the layout file into the edit state and makes it the panel's layout; without a file, it
// starts an empty layout of the default size, which the first save creates.
void LivePanel::load_for_editing() {
  // The exact bytes loaded: a save compares the file with them to notice another program's change,
  // and edits them so that only what changed is rewritten.
  edit_.text = file_bytes(o_.layout);
  if (edit_.text) {
    edit_.saved = host::parse_layout(*edit_.text, o_.layout);
  } else {
    // A new layout: its folder must be there, and writable when it is saved.
    const fs::path dir = fs::path(o_.layout).parent_path();
    std::error_code ec;
    // An empty parent (a bare file name) means the current folder and is not checked.
    if (!dir.empty() && !fs::is_directory(dir, ec))
      throw std::runtime_error("serve: " + dir.string() + " is not a folder, so " + o_.layout +
                               " cannot be made there");
    edit_.saved = host::Layout{};
    edit_.saved.path = o_.layout;
    edit_.saved.width = new_panel_width;
    edit_.saved.height = new_panel_height;
  }
  layout_ = edit_.saved;
  edit_.ids.clear();
  edit_.known.clear();
  edit_.origin.clear();
  // Each gauge's id is its index in the file; known holds its layout entry and origin its place in
  // the saved file. Three gauges get ids 0, 1, 2 and next_id becomes 3.
  for (size_t i = 0; i < layout_.gauges.size(); ++i) {
    edit_.ids.push_back(static_cast<int>(i));
    edit_.known[static_cast<int>(i)] = layout_.gauges[i];
    edit_.origin[static_cast<int>(i)] = static_cast<int>(i);
  }
  edit_.next_id = static_cast<int>(layout_.gauges.size());
  // Ids restart at 0 on every load, and the generation tells a page which load its ids belong to.
  ++edit_.generation;
}

// Called with the panel lock held. Refusals come in this order: not editable, no session, then a
// wrong or missing token (all 403), then a running scenario (409).
void LivePanel::check_token(const json& r) {
  if (!o_.editable) throw BadRequest(403, not_editable);
  if (edit_.token.empty())
    throw BadRequest(403, "no edit session is open: open one first (POST /api/edit/open)");
  if (!r.is_object() || !r.contains("token") || !r["token"].is_string() ||
      r["token"].get<std::string>() != edit_.token)
    throw BadRequest(403,
                     "this page did not open the edit session (another page did, or the "
                     "server restarted): open it again to edit here");
  if (scenario_) throw BadRequest(409, "a scenario is running: stop it to edit the panel");
}

json LivePanel::edit_open(const json& r) {
  if (!o_.editable) throw BadRequest(403, not_editable);
  if (!r.is_object()) throw BadRequest(400, "expected {} or {\"take\": true}");
  // Only the JSON value true takes over; the old page's token then fails check_token.
  const bool take = r.contains("take") && r["take"] == true;
  std::lock_guard<std::mutex> lk(m_);
  if (!edit_.token.empty() && !take)
    throw BadRequest(409,
                     "another page is editing this panel: take the session over to edit "
                     "here (its unsaved edits stay on the panel)");
  edit_.token = random_token();
  return {{"token", edit_.token}, {"generation", edit_.generation}};
}

// Facts are cached by module file in edit_.facts; the result is null when the probe throws.
const host::ModuleFacts* LivePanel::facts_of(const std::string& file) {
  auto it = edit_.facts.find(file);
  if (it != edit_.facts.end()) return &it->second;
  try {
    fs::create_directories(scratch() / "probes");
    return &edit_.facts.emplace(file, host::probe_module(file, (scratch() / "probes").string()))
                .first->second;
  } catch (const std::exception&) {
    return nullptr;  // a module that does not load is not on the panel either
  }
}

json LivePanel::warnings() {
  // Who publishes a name is asked of the whole module path, once.
  if (!edit_.probed_path) {
    edit_.probed_path = true;
    for (const std::string& n : host::modules_on_path(o_.module_path))
      if (auto file = host::find_module(n, o_.module_path)) facts_of(*file);
  }
  auto facts = [&](const host::Module& m) { return facts_of(m.path()); };
  auto publisher = [&](const std::string& name) {
    for (const auto& [file, f] : edit_.facts)
      for (const std::string& p : f.publishes)
        if (p == name) return f.name;
    return std::string();
  };
  json out = json::array();
  for (const host::PanelWarning& w :
       host::check_panel(*live_.host, layout_.width, layout_.height, facts, publisher))
    out.push_back({{"kind", w.kind}, {"text", w.text}, {"gauges", w.gauges}});
  return out;
}

// Applies a whole edit: the request lists every gauge in the order it is to stand in the host,
// kept gauges by id and new ones by module name. Everything is checked and every new module loaded
// before the host changes, so a refused request leaves the panel as it was.
json LivePanel::edit(const json& r) {
  std::lock_guard<std::mutex> lk(m_);
  check_token(r);
  // Read and check the whole request before anything changes.
  if (!r.contains("panel") || !r["panel"].is_object() || !r.contains("gauges") ||
      !r["gauges"].is_array())
    throw BadRequest(400,
                     "expected {\"token\", \"panel\": {\"size\", \"colour\"}, \"gauges\": [...]}");
  const json& p = r["panel"];
  // A copy of the current layout, so that fields the request does not carry, such as the path or
  // an absent colour, are kept.
  host::Layout next = layout_;
  if (!p.contains("size") || !p["size"].is_array() || p["size"].size() != 2)
    throw BadRequest(400, "\"size\" is [width, height]");
  next.width = whole_in(p["size"][0], "the panel's width", 1, 16384);
  next.height = whole_in(p["size"][1], "the panel's height", 1, 16384);
  if (p.contains("colour")) {
    const auto c = p["colour"].is_string() ? host::colour_from_text(p["colour"].get<std::string>())
                                           : std::nullopt;
    if (!c) throw BadRequest(400, "\"colour\" is a text \"#RRGGBB\"");
    next.colour = *c;
  }
  const json& list = r["gauges"];
  if (list.size() > max_gauges)
    throw BadRequest(400, "at most " + std::to_string(max_gauges) + " gauges");
  next.gauges.clear();
  std::vector<int> ids;
  std::set<int> seen;
  std::vector<std::string> files;  // each gauge's module file
  for (const json& g : list) {
    if (!g.is_object()) throw BadRequest(400, "a gauge is {\"id\", \"module\", \"at\", \"scale\"}");
    host::LayoutGauge lg;
    int id = -1;
    // A missing or null id means a new gauge. An id must be below next_id, still known, and listed
    // once; a kept gauge starts from its known entry and so keeps its module and name.
    if (g.contains("id") && !g["id"].is_null()) {
      id = whole_in(g["id"], "\"id\"", 0, edit_.next_id - 1);
      if (!edit_.known.count(id)) throw BadRequest(400, "no gauge has id " + std::to_string(id));
      if (!seen.insert(id).second)
        throw BadRequest(400, "the gauge with id " + std::to_string(id) + " is listed twice");
      lg = edit_.known[id];
    } else {
      // Only a module of the module path, by its name: a request names no file.
      if (!g.contains("module") || !g["module"].is_string())
        throw BadRequest(400, "a new gauge names its \"module\"");
      lg.module = g["module"].get<std::string>();
      if (host::is_module_path(lg.module) || !host::find_module(lg.module, o_.module_path))
        throw BadRequest(400, "no module named \"" + lg.module +
                                  "\" on the module path (GET /api/edit/palette lists them)");
    }
    if (!g.contains("at") || !g["at"].is_array() || g["at"].size() != 2)
      throw BadRequest(400, "\"at\" is [x, y]");
    lg.at = {whole_in(g["at"][0], "x", -16384, 16384), whole_in(g["at"][1], "y", -16384, 16384)};
    // Scale is 1 unless the request gives one, and this holds for a kept gauge too: a gauge at
    // scale 2 sent without "scale" returns to 1.
    lg.scale = 1;
    if (g.contains("scale")) {
      if (!g["scale"].is_number() || !(g["scale"].get<double>() >= host::min_gauge_scale &&
                                       g["scale"].get<double>() <= host::max_gauge_scale))
        throw BadRequest(400, "\"scale\" is a number from 0.25 to 8");
      lg.scale = g["scale"].get<double>();
    }
    ids.push_back(id);
    next.gauges.push_back(lg);
  }
  // Every module a gauge comes from, loaded before anything changes (loading runs no gauge
  // code): one that does not load leaves the panel as it was.
  host::Host& h = *live_.host;
  // edit_.ids lines up with the host's instances, so the i-th instance is the gauge whose id is
  // edit_.ids[i].
  std::map<int, host::Instance*> placed;
  for (size_t i = 0; i < edit_.ids.size() && i < h.instances().size(); ++i)
    placed[edit_.ids[i]] = h.instances()[i].get();
  std::vector<host::Module*> modules(next.gauges.size(), nullptr);
  for (size_t i = 0; i < next.gauges.size(); ++i) {
    // A gauge already in the host needs no load. A module named by a path, as a layout may name
    // one, is found from the layout's folder; a bare name is looked up on the module path.
    if (ids[i] >= 0 && placed.count(ids[i])) continue;
    const std::string& m = next.gauges[i].module;
    try {
      modules[i] =
          &h.load(host::is_module_path(m) ? (fs::path(layout_.path).parent_path() / m).string()
                                          : host::resolve_module(m, o_.module_path));
    } catch (const std::exception& e) {
      throw BadRequest(400, "cannot load " + m + ": " + e.what());
    }
  }

  // The host follows: kept gauges moved in place, new ones installed, the rest removed.
  for (auto& [id, instance] : placed)
    if (!seen.count(id)) h.remove(*instance);
  std::vector<host::Instance*> order;
  std::vector<host::Instance*> added;
  for (size_t i = 0; i < next.gauges.size(); ++i) {
    host::LayoutGauge& lg = next.gauges[i];
    auto it = ids[i] >= 0 ? placed.find(ids[i]) : placed.end();
    if (it != placed.end()) {
      // A kept gauge is moved and scaled in place, so its state stays.
      it->second->set_place(lg.at, lg.scale);
      order.push_back(it->second);
      continue;
    }
    // A name of the layout's that another gauge took meanwhile: the host names it.
    const std::string name = !lg.name.empty() && h.find(lg.name) == nullptr ? lg.name : "";
    host::Instance& g = h.place(*modules[i], lg.at, name, lg.scale);
    // A new gauge takes the next id and is recorded with origin -1, because it is not in the saved
    // file.
    if (ids[i] < 0) {
      ids[i] = edit_.next_id++;
      edit_.known[ids[i]] = lg;
      edit_.origin[ids[i]] = -1;
    }
    order.push_back(&g);
    added.push_back(&g);
  }
  // The host's order becomes the request's order; gauge_at treats later instances as lying on top.
  for (size_t i = 0; i < order.size(); ++i) h.move_to(*order[i], i);
  // Every added gauge is installed before any of them is initialised.
  for (host::Instance* g : added) g->install();
  for (host::Instance* g : added) g->initialise();
  // A gauge that publishes state arrived: those bound to that name bind again (killed and
  // installed, as a host may do; their module keeps its state).
  std::set<std::string> published;
  for (host::Instance* g : added)
    if (const host::ModuleFacts* f = facts_of(g->module().path()))
      published.insert(f->publishes.begin(), f->publishes.end());
  if (!published.empty())
    for (const auto& g : h.instances()) {
      // Only gauges that were already there and that bind one of the newly published names are
      // restarted.
      if (std::find(added.begin(), added.end(), g.get()) != added.end()) continue;
      const host::ModuleFacts* f = facts_of(g->module().path());
      if (f == nullptr) continue;
      bool binds = false;
      for (const std::string& n : f->binds) binds = binds || published.count(n) != 0;
      if (!binds) continue;
      g->kill();
      g->install();
      g->initialise();
    }
  h.update();
  h.draw();
  const bool backdrop =
      next.width != layout_.width || next.height != layout_.height || next.colour != layout_.colour;
  layout_ = std::move(next);
  // The ids now follow the host's new order; the page gets them back and learns the new gauges'
  // ids from them.
  edit_.ids = ids;
  if (backdrop) draw_backdrop();
  show(live_);
  publish();
  return {{"panel", panel_version_}, {"ids", ids}, {"warnings", warnings()}};
}

json LivePanel::edit_save(const json& r) {
  std::lock_guard<std::mutex> lk(m_);
  check_token(r);
  // Any key besides the token, such as a path to save elsewhere, is refused.
  if (r.size() != 1)
    throw BadRequest(400,
                     "a save is {\"token\"} alone: it writes " + o_.layout + " and nothing else");
  // Another program's change since the file was loaded is not overwritten.
  std::optional<std::string> now;
  try {
    now = file_bytes(o_.layout);
  } catch (const std::exception& e) {
    throw BadRequest(409, e.what());
  }
  // Compared with the bytes that were loaded: for a layout that had no file, nullopt on both sides
  // means it still has none.
  if (now != edit_.text)
    throw BadRequest(409, o_.layout + (now ? " changed on disk" : " was removed") +
                              " since it was loaded: reload it to see that version (the edits "
                              "here are then lost), or undo nothing and save elsewhere");
  std::vector<int> origin;
  // Each gauge's place in the saved file, or -1 for one added since the last load or save.
  for (int id : edit_.ids) origin.push_back(edit_.origin.count(id) ? edit_.origin[id] : -1);
  const std::string text = edit_.text
                               ? host::edited_layout_text(*edit_.text, edit_.saved, layout_, origin)
                               : host::new_layout_text(layout_);
  // A new layout has no text loaded, so it is always written; an existing file is left alone when
  // nothing changed.
  const bool changed = text != edit_.text;
  try {
    if (changed) write_atomically(o_.layout, text);
  } catch (const std::exception& e) {
    throw BadRequest(500, e.what());
  }
  // The file now holds this layout: each gauge's place in it is where it is now.
  edit_.text = text;
  edit_.saved = host::parse_layout(text, o_.layout);
  // Ids no longer on the panel get -1; then each current gauge gets its index in the written file
  // and its entry as parsed from that file.
  for (auto& [id, at] : edit_.origin) at = -1;
  for (size_t i = 0; i < edit_.ids.size(); ++i) {
    edit_.origin[edit_.ids[i]] = static_cast<int>(i);
    edit_.known[edit_.ids[i]] = edit_.saved.gauges[i];
  }
  return {{"saved", o_.layout}, {"bytes", text.size()}, {"changed", changed}};
}

// Discards the edits: reloads the file and builds a new host from it, so every gauge restarts from
// its first state. A file that does not parse gives 409, and other failures of the load pass
// through.
json LivePanel::edit_reload(const json& r) {
  std::lock_guard<std::mutex> lk(m_);
  check_token(r);
  try {
    load_for_editing();
  } catch (const host::LayoutError& e) {
    throw BadRequest(409, std::string("the file on disk is not a layout: ") + e.what());
  }
  draw_backdrop();
  build_live();
  publish();
  return {{"panel", panel_version_}, {"generation", edit_.generation}};
}

json LivePanel::palette() {
  if (!o_.editable) throw BadRequest(403, not_editable);
  std::lock_guard<std::mutex> lk(m_);
  json list = json::array();
  for (const std::string& n : host::modules_on_path(o_.module_path)) {
    const auto file = host::find_module(n, o_.module_path);
    const host::ModuleFacts* f = file ? facts_of(*file) : nullptr;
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

std::optional<std::string> LivePanel::palette_png(const std::string& module) {
  // Only a module name is drawn, never a path, and nothing is drawn when the panel is not
  // editable.
  if (!o_.editable || host::is_module_path(module)) return std::nullopt;
  const auto file = host::find_module(module, o_.module_path);
  if (!file) return std::nullopt;
  std::lock_guard<std::mutex> lk(m_);
  // A drawn picture is kept by module name; a failed draw is not kept and is tried again on the
  // next request.
  if (auto it = edit_.pictures.find(module); it != edit_.pictures.end()) return it->second;
  std::string png;
  try {
    // Drawn in a host of its own from a copy, so that no panel's state is touched.
    fs::create_directories(scratch() / "palette");
    host::Host h;
    h.load_copies_in((scratch() / "palette").string());
    host::Instance& g = h.place(h.load(*file));
    h.install_all();
    h.update();
    h.draw();
    png = render::png_bytes(renderer_.draw(g).surface());
    for (const auto& m : h.modules()) renderer_.forget(*m);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return edit_.pictures[module] = png;
}

}  // namespace web
