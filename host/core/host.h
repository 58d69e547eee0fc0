// The panel host: owns the simulator variables, the named variables and the key-event
// log, answers the five host operations, runs each gauge instance through its lifecycle,
// evaluates its elements and routes the mouse to its click handlers.
//
// The host operations carry no context, so one host is current at a time: the one whose
// gauge is running, else the one most recently constructed that still exists. Everything
// runs on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/host_interface.h"
#include "host/core/crash_report.h"
#include "host/core/module.h"
#include "host/core/variables.h"

namespace host {

struct KeyEvent {
  uint32_t id;
  uint32_t value;
  bool operator==(const KeyEvent&) const = default;
};

enum class Button { Left, Right, Middle };

// What the host made of one element at the last draw.
struct ElementState {
  ELEMENT_HEADER* element = nullptr;
  uint32_t kind = 0;
  double source = 0;    // the (first) source variable's value as refreshed, as a double
  double value = 0;     // the value routine's result (a slider's x result)
  int frame = 0;        // icons: the frame shown
  double degrees = 0;   // needles: the direction, clockwise from 12 o'clock
  std::string text;     // strings: the text the routine wrote
  double value_y = 0;   // sliders: the y result
  double offset_x = 0;  // sliders: the displacement from the position, in pixels
  double offset_y = 0;
};

// A module's routine broke the host's rules (it wrote past its text buffer, say).
struct GaugeFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Size {
  int w = 0;
  int h = 0;
};

class Host;
class Instance;

// Sees every call the host makes into a module and every host operation a module calls;
// the scenario trace is one. `from` is the instance whose routine is running, or null.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void service(const Instance&, int32_t /*code*/, uint32_t /*extra*/) {}
  virtual void value(const Instance&, size_t /*element*/, const ElementState&) {}
  virtual void handler(const Instance&, size_t /*area*/, PIXPOINT, uint32_t /*flags*/,
                       int32_t /*result*/) {}
  virtual void key_event(const Instance* /*from*/, const KeyEvent&) {}
  virtual void lookup(const Instance* /*from*/, const MODULE_VAR&) {}
  // register_var_by_name, initialize_var_by_name, unregister_var_by_name
  virtual void named(const Instance* /*from*/, const char* /*op*/, const std::string& /*name*/,
                     int32_t /*result*/) {}
};

class Instance {
 public:
  Instance(Host& host, Module& module, std::string name, PIXPOINT position, double scale = 1);

  Module& module() const { return *module_; }
  const std::string& name() const { return name_; }
  PIXPOINT position() const { return position_; }
  Size size() const;  // the background's size
  // How large the panel shows the gauge: its pictures are drawn `scale` times their size
  // (1 unless the layout says otherwise), covering shown_size() panel pixels.
  double scale() const { return scale_; }
  Size shown_size() const;
  // The gauge's own pixel under a panel pixel, if the gauge covers it.
  std::optional<PIXPOINT> local_point(int panel_x, int panel_y) const;
  // Moves the gauge on the panel and shows it at another scale (above 0): it keeps its
  // state, as on a panel being edited while it runs.
  void set_place(PIXPOINT position, double scale);

  // One service call with any code and extra word.
  void service(int32_t code, uint32_t extra = 0);
  void install() { service(PANEL_SERVICE_PRE_INSTALL); }
  void initialise() { service(PANEL_SERVICE_PRE_INITIALIZE); }
  void update() { service(PANEL_SERVICE_PRE_UPDATE); }
  // Pre-draw, then the element evaluation: sources refreshed, value routines called.
  void draw();
  void kill() { service(PANEL_SERVICE_PRE_KILL); }
  bool killed() const { return killed_; }

  // The elements in drawing order, as evaluated at the last draw.
  const std::vector<ElementState>& elements() const { return elements_; }
  // Whether the last draw read any of these simulator variables (sorted ids), or it was
  // never drawn: a change to none of them leaves its picture as it is.
  bool reads_any(const std::vector<uint32_t>& sorted_ids) const;
  // Its last draw's number among all the host's draws (0: never drawn): its elements are
  // as they were while this stays the same, and no other instance's draw has it.
  uint64_t last_draw() const { return last_draw_; }
  // The child areas of the mouse table in table order, and the one holding a point.
  std::vector<const MOUSERECT*> areas() const;
  const MOUSERECT* area_at(PIXPOINT p) const;

 private:
  void evaluate(ELEMENT_HEADER* e, int depth);
  void evaluate_needle(ELEMENT_NEEDLE* n, ElementState& s);
  void evaluate_string(ELEMENT_STRING* e, ElementState& s);
  void evaluate_slider(ELEMENT_SLIDER* e, ElementState& s);
  void read(MODULE_VAR& var);
  friend class Host;
  Host* host_;
  Module* module_;
  std::string name_;
  PIXPOINT position_;
  double scale_;
  bool killed_ = false;
  std::vector<ElementState> elements_;
  std::map<const ELEMENT_HEADER*, std::vector<char>> text_buffers_;
  std::vector<uint32_t> reads_;  // the variables its last draw read, sorted
  uint64_t last_draw_ = 0;
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  static Host* current();

  // Delay before a held button's first repeat, and the interval of the repeats.
  static constexpr double repeat_delay = 0.4;
  static constexpr double repeat_interval = 0.1;

  Variables& variables() { return variables_; }
  const Variables& variables() const { return variables_; }

  // ---- key events: logged in order; the systems model answers them
  const std::vector<KeyEvent>& events() const { return events_; }
  void clear_events() { events_.clear(); }
  std::function<void(const KeyEvent&)> on_key_event;

  // ---- named variables
  struct Named {
    void* storage;
    int32_t type;
  };
  const Named* named(std::string_view name) const;
  // Whether any named variable's storage lies in the module: it publishes state that
  // other modules on the panel may bind to.
  bool publishes(const Module& m) const;

  // ---- modules and instances
  // Loads a module once per path; a second placement shares it.
  Module& load(const std::string& path);
  // From now on, load() loads a copy of each module file made in `folder` (which must
  // exist and outlive the modules): a module's state (its statics, its host pointer) is
  // per loaded file, so a second host in the process needs copies of its own.
  void load_copies_in(std::string folder) { copy_folder_ = std::move(folder); }
  // Unloads a module: its live instances are killed and removed first, and every named
  // variable or binding whose storage lies in the module is dropped.
  void unload(Module& module);
  // Places an instance (no service call yet). An empty name takes the gauge's name,
  // with "#2", "#3" ... for further placements. A name already placed is refused
  // (std::invalid_argument). `scale` is how large the panel shows it (above 0).
  Instance& place(Module& module, PIXPOINT at = {0, 0}, std::string name = "", double scale = 1);
  // Kills the instance if it is still alive, then removes it.
  void remove(Instance& instance);
  // Puts an instance at another place in the order (drawn later, reached first by the
  // mouse when it is later); an index past the end puts it last.
  void move_to(Instance& instance, size_t index);
  Instance* find(std::string_view name);
  const std::vector<std::unique_ptr<Instance>>& instances() const { return instances_; }
  const std::vector<std::unique_ptr<Module>>& modules() const { return modules_; }

  // ---- the cycle, for every instance in placement order
  void install_all();  // pre-install then pre-initialise
  void update();       // pre-update
  void draw();         // pre-draw and element evaluation
  // Draws only the instances whose last draw read one of these variables (sorted ids):
  // what a change to them alone shows.
  void draw_reading(const std::vector<uint32_t>& sorted_ids);

  // ---- the mouse: one button held at a time
  // Presses at a point of an instance. Only the left button reaches a handler, the one
  // of the first child area holding the point, and only if that area takes left clicks.
  // Returns whether a handler was called.
  bool press(Instance& instance, PIXPOINT point, Button button = Button::Left);
  // One more call of the held area's handler, if it repeats while held.
  bool repeat();
  void release();
  // Click: press and release.
  bool click(Instance& instance, PIXPOINT point, Button button = Button::Left);
  bool holding() const { return held_.has_value(); }

  // ---- time: a held repeating button fires after repeat_delay, then every interval
  double now() const { return now_; }
  void advance(double seconds);

  // ---- calls into modules (the host knows which instance is running)
  // `what` names the call for a crash report ("service routine", ...).
  // While it runs, this host is the current one: a gauge's host operations reach the
  // host that called it, whichever host was made last.
  template <class F>
  auto call(Instance& i, const char* what, F f) {
    struct Restore {
      Host* h;
      Instance* prev;
      const char* prev_what;
      Host* prev_current;
      ~Restore() {
        h->calling_ = prev;
        h->calling_what_ = prev_what;
        set_running(prev != nullptr ? prev->name().c_str() : nullptr, prev_what);
        make_current(prev_current);
      }
    } restore{this, calling_, calling_what_, make_current(this)};
    calling_ = &i;
    calling_what_ = what;
    set_running(i.name().c_str(), what);
    return f();
  }
  Instance* calling() const { return calling_; }

  void set_observer(Observer* o) { observer_ = o; }
  Observer* observer() const { return observer_; }

  // ---- the host operations (what PANELS points at)
  int32_t trigger_key_event(uint32_t id, uint32_t value);
  int32_t register_var_by_name(void* storage, int32_t type, const char* name);
  int32_t initialize_var_by_name(MODULE_VAR* var, const char* name);
  void lookup_var(MODULE_VAR* var);
  int32_t unregister_var_by_name(const char* name);

  PANELS* panels() { return &panels_; }

 private:
  struct Held {
    Instance* instance;
    const MOUSERECT* area;
    PIXPOINT point;
    double next_repeat;
  };
  struct Binding {
    MODULE_VAR* var;
    std::string name;
  };
  // Makes `h` the current host; returns the one that was.
  static Host* make_current(Host* h);
  void drop_module_storage(const Module& m);
  int32_t register_named(void* storage, int32_t type, const char* name);
  int32_t bind_named(MODULE_VAR* var, const char* name);
  int32_t withdraw_named(const char* name);
  void call_handler(const Held& h, uint32_t flags);
  friend class Instance;

  Variables variables_;
  std::vector<KeyEvent> events_;
  std::map<std::string, Named, std::less<>> named_;
  std::vector<Binding> bindings_;
  std::vector<std::unique_ptr<Module>> modules_;
  std::string copy_folder_;
  std::map<std::string, Module*> copies_;  // the original path -> the copy loaded
  size_t copies_made_ = 0;
  std::vector<std::unique_ptr<Instance>> instances_;
  // The instances by name, and for each gauge name the number the next unnamed placement
  // tries first (every lower number is taken): placing many instances of one module
  // stays quick, and a freed number is the next one used, as a search from #2 would.
  std::map<std::string, Instance*, std::less<>> by_name_;
  std::map<std::string, int, std::less<>> next_number_;
  std::optional<Held> held_;
  double now_ = 0;
  Instance* calling_ = nullptr;
  const char* calling_what_ = nullptr;
  Instance* drawing_ = nullptr;  // the instance whose draw is reading variables
  uint64_t draws_ = 0;           // the instances' draws so far
  Observer* observer_ = nullptr;
  PANELS panels_{};
  Host* previous_ = nullptr;
};

}  // namespace host
