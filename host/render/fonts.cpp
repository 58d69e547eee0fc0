/*
 * Maps a font name and weight to a font file, and a file to a Cairo face, caching both for the
 * life of the process. face_of resolves the name through the faces table, ignoring case. look_for
 * searches the program's "fonts" folder first and then, except on Windows, asks fontconfig.
 * find_font_file caches paths by name and weight, and font_face caches faces by path; each face is
 * built with FreeType from file bytes kept in memory. cache_lock guards both caches and
 * freetype_lock guards FreeType's library calls.
 */
#include "host/render/fonts.h"

#include <cairo-ft.h>
#include <ft2build.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include FT_FREETYPE_H

#include "host/core/paths.h"
#include "host/core/text_file.h"

#if !defined(_WIN32)
#include <fontconfig/fontconfig.h>
#endif

namespace render {
namespace {

// A face's fontconfig family, up to four other names that resolve to it, and its regular and bold
// file names; empty entries in `also` are unused slots.
struct Face {
  std::string_view family;               // as fontconfig knows it
  std::array<std::string_view, 4> also;  // the names modules use for it
  std::string_view regular, bold;
};

// The first is what an unknown name gets.
constexpr std::array faces = {
    Face{"Liberation Sans",
         {"Arial", "Helvetica", "MS Sans Serif"},
         "LiberationSans-Regular.ttf",
         "LiberationSans-Bold.ttf"},
    Face{"Liberation Mono",
         {"Courier New", "Courier"},
         "LiberationMono-Regular.ttf",
         "LiberationMono-Bold.ttf"},
    Face{"Liberation Serif",
         {"Times New Roman", "Times"},
         "LiberationSerif-Regular.ttf",
         "LiberationSerif-Bold.ttf"},
    Face{"DejaVu Sans", {}, "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
};

// Compares case-insensitively for ASCII letters only; other bytes must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return low(x) == low(y);
         });
}

// Tries each face in table order, its family name first and then its other names, skipping the
// empty slots.
const Face& face_of(std::string_view name) {
  for (const Face& f : faces) {
    if (same_name(f.family, name)) return f;
    for (std::string_view a : f.also)
      if (!a.empty() && same_name(a, name)) return f;
  }
  return faces.front();
}

bool bold(int weight) { return weight >= 600; }

#if !defined(_WIN32)
// Where fontconfig has the face installed, if it is its very file.
std::string installed(const Face& f, int weight, std::string_view file) {
  FcPattern* p = FcPatternCreate();
  const std::string family(f.family);
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(p, FC_WEIGHT, bold(weight) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  // These substitutions fill in the defaults that fontconfig expects before FcFontMatch.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, p, &result);
  FcPatternDestroy(p);
  std::string found;
  FcChar8* path = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
      std::filesystem::path(reinterpret_cast<const char*>(path)).filename() == file)
    found = reinterpret_cast<const char*>(path);
  if (match != nullptr) FcPatternDestroy(match);
  return found;
}
#endif

// A face from its file's bytes (read through the host's file names, so that a folder
// with any name works), kept alive as long as Cairo's face of it.
struct LoadedFace {
  // FreeType reads a memory face from these bytes without copying them, so they must live as long
  // as `face`.
  std::string bytes;
  FT_Face face = nullptr;
};

std::mutex freetype_lock;  // FreeType's library object is not for two threads at once

FT_Library freetype() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) throw std::runtime_error("cannot start FreeType");
    return l;
  }();
  return library;
}

cairo_font_face_t* load_font(const std::string& file) {
  auto loaded = std::make_unique<LoadedFace>();
  // Reads at most 64 MiB (64 << 20) of font file.
  loaded->bytes = host::read_file(file, "the font file", 64 << 20);
  {
    std::lock_guard<std::mutex> hold(freetype_lock);
    if (FT_New_Memory_Face(freetype(), reinterpret_cast<const FT_Byte*>(loaded->bytes.data()),
                           static_cast<FT_Long>(loaded->bytes.size()), 0, &loaded->face) != 0)
      throw std::runtime_error("cannot read the font file " + file);
  }
  cairo_font_face_t* f = cairo_ft_font_face_create_for_ft_face(loaded->face, 0);
  static const cairo_user_data_key_t owner{};
  // Ownership of the bytes and the FreeType face passes to Cairo; when Cairo drops the face, this
  // callback frees the FreeType face under the lock and deletes both.
  cairo_font_face_set_user_data(f, &owner, loaded.release(), [](void* p) {
    auto* l = static_cast<LoadedFace*>(p);
    {
      std::lock_guard<std::mutex> hold(freetype_lock);
      FT_Done_Face(l->face);
    }
    delete l;
  });
  return f;
}

std::string look_for(std::string_view name, int weight) {
  const std::string_view file = bold(weight) ? face_of(name).bold : face_of(name).regular;
  const std::filesystem::path beside = host::program_dir() / "fonts";
  const std::filesystem::path here = beside / host::file_path(file);
  std::error_code ec;
  // The error_code overload means an unreadable folder falls through to the next place instead of
  // throwing.
  if (std::filesystem::is_regular_file(here, ec)) return host::utf8(here);
#if !defined(_WIN32)
  if (std::string found = installed(face_of(name), weight, file); !found.empty()) return found;
  throw std::runtime_error("the font file " + std::string(file) + " is neither in " +
                           host::utf8(beside) +
                           " nor installed (Debian: fonts-liberation, fonts-dejavu-core)");
#else
  throw std::runtime_error("the font file " + std::string(file) + " is not in " +
                           host::utf8(beside) + ", where it ships beside the program");
#endif
}

// What has been looked up and loaded, for the whole process: a few faces at most.
std::mutex cache_lock;
// Keyed by the name as the caller gave it, so "Arial" and "arial" are looked up separately;
// loaded_faces is keyed by path, so both end up sharing one face.
std::map<std::pair<std::string, int>, std::string> found_files;
std::map<std::string, cairo_font_face_t*> loaded_faces;

}  // namespace

std::string_view font_file_name(std::string_view name, int weight) {
  const Face& f = face_of(name);
  return bold(weight) ? f.bold : f.regular;
}

std::string find_font_file(std::string_view name, int weight) {
  const auto key = std::make_pair(std::string(name), weight);
  {
    std::lock_guard<std::mutex> hold(cache_lock);
    if (auto it = found_files.find(key); it != found_files.end()) return it->second;
  }
  // The search runs outside the lock, so two threads may search for the same key at once; each
  // stores its result.
  std::string found = look_for(name, weight);
  std::lock_guard<std::mutex> hold(cache_lock);
  found_files[key] = found;
  return found;
}

cairo_font_face_t* font_face(std::string_view name, int weight) {
  const std::string file = find_font_file(name, weight);
  std::lock_guard<std::mutex> hold(cache_lock);
  // The load happens while cache_lock is held, so each file is loaded only once. Faces are never
  // released from this map.
  cairo_font_face_t*& f = loaded_faces[file];
  if (f == nullptr) f = load_font(file);
  return f;
}

// Switches off hinting for both outlines and metrics, so advances are not rounded to whole pixels
// and measured widths match what is drawn.
void set_font(cairo_t* cr, std::string_view name, int weight, double em) {
  cairo_set_font_face(cr, font_face(name, weight));
  cairo_set_font_size(cr, em);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
}

}  // namespace render
