// vk4_art: draws every bitmap of the panel and writes, per module, its BMP files and
// the resource lists the build compiles into the module (a .rc for the .gau, an
// assembler table for the native build).
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "art/bmp.h"
#include "art/catalogue.h"
#include "art/edges.h"
#include "art/lettering.h"

namespace fs = std::filesystem;

namespace {

std::string hex(int32_t id) {
  char b[16];
  std::snprintf(b, sizeof b, "%04X", static_cast<unsigned>(id));
  return b;
}

void write_text(const fs::path& p, const std::string& text) {
  // Rewrite only when the content changes, so that the build does not relink every module.
  std::ifstream in(p, std::ios::binary);
  std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in && old == text) return;
  std::ofstream out(p, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// Draws, checks and writes a module's pictures; returns the height of its smallest capitals
// (0 when it has no lettering).
int write_gauge(const fs::path& out, const art::GaugeArt& g, bool png) {
  const fs::path dir = out / g.name;
  fs::create_directories(dir);
  std::string rc = "LANGUAGE 0x09, 0x01\n";  // U.S. English, 0x0409
  std::string as = "\t.section .rodata\n";
  std::string table;
  // The pictures' content, so that the lists change (and the module is rebuilt) whenever
  // a picture does: the assembler and windres do not track the files they include.
  uint64_t hash = 1469598103934665603ull;
  std::map<int32_t, cairo_surface_t*> flat;            // the pictures, for the sweep check
  std::map<int32_t, std::vector<art::InkBox>> labels;  // the labels drawn on each
  art::take_labels();
  std::string small;  // labels too small to read, by bitmap
  int smallest = 0;
  for (const art::Picture& p : g.pictures) {
    cairo_surface_t* drawn = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.size.w, p.size.h);
    cairo_t* cr = cairo_create(drawn);
    p.draw(cr);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(g.name + ": drawing " + hex(p.id) + " failed");
    cairo_destroy(cr);
    cairo_surface_t* s = art::flatten(drawn);
    cairo_surface_destroy(drawn);
    labels[p.id] = art::take_labels();
    for (const art::InkBox& l : labels[p.id])
      if (l.cap >= 0 && (smallest == 0 || l.cap < smallest)) smallest = l.cap;
    for (const std::string& t : art::too_small(labels[p.id]))
      small += (small.empty() ? "" : ", ") + ("bitmap " + hex(p.id) + " " + t);
    if (const int fringe = art::dark_fringe(s); fringe > art::dark_fringe_limit) {
      cairo_surface_destroy(s);
      throw std::runtime_error(
          g.name + ": bitmap " + hex(p.id) + " keeps " + std::to_string(fringe) +
          " near-black pixels against its transparent black (at most " +
          std::to_string(art::dark_fringe_limit) + "): a dark halo on a light panel");
    }
    const fs::path bmp = fs::absolute(dir / (hex(p.id) + ".bmp"));
    const std::string bytes = art::encode_bmp(s);
    for (unsigned char ch : bytes) hash = (hash ^ ch) * 1099511628211ull;
    write_text(bmp, bytes);
    if (png) cairo_surface_write_to_png(s, fs::path(bmp).replace_extension(".png").c_str());
    flat[p.id] = s;
    rc += std::to_string(p.id) + " BITMAP \"" + bmp.string() + "\"\n";
    // The native table holds what a BITMAP resource holds: the BMP without its 14-byte
    // file header.
    const std::string label = "vk4_bitmap_" + hex(p.id);
    as +=
        "\t.balign 4\n" + label + ":\n\t.incbin \"" + bmp.string() + "\", 14\n" + label + "_end:\n";
    table +=
        "\t.quad " + std::to_string(p.id) + ", " + label + ", " + label + "_end - " + label + "\n";
  }
  // No label where a needle or another moving part rests or passes, or a readout writes.
  std::string under;
  const auto check = [&](int32_t background, auto travel) {
    cairo_surface_t* bg = flat.at(background);
    const int w = cairo_image_surface_get_width(bg), h = cairo_image_surface_get_height(bg);
    for (const std::string& t : art::labels_under(travel(w, h), w, h, labels[background]))
      under += (under.empty() ? "" : ", ") + t;
  };
  for (const art::Sweep& sw : g.sweeps)
    check(sw.background, [&](int w, int h) { return art::swept(sw, flat.at(sw.needle), w, h); });
  for (const art::Part& part : g.parts) {
    std::vector<cairo_surface_t*> frames;
    for (int32_t id : part.frames) frames.push_back(flat.at(id));
    check(part.background, [&](int w, int h) { return art::covered(part, frames, w, h); });
  }
  for (const art::Readout& r : g.readouts)
    check(r.background, [&](int w, int h) { return art::written(r, w, h); });
  for (auto& [id, s] : flat) cairo_surface_destroy(s);
  if (!small.empty())
    throw std::runtime_error(g.name + ": lettering below " + std::to_string(art::min_cap_height) +
                             "-pixel capitals, too small to read: " + small);
  if (!under.empty())
    throw std::runtime_error(g.name +
                             ": labels under a needle's or a moving part's travel or a readout's " +
                             "text, hidden when it rests, passes or prints there: " + under);
  as +=
      "\t.section .data.rel.ro,\"aw\"\n\t.balign 8\n\t.globl vk4_resource_table\n"
      "\t.type vk4_resource_table, @object\nvk4_resource_table:\n" +
      table +
      "\t.quad 0, 0, 0\n\t.size vk4_resource_table, .-vk4_resource_table\n"
      "\t.section .note.GNU-stack,\"\",@progbits\n";
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "pictures %016llx", static_cast<unsigned long long>(hash));
  write_text(dir / "bitmaps.rc", "// " + std::string(stamp) + "\n" + rc);
  write_text(dir / "bitmaps.S", "/* " + std::string(stamp) + " */\n" + as);
  return smallest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts(
        "usage: vk4_art OUTDIR [--png]\n"
        "Draws every bitmap of the panel into OUTDIR/<module>/<number>.bmp and writes\n"
        "OUTDIR/<module>/bitmaps.rc and bitmaps.S, the module's resource lists, and\n"
        "OUTDIR/lettering.json, each module's smallest capitals in pixels. Stops with the\n"
        "pictures at fault: lettering below 7-pixel capitals, a label where a needle, a\n"
        "moving part or a readout's text goes, a dark fringe.\n"
        "--png also writes each picture as <number>.png, for looking at.");
    return 0;
  }
  const bool png = argc == 3 && std::strcmp(argv[2], "--png") == 0;
  if (argc != 2 && !png) {
    std::fputs("vk4_art: usage: vk4_art OUTDIR [--png] (see --help)\n", stderr);
    return 2;
  }
  // Every gauge is drawn and checked, so that one run reports every picture at fault.
  int status = 0;
  // The lettering table: each module's smallest capitals in pixels at scale 1, which the
  // host's panel checks hold against the scale a panel shows the module at.
  std::string lettering;
  for (const art::GaugeArt& g : art::catalogue()) try {
      const int smallest = write_gauge(argv[1], g, png);
      if (smallest > 0)
        lettering += std::string(lettering.empty() ? "{\n" : ",\n") + "  \"" + g.name +
                     "\": " + std::to_string(smallest);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vk4_art: %s\n", e.what());
      status = 1;
    }
  try {
    write_text(fs::path(argv[1]) / "lettering.json", lettering + "\n}\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vk4_art: %s\n", e.what());
    status = 1;
  }
  return status;
}
