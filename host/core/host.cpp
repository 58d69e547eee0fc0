/*
 * Runs gauge modules inside the process. Host loads modules and gives each one a table of host
 * operations. It places instances of them and drives install, update, draw, mouse presses and
 * time. The operations a module calls arrive through plain functions that forward to the host in
 * g_current, so hosts form a chain through previous_ and the newest one is the host that modules
 * reach. An Instance draws by walking its module's element tree into ElementStates and noting
 * which variable ids it read, so draw_reading can skip instances that no change touches. Published
 * names and the module variables bound to them are kept in step by register, bind and withdraw.
 */
#include "host/core/host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "framework/drawing_rules.h"
#include "host/core/paths.h"

namespace host {
namespace {

// The host that module calls reach. The Host constructor sets it, and the destructor or
// make_current changes it.
Host* g_current = nullptr;

// Names come from module memory: read at most this much of them.
constexpr size_t max_name = 256;

// A null name gives an empty string; a name without a terminator is cut at max_name bytes.
std::string name_of(const char* name) {
  return name == nullptr ? std::string() : std::string(name, strnlen(name, max_name));
}

// With no current host, each operation does nothing, and those that return a value return 0.
int32_t HOSTCALL op_trigger_key_event(uint32_t id, uint32_t value) {
  return g_current != nullptr ? g_current->trigger_key_event(id, value) : 0;
}
int32_t HOSTCALL op_register_var_by_name(void* storage, int32_t type, const char* name) {
  return g_current != nullptr ? g_current->register_var_by_name(storage, type, name) : 0;
}
int32_t HOSTCALL op_initialize_var_by_name(MODULE_VAR* var, const char* name) {
  return g_current != nullptr ? g_current->initialize_var_by_name(var, name) : 0;
}
void HOSTCALL op_lookup_var(MODULE_VAR* var) {
  if (g_current != nullptr) g_current->lookup_var(var);
}
int32_t HOSTCALL op_unregister_var_by_name(const char* name) {
  return g_current != nullptr ? g_current->unregister_var_by_name(name) : 0;
}

// The box is half-open: a box at x 10 with width 5 holds x 10 to 14, and x 15 lies outside.
bool inside(const PIXBOX& b, PIXPOINT p) {
  return p.x >= b.x && p.y >= b.y && p.x - b.x < b.w && p.y - b.y < b.h;
}

constexpr int max_elements = Module::max_elements;

}  // namespace

// ---- instance ------------------------------------------------------------------------

Instance::Instance(Host& host, Module& module, std::string name, PIXPOINT position, double scale)
    : host_(&host), module_(&module), name_(std::move(name)), position_(position), scale_(scale) {
  if (!(scale > 0 && scale <= 64)) throw std::invalid_argument("a gauge's scale is above 0");
}

Size Instance::size() const {
  // The gauge's unscaled size is the size of the root element's bitmap.
  const Bitmap& b = module_->bitmap(module_->root()->bitmap);
  return {b.w, b.h};
}

void Instance::set_place(PIXPOINT position, double scale) {
  if (!(scale > 0 && scale <= 64)) throw std::invalid_argument("a gauge's scale is above 0");
  position_ = position;
  scale_ = scale;
}

Size Instance::shown_size() const {
  const Size s = size();
  if (scale_ == 1) return s;
  // Rounds up, so a partial pixel still gets a whole one: width 101 at scale 1.5 gives 151.5,
  // shown as 152.
  return {static_cast<int>(std::ceil(s.w * scale_)), static_cast<int>(std::ceil(s.h * scale_))};
}

std::optional<PIXPOINT> Instance::local_point(int panel_x, int panel_y) const {
  const Size s = size();
  // The gauge pixel whose enlarged square holds the panel pixel's centre.
  const double x = std::floor((panel_x - position_.x + 0.5) / scale_);
  // Worked example: at position x 10 with scale 2, panel x 15 gives floor(5.5 / 2) = 2. Points
  // outside the gauge's unscaled size give nullopt.
  const double y = std::floor((panel_y - position_.y + 0.5) / scale_);
  if (x < 0 || y < 0 || x >= s.w || y >= s.h) return std::nullopt;
  return PIXPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

void Instance::service(int32_t code, uint32_t extra) {
  GAUGEHDR* h = module_->header();
  // The observer hears of each service before the routine runs. killed_ follows the pre-kill and
  // pre-install codes only after the routine returns.
  if (Observer* o = host_->observer()) o->service(*this, code, extra);
  host_->call(*this, "service routine", [&] { h->service(h, code, extra); });
  if (code == PANEL_SERVICE_PRE_KILL) killed_ = true;
  if (code == PANEL_SERVICE_PRE_INSTALL) killed_ = false;
}

void Instance::draw() {
  // What this draw reads (here and through lookup_var in its routines) is noted, so that
  // a change to other variables need not draw it again.
  reads_.clear();
  // Restores the host's drawing_ on every exit, including an exception from a routine, so nested
  // draws and lookup_var credit reads to the right instance.
  struct Drawing {
    Host* h;
    Instance* was;
    ~Drawing() { h->drawing_ = was; }
  } drawing{host_, host_->drawing_};
  host_->drawing_ = this;
  service(PANEL_SERVICE_PRE_DRAW);
  elements_.clear();
  // A nonzero draw number marks the instance as drawn; until then reads_any reports true.
  last_draw_ = ++host_->draws_;
  evaluate(module_->root(), 0);
  // Sorted and free of duplicates, as the merge in reads_any requires.
  std::sort(reads_.begin(), reads_.end());
  reads_.erase(std::unique(reads_.begin(), reads_.end()), reads_.end());
}

void Instance::read(MODULE_VAR& var) {
  host_->variables().read_into(var);
  reads_.push_back(var.id);
}

// Walks both sorted lists together like a merge. Against reads {3, 7}, the ids {5, 7} step past 3
// and 5 and meet on 7.
bool Instance::reads_any(const std::vector<uint32_t>& sorted_ids) const {
  if (last_draw_ == 0) return true;
  auto a = reads_.begin();
  auto b = sorted_ids.begin();
  while (a != reads_.end() && b != sorted_ids.end()) {
    if (*a == *b) return true;
    if (*a < *b)
      ++a;
    else
      ++b;
  }
  return false;
}

void Instance::evaluate(ELEMENT_HEADER* e, int depth) {
  // Caps both the number of elements and the depth at Module::max_elements, so a cyclic or runaway
  // tree ends in a ModuleError.
  if (static_cast<int>(elements_.size()) >= max_elements || depth >= max_elements)
    throw ModuleError(module_->name() + ": element tree deeper or larger than " +
                      std::to_string(max_elements));
  ElementState s;
  s.element = e;
  s.kind = e->kind;
  if (e->kind == ELEMENT_KIND_ICON) {
    auto* icon = reinterpret_cast<ELEMENT_ICON*>(e);
    read(icon->source);
    // source holds the raw variable value; value comes from the routine only when one is set, and
    // frame is derived from value.
    s.source = icon->source.value.d;
    if (icon->value_routine != nullptr)
      s.value = host_->call(*this, "icon value routine", [&] { return icon->value_routine(icon); });
    s.frame = vk4::rules::icon_frame(s.value, icon->frame_count);
  } else if (e->kind == ELEMENT_KIND_NEEDLE) {
    evaluate_needle(reinterpret_cast<ELEMENT_NEEDLE*>(e), s);
  } else if (e->kind == ELEMENT_KIND_STRING) {
    evaluate_string(reinterpret_cast<ELEMENT_STRING*>(e), s);
  } else if (e->kind == ELEMENT_KIND_SLIDER) {
    evaluate_slider(reinterpret_cast<ELEMENT_SLIDER*>(e), s);
  }
  // The observer receives the element's index in draw order, which is its position in elements_
  // before it is appended.
  if (Observer* o = host_->observer()) o->value(*this, elements_.size(), s);
  elements_.push_back(std::move(s));
  if (e->next == nullptr) return;
  // The next list ends at a null entry; reaching max_elements entries without one is a module
  // error.
  for (int i = 0; e->next[i] != nullptr; ++i) {
    if (i >= max_elements) throw ModuleError(module_->name() + ": next list without its end");
    evaluate(e->next[i], depth + 1);
  }
}

void Instance::evaluate_needle(ELEMENT_NEEDLE* n, ElementState& s) {
  // A needle needs 1 to 16 calibration rows lying in module memory.
  if (n->row_count < 1 || n->row_count > 16 || n->calibration == nullptr ||
      !module_->contains(n->calibration))
    throw ModuleError(module_->name() + ": needle without a calibration table");
  // The host fills each row's degrees: the row's direction seen from the pivot.
  vk4::rules::NeedleStop stops[16];
  for (int i = 0; i < n->row_count; ++i) {
    NONLINEARITY& r = n->calibration[i];
    // Writes into the module's own table: on every draw, each row's degrees are recomputed as the
    // direction from the element's position to the row's point.
    r.degrees = vk4::rules::direction(n->header.position.x, n->header.position.y, r.x, r.y);
    stops[i] = {r.degrees, r.value};
  }
  read(n->source);
  s.source = n->source.value.d;
  if (n->value_routine != nullptr)
    s.value = host_->call(*this, "needle value routine", [&] { return n->value_routine(n); });
  s.degrees = vk4::rules::needle_direction({stops, static_cast<size_t>(n->row_count)}, s.value);
}

void Instance::evaluate_string(ELEMENT_STRING* e, ElementState& s) {
  // The buffer is followed by guard bytes: a routine that writes past its buffer is a
  // fault of the module, reported, never a silent overwrite of the host's memory.
  constexpr size_t guard = 16;
  constexpr char fill = static_cast<char>(0xA5);
  // One buffer per string element, held by the instance and keyed by the element; e->text is
  // pointed into it before the routine runs.
  std::vector<char>& buf = text_buffers_[&e->header];
  // TEXT_BUFFER_SIZE bytes of text, then 16 guard bytes, all filled with the pattern; the text
  // starts out empty.
  buf.assign(TEXT_BUFFER_SIZE + guard, fill);
  buf[0] = '\0';
  for (MODULE_VAR& v : e->sources) read(v);
  s.source = e->sources[0].value.d;
  e->text = buf.data();
  if (e->value_routine != nullptr)
    s.value = host_->call(*this, "string value routine", [&] { return e->value_routine(e); });
  // Any guard byte that no longer holds the fill means the routine wrote past its buffer.
  for (size_t i = TEXT_BUFFER_SIZE; i < buf.size(); ++i)
    if (buf[i] != fill)
      throw GaugeFault(module_->name() + ": a string routine wrote past its " +
                       std::to_string(TEXT_BUFFER_SIZE) + "-byte text buffer");
  const size_t len = strnlen(buf.data(), TEXT_BUFFER_SIZE);
  // A text with no zero byte within TEXT_BUFFER_SIZE is also a fault; the kept text stops at the
  // first zero.
  if (len == TEXT_BUFFER_SIZE)
    throw GaugeFault(module_->name() + ": a string routine left its text without a terminator");
  s.text.assign(buf.data(), len);
}

void Instance::evaluate_slider(ELEMENT_SLIDER* e, ElementState& s) {
  read(e->source_x);
  read(e->source_y);
  s.source = e->source_x.value.d;
  if (e->value_routine_x != nullptr)
    s.value = host_->call(*this, "slider value routine", [&] { return e->value_routine_x(e); });
  if (e->value_routine_y != nullptr)
    s.value_y = host_->call(*this, "slider value routine", [&] { return e->value_routine_y(e); });
  // Both offsets come from the values, so the y offset changes only through a y routine.
  s.offset_x = vk4::rules::slider_offset(s.value, e->scale_x);
  s.offset_y = vk4::rules::slider_offset(s.value_y, e->scale_y);
}

// Only child records are clickable areas, kept in table order; parents and list markers are
// skipped.
std::vector<const MOUSERECT*> Instance::areas() const {
  std::vector<const MOUSERECT*> out;
  for (const MOUSERECT* r : module_->mouse_records())
    if (r->kind == MOUSE_CHILD) out.push_back(r);
  return out;
}

const MOUSERECT* Instance::area_at(PIXPOINT p) const {
  // When areas overlap, the first one in table order that holds the point wins.
  for (const MOUSERECT* a : areas())
    if (inside(a->box, p)) return a;
  return nullptr;
}

// ---- host ----------------------------------------------------------------------------

Host::Host() : previous_(g_current) {
  // Fills this host's operations table and makes this host current, remembering the one it
  // replaces in previous_.
  panels_.trigger_key_event = op_trigger_key_event;
  panels_.register_var_by_name = op_register_var_by_name;
  panels_.initialize_var_by_name = op_initialize_var_by_name;
  panels_.lookup_var = op_lookup_var;
  panels_.unregister_var_by_name = op_unregister_var_by_name;
  g_current = this;
}

Host::~Host() {
  // A panel replaced by a new host: the new one is made before the old one goes.
  Host* const was = g_current;
  // The hold is dropped first. Instances are then removed from the last one, each killed while its
  // module is still loaded, and only then are modules unloaded.
  held_.reset();
  while (!instances_.empty()) remove(*instances_.back());
  while (!modules_.empty()) unload(*modules_.back());
  // Out of the chain of hosts, wherever it is in it.
  if (g_current == this || was == this) {
    g_current = previous_;
    return;
  }
  g_current = was;
  for (Host* h = was; h != nullptr; h = h->previous_)
    if (h->previous_ == this) {
      h->previous_ = previous_;
      break;
    }
}

Host* Host::current() { return g_current; }

// Returns the host that was current, so the caller can restore it.
Host* Host::make_current(Host* h) { return std::exchange(g_current, h); }

const Host::Named* Host::named(std::string_view name) const {
  auto it = named_.find(name);
  return it == named_.end() ? nullptr : &it->second;
}

// True when any published storage lies in this module's memory.
bool Host::publishes(const Module& m) const {
  for (const auto& [name, n] : named_)
    if (m.contains(n.storage)) return true;
  return false;
}

Module& Host::load(const std::string& path) {
  // Loading a path again returns the module already loaded, whether it was found by its own path
  // or through its copy.
  for (auto& m : modules_)
    if (m->path() == path) return *m;
  if (auto it = copies_.find(path); it != copies_.end()) return *it->second;
  std::string file = path;
  if (!copy_folder_.empty()) {
    // Under the same file name, so that the module keeps its name, in a folder of its own.
    const std::filesystem::path dir = file_path(copy_folder_) / std::to_string(copies_made_++);
    std::filesystem::create_directories(dir);
    file = utf8(dir / file_path(path).filename());
    std::filesystem::copy_file(file_path(path), file_path(file),
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::unique_ptr<Module> m = Module::load(file);
  if (!copy_folder_.empty()) copies_[path] = m.get();
  // Every module's import points at panels_; the functions in it forward to whichever host is
  // current.
  m->import_table()->panels.pointer = &panels_;
  modules_.push_back(std::move(m));
  return *modules_.back();
}

void Host::unload(Module& module) {
  // Goes backwards because remove erases from instances_.
  for (size_t i = instances_.size(); i-- > 0;)
    if (&instances_[i]->module() == &module) remove(*instances_[i]);
  // Names published from the module's memory are withdrawn, and bindings of its variables dropped,
  // before the module is freed.
  drop_module_storage(module);
  for (auto c = copies_.begin(); c != copies_.end();)
    c = c->second == &module ? copies_.erase(c) : std::next(c);
  auto it =
      std::find_if(modules_.begin(), modules_.end(), [&](auto& m) { return m.get() == &module; });
  if (it != modules_.end()) modules_.erase(it);
}

void Host::drop_module_storage(const Module& m) {
  for (auto it = named_.begin(); it != named_.end();) {
    if (m.contains(it->second.storage)) {
      // The name is copied and the iterator advanced before withdraw_named erases this entry.
      const std::string name = it->first;
      ++it;
      withdraw_named(name.c_str());
    } else {
      ++it;
    }
  }
  std::erase_if(bindings_, [&](const Binding& b) { return m.contains(b.var); });
}

Instance& Host::place(Module& module, PIXPOINT at, std::string name, double scale) {
  if (name.empty()) {
    const std::string base = module.name();
    name = base;
    if (find(name) != nullptr) {
      // An unnamed instance takes the module name, then name#2, #3 and so on, skipping names
      // already in use.
      int& n = next_number_.try_emplace(base, 2).first->second;
      do name = base + "#" + std::to_string(n++);
      while (find(name) != nullptr);
    }
  } else if (find(name) != nullptr) {
    throw std::invalid_argument("a gauge named " + name + " is already placed");
  }
  instances_.push_back(std::make_unique<Instance>(*this, module, name, at, scale));
  by_name_.emplace(std::move(name), instances_.back().get());
  return *instances_.back();
}

void Host::remove(Instance& instance) {
  if (held_ && held_->instance == &instance) held_.reset();
  if (!instance.killed()) instance.kill();
  by_name_.erase(instance.name());
  const std::string& base = instance.module().name();
  if (auto it = next_number_.find(base);
      it != next_number_.end() && instance.name().size() > base.size() + 1 &&
      instance.name().compare(0, base.size() + 1, base + "#") == 0) {
    const std::string digits = instance.name().substr(base.size() + 1);
    // Removing name#N, with N of at least 2 and under 10 digits, lowers the next number to N so it
    // is reused. With next at 5, removing gauge#3 makes the next unnamed gauge gauge#3.
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 10 &&
        std::stoi(digits) >= 2)
      it->second = std::min(it->second, std::stoi(digits));
  }
  std::erase_if(instances_, [&](auto& i) { return i.get() == &instance; });
}

void Host::move_to(Instance& instance, size_t index) {
  auto it = std::find_if(instances_.begin(), instances_.end(),
                         [&](auto& i) { return i.get() == &instance; });
  if (it == instances_.end()) return;
  std::unique_ptr<Instance> moved = std::move(*it);
  instances_.erase(it);
  // An index past the end moves the instance to the end. The order of instances_ is the order in
  // which install, update and draw visit them.
  index = std::min(index, instances_.size());
  instances_.insert(instances_.begin() + static_cast<ptrdiff_t>(index), std::move(moved));
}

Instance* Host::find(std::string_view name) {
  const auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

void Host::install_all() {
  for (auto& i : instances_) i->install();
  // Every instance is installed before any is initialised.
  for (auto& i : instances_) i->initialise();
}

void Host::update() {
  for (auto& i : instances_) i->update();
}

void Host::draw() {
  for (auto& i : instances_) i->draw();
}

void Host::draw_reading(const std::vector<uint32_t>& sorted_ids) {
  // sorted_ids must be sorted. Only instances never drawn, or whose last draw read one of the ids,
  // draw again.
  for (auto& i : instances_)
    if (i->reads_any(sorted_ids)) i->draw();
}

// ---- mouse and time ---------------------------------------------------------------------

void Host::call_handler(const Held& h, uint32_t flags) {
  // The handler gets the address of a copy, so it cannot change the held point.
  PIXPOINT p = h.point;
  MOUSE_HANDLER handler = h.area->handler;
  const int32_t result = call(*h.instance, "click handler", [&] { return handler(&p, flags); });
  if (observer_ != nullptr) {
    const auto areas = h.instance->areas();
    // If the area is missing from the list, the index equals the number of areas.
    const size_t index = std::find(areas.begin(), areas.end(), h.area) - areas.begin();
    observer_->handler(*h.instance, index, h.point, flags, result);
  }
}

bool Host::press(Instance& instance, PIXPOINT point, Button button) {
  // Any press ends the previous hold, even one that calls no handler.
  held_.reset();
  if (button != Button::Left) return false;
  const MOUSERECT* area = instance.area_at(point);
  if (area == nullptr || area->handler == nullptr || (area->mouse_flags & MOUSE_LEFT_CLICK) == 0)
    return false;
  // The first repeat is due repeat_delay after the press.
  held_ = Held{&instance, area, point, now_ + repeat_delay};
  call_handler(*held_, MOUSE_LEFT_CLICK);
  return true;
}

bool Host::repeat() {
  if (!held_ || (held_->area->mouse_flags & MOUSE_REPEAT) == 0) return false;
  call_handler(*held_, MOUSE_LEFT_CLICK | MOUSE_REPEAT);
  return true;
}

void Host::release() { held_.reset(); }

bool Host::click(Instance& instance, PIXPOINT point, Button button) {
  const bool called = press(instance, point, button);
  // The hold ends at once, so a click calls its handler once and never repeats.
  release();
  return called;
}

void Host::advance(double seconds) {
  if (!(seconds > 0)) return;
  const double end = now_ + seconds;
  // Fires each repeat due within the span, setting now_ to its time. For example, with a delay of
  // 0.5 and an interval of 0.1 from 0, advancing 0.75 fires at 0.5, 0.6 and 0.7. A span that is
  // not positive does nothing.
  while (held_ && (held_->area->mouse_flags & MOUSE_REPEAT) != 0 && held_->next_repeat <= end) {
    now_ = held_->next_repeat;
    held_->next_repeat += repeat_interval;
    repeat();
  }
  now_ = end;
}

// ---- host operations -----------------------------------------------------------------

int32_t Host::trigger_key_event(uint32_t id, uint32_t value) {
  // Every event is recorded, shown to the observer and passed to on_key_event; the call always
  // reports 1.
  events_.push_back({id, value});
  if (observer_ != nullptr) observer_->key_event(calling_, events_.back());
  if (on_key_event) on_key_event(events_.back());
  return 1;
}

int32_t Host::register_var_by_name(void* storage, int32_t type, const char* name) {
  const int32_t r = register_named(storage, type, name);
  if (observer_ != nullptr) observer_->named(calling_, "register_var_by_name", name_of(name), r);
  return r;
}

int32_t Host::initialize_var_by_name(MODULE_VAR* var, const char* name) {
  const int32_t r = bind_named(var, name);
  if (observer_ != nullptr) observer_->named(calling_, "initialize_var_by_name", name_of(name), r);
  return r;
}

int32_t Host::unregister_var_by_name(const char* name) {
  const int32_t r = withdraw_named(name);
  if (observer_ != nullptr) observer_->named(calling_, "unregister_var_by_name", name_of(name), r);
  return r;
}

// Publishing a name again replaces its storage and repoints every variable already bound to it. A
// null storage or name returns 0.
int32_t Host::register_named(void* storage, int32_t type, const char* name) {
  if (storage == nullptr || name == nullptr) return 0;
  const std::string n = name_of(name);
  named_[n] = Named{storage, type};
  for (Binding& b : bindings_)
    if (b.name == n) b.var->pointer = storage;
  return 1;
}

int32_t Host::bind_named(MODULE_VAR* var, const char* name) {
  if (var == nullptr) return 0;
  const std::string n = name_of(name);
  // A variable is bound to at most one name, so its old binding is dropped first, even when the
  // new name is unknown.
  std::erase_if(bindings_, [&](const Binding& b) { return b.var == var; });
  auto it = named_.find(n);
  if (it == named_.end()) {
    // Nothing published under that name: the binding holds no address.
    var->pointer = nullptr;
    return 0;
  }
  var->pointer = it->second.storage;
  var->type = static_cast<uint32_t>(it->second.type);
  bindings_.push_back({var, n});
  return 1;
}

void Host::lookup_var(MODULE_VAR* var) {
  if (var == nullptr) return;
  variables_.read_into(*var);
  // Reads made during a draw, including those through lookup_var, are added to the drawing
  // instance's reads.
  if (drawing_ != nullptr) drawing_->reads_.push_back(var->id);
  if (observer_ != nullptr) observer_->lookup(calling_, *var);
}

int32_t Host::withdraw_named(const char* name) {
  const std::string n = name_of(name);
  auto it = named_.find(n);
  // An unknown name returns 0 and changes nothing.
  if (it == named_.end()) return 0;
  named_.erase(it);
  // A withdrawn name leaves no dangling binding: every module variable bound to it
  // holds a null address from now on, which its module can test.
  for (Binding& b : bindings_)
    if (b.name == n) b.var->pointer = nullptr;
  // Unbound variables no longer follow the name, so a later register of it leaves them null.
  std::erase_if(bindings_, [&](const Binding& b) { return b.name == n; });
  return 1;
}

}  // namespace host
