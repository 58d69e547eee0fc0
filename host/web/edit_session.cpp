#include "host/web/edit_session.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "host/core/layout_text.h"
#include "host/core/module_path.h"
#include "host/core/paths.h"
#include "host/core/text_file.h"

namespace fs = std::filesystem;

namespace web {

struct EditSession::Placed {
  host::Layout next;                      // the layout asked for
  std::vector<int> ids;                   // per gauge of `next`: its id, -1 for a new one
  std::map<int, host::Instance*> placed;  // the gauges on the panel now, by id
  std::vector<host::Module*> modules;     // per gauge of `next`: a new gauge's module, loaded
};

EditSession::EditSession(LayoutFile file, PanelRunner& panel, std::vector<std::string> module_path,
                         std::string scratch)
    : panel_(panel),
      module_path_(module_path),
      path_(file.layout.path),
      probes_(std::move(module_path), std::move(scratch)) {
  adopt(std::move(file));
}

void EditSession::adopt(LayoutFile file) {
  text_ = std::move(file.text);
  saved_ = std::move(file.layout);
  ids_.clear();
  known_.clear();
  origin_.clear();
  for (size_t i = 0; i < saved_.gauges.size(); ++i) {
    const int id = static_cast<int>(i);
    ids_.push_back(id);
    known_[id] = saved_.gauges[i];
    origin_[id] = id;
  }
  next_id_ = static_cast<int>(saved_.gauges.size());
  ++generation_;
}

namespace {

// Whether a token given is the session's, in a time that does not tell how much of it
// was right (only its length, which is no secret).
bool same_token(const std::string& given, const std::string& token) {
  if (given.size() != token.size()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < token.size(); ++i)
    differ |= static_cast<unsigned char>(given[i] ^ token[i]);
  return differ == 0;
}

}  // namespace

void EditSession::authorise(const json& r) {
  if (token_.empty())
    throw BadRequest(403, "no edit session is open: open one first (POST /api/edit/open)");
  if (!same_token(read_token(r), token_))
    throw BadRequest(403,
                     "this page did not open the edit session (another page did, or the "
                     "server restarted): open it again to edit here");
  if (panel_.scenario_shown())
    throw BadRequest(409, "a scenario is running: stop it to edit the panel");
}

json EditSession::open(bool take) {
  auto lk = panel_.lock();
  if (!token_.empty() && !take)
    throw BadRequest(409,
                     "another page is editing this panel: take the session over to edit "
                     "here (its unsaved edits stay on the panel)");
  token_ = host::random_hex(32);
  return {{"token", token_}, {"generation", generation_}};
}

json EditSession::warnings() {
  auto facts = [&](const host::Module& m) { return probes_.facts(m.path()); };
  auto publisher = [&](const std::string& name) { return probes_.publisher(name); };
  const host::Layout& l = panel_.layout();
  json out = json::array();
  for (const host::PanelWarning& w :
       host::check_panel(panel_.live_host(), l.width, l.height, facts, publisher))
    out.push_back({{"kind", w.kind}, {"text", w.text}, {"gauges", w.gauges}});
  return out;
}

void EditSession::describe(json& panel) {
  const bool live = !panel_.scenario_shown();
  // The session's id of each gauge of the live panel (not of a scenario's).
  json& gauges = panel["gauges"];
  for (size_t i = 0; live && i < gauges.size() && i < ids_.size(); ++i) gauges[i]["id"] = ids_[i];
  panel["edit"] = {{"file", host::utf8(host::file_path(path_).filename())},
                   {"generation", generation_},
                   {"warnings", live ? warnings() : json::array()}};
}

// The request against the session and the module path: which gauges stay, and each new
// gauge's module loaded (loading runs no gauge code), before anything changes. A module
// that does not load leaves the panel as it was.
EditSession::Placed EditSession::check(const EditRequest& r) {
  Placed p;
  p.next = panel_.layout();
  p.next.width = r.width;
  p.next.height = r.height;
  if (r.colour) p.next.colour = *r.colour;
  p.next.gauges.clear();
  for (const GaugeEdit& g : r.gauges) {
    host::LayoutGauge lg;
    if (g.id) {
      if (!known_.count(*g.id)) throw BadRequest(400, "no gauge has id " + std::to_string(*g.id));
      lg = known_[*g.id];
    } else {
      // Only a module of the module path, by its name: a request names no file.
      lg.module = g.module;
      if (host::is_module_path(lg.module) || !host::find_module(lg.module, module_path_))
        throw BadRequest(400, "no module named \"" + lg.module +
                                  "\" on the module path (GET /api/edit/palette lists them)");
    }
    lg.at = g.at;
    lg.scale = g.scale;
    p.ids.push_back(g.id.value_or(-1));
    p.next.gauges.push_back(lg);
  }
  host::Host& h = panel_.live_host();
  for (size_t i = 0; i < ids_.size() && i < h.instances().size(); ++i)
    p.placed[ids_[i]] = h.instances()[i].get();
  p.modules.assign(p.next.gauges.size(), nullptr);
  for (size_t i = 0; i < p.next.gauges.size(); ++i) {
    if (p.ids[i] >= 0 && p.placed.count(p.ids[i])) continue;
    const std::string& m = p.next.gauges[i].module;
    try {
      p.modules[i] = &h.load(
          host::is_module_path(m)
              ? host::utf8(host::file_path(panel_.layout().path).parent_path() / host::file_path(m))
              : host::resolve_module(m, module_path_));
    } catch (const std::exception& e) {
      throw BadRequest(400, "cannot load " + m + ": " + e.what());
    }
  }
  return p;
}

// The host follows the checked request: kept gauges moved in place, new ones installed, the
// rest removed. Returns the gauges added.
std::vector<host::Instance*> EditSession::apply(Placed& p) {
  host::Host& h = panel_.live_host();
  const std::set<int> listed(p.ids.begin(), p.ids.end());
  for (auto& [id, instance] : p.placed)
    if (!listed.count(id)) h.remove(*instance);
  std::vector<host::Instance*> order;
  std::vector<host::Instance*> added;
  for (size_t i = 0; i < p.next.gauges.size(); ++i) {
    host::LayoutGauge& lg = p.next.gauges[i];
    auto it = p.ids[i] >= 0 ? p.placed.find(p.ids[i]) : p.placed.end();
    if (it != p.placed.end()) {
      it->second->set_place(lg.at, lg.scale);
      order.push_back(it->second);
      continue;
    }
    // A name of the layout's that another gauge took meanwhile: the host names it.
    const std::string name = !lg.name.empty() && h.find(lg.name) == nullptr ? lg.name : "";
    host::Instance& g = h.place(*p.modules[i], lg.at, name, lg.scale);
    if (p.ids[i] < 0) {
      p.ids[i] = next_id_++;
      known_[p.ids[i]] = lg;
      origin_[p.ids[i]] = -1;
    }
    order.push_back(&g);
    added.push_back(&g);
  }
  for (size_t i = 0; i < order.size(); ++i) h.move_to(*order[i], i);
  for (host::Instance* g : added) g->install();
  for (host::Instance* g : added) g->initialise();
  return added;
}

// A gauge that publishes state arrived: those bound to that name bind again (killed and
// installed, as a host may do; their module keeps its state).
void EditSession::rebind(const std::vector<host::Instance*>& added) {
  std::set<std::string> published;
  for (host::Instance* g : added)
    if (const host::ModuleFacts* f = probes_.facts(g->module().path()))
      published.insert(f->publishes.begin(), f->publishes.end());
  if (published.empty()) return;
  for (const auto& g : panel_.live_host().instances()) {
    if (std::find(added.begin(), added.end(), g.get()) != added.end()) continue;
    const host::ModuleFacts* f = probes_.facts(g->module().path());
    if (f == nullptr) continue;
    bool binds = false;
    for (const std::string& n : f->binds) binds = binds || published.count(n) != 0;
    if (!binds) continue;
    g->kill();
    g->install();
    g->initialise();
  }
}

json EditSession::edit(const json& r) {
  auto lk = panel_.lock();
  authorise(r);
  // The whole request read and checked before anything changes.
  Placed p = check(read_edit(r, next_id_ - 1));
  rebind(apply(p));
  host::Host& h = panel_.live_host();
  h.update();
  h.draw();
  panel_.set_layout(std::move(p.next));
  ids_ = std::move(p.ids);
  panel_.show_live();
  panel_.publish();
  return {{"panel", panel_.panel_version()}, {"ids", ids_}, {"warnings", warnings()}};
}

json EditSession::save(const json& r) {
  auto lk = panel_.lock();
  authorise(r);
  read_save(r, path_);
  // Another program's change since the file was loaded is not overwritten.
  std::optional<std::string> now;
  try {
    now = file_bytes(path_);
  } catch (const std::exception& e) {
    throw BadRequest(409, e.what());
  }
  if (now != text_)
    throw BadRequest(409, path_ + (now ? " changed on disk" : " was removed") +
                              " since it was loaded: reload it to see that version (the edits "
                              "here are then lost), or undo nothing and save elsewhere");
  std::vector<int> origin;
  for (int id : ids_) origin.push_back(origin_.count(id) ? origin_[id] : -1);
  const host::Layout& layout = panel_.layout();
  const std::string text = text_ ? host::edited_layout_text(*text_, saved_, layout, origin)
                                 : host::new_layout_text(layout);
  const bool changed = text != text_;
  // Read back as the next start will read it, before it replaces anything: a text the
  // loader refuses is never written.
  host::Layout saved;
  try {
    saved = host::parse_layout(text, path_);
  } catch (const std::exception& e) {
    throw BadRequest(500, std::string("not saved, as the file would not load again: ") + e.what());
  }
  try {
    if (changed) write_atomically(path_, text);
  } catch (const std::exception& e) {
    throw BadRequest(500, e.what());
  }
  // The file now holds this layout: each gauge's place in it is where it is now.
  text_ = text;
  saved_ = std::move(saved);
  for (auto& [id, at] : origin_) at = -1;
  for (size_t i = 0; i < ids_.size(); ++i) {
    origin_[ids_[i]] = static_cast<int>(i);
    known_[ids_[i]] = saved_.gauges[i];
  }
  return {{"saved", path_}, {"bytes", text.size()}, {"changed", changed}};
}

json EditSession::reload(const json& r) {
  auto lk = panel_.lock();
  authorise(r);
  // Read whole before the session takes it: a file that is not a layout changes nothing.
  LayoutFile file;
  try {
    file = read_layout_file(path_);
  } catch (const host::LayoutError& e) {
    throw BadRequest(409, std::string("the file on disk is not a layout: ") + e.what());
  }
  adopt(std::move(file));
  panel_.rebuild(saved_);
  panel_.publish();
  return {{"panel", panel_.panel_version()}, {"generation", generation_}};
}

bool EditSession::probe_one() {
  std::vector<std::string> files;
  for (const auto& m : panel_.live_host().modules()) files.push_back(m->path());
  return probes_.probe_one(files);
}

json EditSession::palette() {
  // One module a hold of the lock, then the list.
  for (bool more = true; more;) {
    auto lk = panel_.lock();
    more = probe_one();
  }
  auto lk = panel_.lock();
  return probes_.palette();
}

std::optional<std::string> EditSession::palette_png(const std::string& module) {
  auto lk = panel_.lock();
  return probes_.picture(module);
}

}  // namespace web
