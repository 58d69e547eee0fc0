// The scenario language on arbitrary text: it reads a script or refuses it with a
// ScriptError naming the line; a script it reads then runs, within bounds, against the
// panel's modules, and ends or fails with a ScriptError naming its line. Nothing else
// may happen.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <variant>

#include "host/core/module_path.h"
#include "host/script/scenario.h"

namespace {

// Whether a script stays within what one fuzz input may cost: a little simulated time,
// a few placements, and only the panel's own modules (no files of its choosing).
bool bounded(const script::Script& s) {
  double seconds = 0;
  long long repeats = 0;
  int placements = 0;
  bool ok = true;
  for (const script::Command& c : s.commands)
    std::visit(
        [&](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, script::act::Step>) seconds += a.seconds;
          if constexpr (std::is_same_v<A, script::act::Hold>) {
            seconds += a.seconds.value_or(0);
            repeats += a.repeats;
          }
          if constexpr (std::is_same_v<A, script::act::Load>) {
            ++placements;
            ok = ok && !host::is_module_path(a.module);
          }
          if constexpr (std::is_same_v<A, script::act::Unload> ||
                        std::is_same_v<A, script::act::Reload>)
            ok = ok && !host::is_module_path(a.module);
          if constexpr (std::is_same_v<A, script::act::Panel>) ok = false;
        },
        c.action);
  return ok && seconds <= 5 && repeats <= 1000 && placements <= 8;
}

// Every module of the panel stays mapped for the whole run: each script's host loads and
// unloads them, and the fuzzer's coverage counters inside them must outlive that.
void keep_modules_mapped() {
  static const bool done = [] {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(VK4_FUZZ_MODULE_DIR, ec))
      if (e.path().extension() == ".so") dlopen(e.path().c_str(), RTLD_NOW | RTLD_LOCAL);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  script::Script s;
  try {
    s = script::parse_script(text, "fuzz.scn");
  } catch (const script::ScriptError& e) {
    if (std::string(e.what()).rfind("fuzz.scn:", 0) != 0) __builtin_trap();
    return 0;
  }
  if (!bounded(s)) return 0;
  keep_modules_mapped();
  script::RunOptions o;
  o.module_path = {VK4_FUZZ_MODULE_DIR};
  o.render = [](host::Host&, const host::Instance*, const host::Layout&, const std::string&, int,
                bool) {};
  try {
    script::run_script(s, o);
  } catch (const script::ScriptError& e) {
    if (std::string(e.what()).rfind("fuzz.scn:", 0) != 0) __builtin_trap();
  }
  return 0;
}
