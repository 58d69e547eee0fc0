// The panel's speed, as ratios to the physical limit of this machine: a plain copy of a
// framebuffer of the panel's size. Run by `make bench`, which also counts instructions
// under callgrind and measures the live page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/cruise.h"
#include "host/render/panel_renderer.h"
#include "host/validate/pe_file.h"

namespace {

bench::Cruise* cruise = nullptr;
double copy_ns = 0;  // per copy, measured first

struct Timer {
  std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
  double ns() const {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t).count();
  }
};

void ratio(benchmark::State& s, double total_ns) {
  const double per = total_ns / static_cast<double>(s.iterations());
  s.counters["ns"] = per;
  if (copy_ns > 0) s.counters["x_copy"] = per / copy_ns;
}

void framebuffer_copy(benchmark::State& s) {
  const size_t bytes = static_cast<size_t>(cruise->layout.width) * cruise->layout.height * 4;
  std::vector<unsigned char> a(bytes, 1), b(bytes, 2);
  double total = 0;
  for (auto _ : s) {
    Timer t;
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
    total += t.ns();
  }
  copy_ns = total / static_cast<double>(s.iterations());
  s.counters["ns"] = copy_ns;
  s.counters["x_copy"] = 1.0;
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * bytes));
}

void whole_panel_repaint(benchmark::State& s) {
  render::Renderer r;
  render::PanelRenderer p(r, cruise->layout);
  p.prepare(cruise->host);
  double total = 0;
  for (auto _ : s) {
    Timer t;
    p.repaint(cruise->host);
    cairo_surface_flush(p.picture().surface());
    total += t.ns();
  }
  ratio(s, total);
}

// Needles move: the host evaluates every gauge, the renderer draws the ones that changed.
// Each variable of `vars` moves through a hundred values from its base, one step a frame.
struct Moving {
  uint32_t var;
  double base, step;
};
void incremental(benchmark::State& s, std::vector<Moving> vars) {
  render::Renderer r;
  render::PanelRenderer p(r, cruise->layout);
  p.prepare(cruise->host);
  p.repaint(cruise->host);
  double total = 0;
  int i = 0, drawn = 0;
  for (auto _ : s) {
    for (const Moving& m : vars) cruise->host.variables().set(m.var, m.base + m.step * (i % 100));
    ++i;
    Timer t;
    cruise->host.update();
    cruise->host.draw();
    drawn += p.frame(cruise->host);
    cairo_surface_flush(p.picture().surface());
    total += t.ns();
  }
  ratio(s, total);
  s.counters["gauges_drawn"] = static_cast<double>(drawn) / static_cast<double>(s.iterations());
}

// The gauge code: pre-update and pre-draw of all 47 and every value routine, through the host.
void panel_update_and_evaluation(benchmark::State& s) {
  double total = 0;
  for (auto _ : s) {
    Timer t;
    cruise->host.update();
    cruise->host.draw();
    total += t.ns();
  }
  ratio(s, total);
}

void size_table() {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(VK4_BENCH_GAU_DIR))
    if (e.path().extension() == ".gau") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::printf("\n%-20s %10s %10s %10s\n", ".gau", "file", "bitmaps", "the rest");
  uintmax_t worst = 0;
  std::string worst_name;
  for (const auto& f : files) {
    const validate::PeFile pe = validate::PeFile::read(f.string());
    uintmax_t bitmaps = 0;
    for (const auto& r : pe.resources)
      if (r.type == 2) bitmaps += r.data.size();
    const uintmax_t size = std::filesystem::file_size(f);
    std::printf("%-20s %10ju %10ju %10ju\n", f.stem().string().c_str(), size, bitmaps,
                size - bitmaps);
    if (size - bitmaps > worst) worst = size - bitmaps, worst_name = f.stem().string();
  }
  std::printf("budget: at most 32768 bytes beyond the bitmaps; the largest is %s with %ju: %s\n",
              worst_name.c_str(), worst, worst <= 32768 ? "within" : "OVER");
}

// Ten thousand unnamed instances of one module, as a layout or script may place them:
// the naming must stay close to linear.
void place_10000_unnamed(benchmark::State& s) {
  const std::string file = std::string(VK4_BENCH_MODULE_DIR) + "/vk4_battery.so";
  for (auto _ : s) {
    host::Host h;
    host::Module& m = h.load(file);
    for (int i = 0; i < 10000; ++i) h.place(m);
    benchmark::DoNotOptimize(h.instances().size());
  }
}

}  // namespace

BENCHMARK(place_10000_unnamed)->Unit(benchmark::kMillisecond);
BENCHMARK(framebuffer_copy);
BENCHMARK(whole_panel_repaint);
// The RPM needle of engine 1, drawn at the gauge's own size.
BENCHMARK_CAPTURE(incremental, one_needle, std::vector<Moving>{{0x2BC, 1650, 1}});
// Engine 1's fuel-flow needle and readout, on a dial the layout shows at 0.7.
BENCHMARK_CAPTURE(incremental, scaled_needle, std::vector<Moving>{{0x27E, 900, 3}});
// Both engines running: RPM, TGT, PSI, oil pressure and temperature, fuel flow.
BENCHMARK_CAPTURE(incremental, engines_running,
                  std::vector<Moving>{{0x2BC, 1650, 1},
                                      {0x2C4, 1660, 1},
                                      {0x277, 1900, 2},
                                      {0x28A, 1910, 2},
                                      {0x275, 0.8, .001},
                                      {0x288, 0.81, .001},
                                      {0x232, 40000, 50},
                                      {0x23C, 40100, 50},
                                      {0x231, 600, 0.5},
                                      {0x23B, 601, 0.5},
                                      {0x27E, 900, 3},
                                      {0x291, 905, 3}});
BENCHMARK(panel_update_and_evaluation);

int main(int argc, char** argv) {
  cruise = new bench::Cruise;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  size_table();
  return 0;
}
