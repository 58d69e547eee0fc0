// The live panel's requests as the server answers them, on arbitrary bodies and paths:
// the first byte picks the request (mouse, variables, model, scenario, stop, scenarios, any
// path and query, the stream), the rest is its body or its path. Every request is
// answered or refused with a 4xx reason; nothing else may happen, and the panel keeps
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

#include "host/web/server.h"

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

// The requests the first byte picks: a method and a path for the body that follows, or
// (kAnyTarget) a GET, POST or DELETE of the body as the path and query.
struct Pick {
  const char* method;
  const char* target;
};
constexpr const char* kAnyTarget = nullptr;
constexpr Pick picks[] = {
    {"POST", "/api/mouse"},         {"POST", "/api/vars"},
    {"POST", "/api/model"},         {"POST", "/api/scenario"},
    {"POST", "/api/scenario/stop"}, {"GET", kAnyTarget},
    {"GET", "/api/scenarios"},      {"STREAM", nullptr},
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (panel == nullptr) start();
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Pick& pick = picks[data[0] % std::size(picks)];
  if (std::string(pick.method) == "STREAM") {
    uint64_t seq = size > 1 ? data[1] : 0;
    std::string out;
    panel->stream().next(seq, out, 0);
    return 0;
  }
  std::string method = pick.method, target = pick.target ? pick.target : body;
  if (pick.target == kAnyTarget) {
    method = (data[0] / 8) % 3 == 0 ? "GET" : (data[0] / 8) % 3 == 1 ? "POST" : "DELETE";
    if (target.rfind("/api/panel", 0) == 0) return 0;  // see above
  }
  const web::Answer a = web::answer(*panel, method, target, body);
  if (a.status != 200 && (a.status < 400 || a.status > 499)) std::abort();
  return 0;
}
