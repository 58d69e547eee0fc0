// The live panel's request handlers on arbitrary bodies: the first byte picks the
// handler (mouse, variables, model, scenario, stop, a bitmap, the stream),
// the rest is its body, parsed as the server parses it. Every body is acted on or
// refused with a 4xx reason (BadRequest); nothing else may happen, and the panel keeps
// answering. (The panel's description is left out: it finds the hotspot labels on
// copies of the modules that it unloads again, and the fuzzer's coverage counters in a
// module must outlive the run.)
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/web/live_panel.h"

namespace {

web::LivePanel* panel = nullptr;

// Every module stays mapped for the whole run: the fuzzer's coverage counters inside
// them must outlive any host that loads and unloads them.
void keep_modules_mapped() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(VK4_FUZZ_MODULE_DIR, ec))
    if (e.path().extension() == ".so") dlopen(e.path().c_str(), RTLD_NOW | RTLD_LOCAL);
}

void start() {
  keep_modules_mapped();
  const auto dir =
      std::filesystem::temp_directory_path() / ("vk4-fuzz-http-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "scenarios");
  std::ofstream(dir / "panel.json") << R"({"panel": {"size": [400, 300]}, "gauges": [
      {"module": "vk4_battery", "at": [10, 10]}, {"module": "vk4_rpm1", "at": [60, 10], "scale": 1.5},
      {"module": "vk4_engstart", "at": [320, 10]}]})";
  panel = new web::LivePanel(
      {(dir / "panel.json").string(), {VK4_FUZZ_MODULE_DIR}, (dir / "scenarios").string()});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (panel == nullptr) start();
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    const web::json j = web::json::parse(body, nullptr, false);
    if (j.is_discarded() && data[0] % 7 < 4) return 0;  // the server's 400 before any handler
    switch (data[0] % 7) {
      case 0:
        panel->mouse(j);
        break;
      case 1:
        panel->set_variable(j);
        break;
      case 2:
        panel->set_model(j);
        break;
      case 3:
        panel->run_scenario(j);
        break;
      case 4:
        panel->stop_scenario();
        break;
      case 5:
        panel->bitmap_png(size > 2 ? data[1] % 4 : 0, size > 3 ? data[2] * 16 : 256, size % 2);
        break;
      default: {
        uint64_t seq = size > 1 ? data[1] : 0;
        std::string out;
        panel->next(seq, out, 0);
        break;
      }
    }
  } catch (const web::BadRequest& e) {
    if (e.status < 400 || e.status > 499) std::abort();
  }
  return 0;
}
