/*
 * Wraps Cairo image surfaces in a move-only Picture that owns its surface, and draws gauge
 * instances with a Renderer that turns module bitmaps into ARGB surfaces and caches them, along
 * with turned needle pictures, drawn string boxes and text measurements. Drawing walks an
 * instance's evaluated element states in order, picks a cached surface for each kind and paints it
 * at the element's position, shifted by a pivot or a slider offset. draw_placed and draw_panel add
 * the instance's panel position and scale over the backdrop, and draw_hotspots outlines click
 * areas on an already drawn picture. Cache keys hold module and element addresses, so forget has
 * to run while those still point at a loaded module.
 */
#include "host/render/renderer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <stdexcept>

#include "framework/drawing_rules.h"
#include "host/core/paths.h"
#include "host/render/fonts.h"

namespace render {

// ---- picture ---------------------------------------------------------------------------

Picture::Picture(int w, int h) {
  // The size is checked before Cairo is asked, so an empty or oversize request gets a message
  // naming the limit rather than only Cairo's error status.
  if (w < 1 || h < 1 || w > max_side || h > max_side)
    throw std::runtime_error("a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                             " pixels is beyond the renderer's " + std::to_string(max_side) +
                             " x " + std::to_string(max_side));
  s_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Cairo reports a failed creation through the surface's status, not through a null pointer, so
  // the status is what has to be checked.
  if (cairo_surface_status(s_) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot make a picture of " + std::to_string(w) + " x " +
                             std::to_string(h) +
                             " pixels: " + cairo_status_to_string(cairo_surface_status(s_)));
}
// Takes over the surface: the destructor destroys it, so the caller must not destroy it as well.
Picture::Picture(cairo_surface_t* adopt) : s_(adopt) {}
Picture& Picture::operator=(Picture&& o) noexcept {
  // The self check keeps a self-move from destroying the surface it would keep; a moved-from
  // picture holds null, which the destructor skips.
  if (this != &o) {
    if (s_ != nullptr) cairo_surface_destroy(s_);
    s_ = std::exchange(o.s_, nullptr);
  }
  return *this;
}
Picture::~Picture() {
  if (s_ != nullptr) cairo_surface_destroy(s_);
}
int Picture::width() const { return cairo_image_surface_get_width(s_); }
int Picture::height() const { return cairo_image_surface_get_height(s_); }

// Cairo stores each channel premultiplied by alpha, so each one is scaled back by 255/a with
// rounding: a stored red of 64 at alpha 128 gives (64*255 + 64) / 128 = 128. The min caps a
// channel stored above its alpha at 255.
uint32_t Picture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  // Drawing that Cairo still holds back must reach pixel memory before that memory is read
  // directly.
  cairo_surface_flush(s_);
  // Rows lie `stride` bytes apart, which may be more than width * 4, so the row start comes from
  // the stride.
  const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s_) +
                                                      static_cast<size_t>(y) *
                                                          cairo_image_surface_get_stride(s_));
  const uint32_t p = row[x];
  const uint32_t a = p >> 24;
  // A fully transparent pixel is returned as 0 at once, which also keeps the division below from
  // dividing by zero.
  if (a == 0) return 0;
  auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

// Encodes through Cairo's stream writer, appending each chunk that Cairo hands the callback to the
// string in turn.
std::string png_bytes(cairo_surface_t* s) {
  std::string bytes;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  return bytes;
}

void Picture::write_png(const std::string& path) const {
  // A regular file is written beside it and renamed into place, so that a failed write
  // leaves no partial picture; anything else (a pipe, a device) is written as it is.
  std::error_code ec;
  // With an error code, status does not throw; a missing path reports not_found, so a new file
  // also goes through the ".part" file and the rename.
  const auto type = std::filesystem::status(host::file_path(path), ec).type();
  const bool replace =
      type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular;
  const std::string target = replace ? path + ".part" : path;
  std::FILE* f = host::open_file(target, "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      s_,
      [](void* file, const unsigned char* data, unsigned int n) {
        return std::fwrite(data, 1, n, static_cast<std::FILE*>(file)) == n
                   ? CAIRO_STATUS_SUCCESS
                   : CAIRO_STATUS_WRITE_ERROR;
      },
      f);
  // The flush pushes out buffered bytes so that a write error shows before closing. A Cairo
  // failure other than a write error is named by Cairo's own text; a write or flush failure takes
  // its reason from errno.
  bool ok = status == CAIRO_STATUS_SUCCESS && std::fflush(f) == 0;
  std::string why = ok ? ""
                    : status != CAIRO_STATUS_SUCCESS && status != CAIRO_STATUS_WRITE_ERROR
                        ? cairo_status_to_string(status)
                        : std::strerror(errno);
  // Closing can still fail; the first failure's reason is the one kept.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  // Only a complete, closed file is moved over the path; replace_file gives an empty string on
  // success and the reason otherwise.
  if (ok && replace) {
    why = host::replace_file(target, path);
    ok = why.empty();
  }
  if (!ok) {
    // On failure the partial ".part" file is removed, with its error ignored through ec, and the
    // path keeps what it held before.
    if (replace) std::filesystem::remove(host::file_path(target), ec);
    throw std::runtime_error("cannot write " + path + ": " + why);
  }
}

// Every source pixel becomes an n x n block: the context is scaled by n and nearest filtering
// keeps neighbours from blending, so a 10 x 8 picture at n = 3 becomes 30 x 24.
Picture Picture::scaled(int n) const {
  Picture out(width() * n, height() * n);
  cairo_t* cr = cairo_create(out.surface());
  cairo_scale(cr, n, n);
  cairo_set_source_surface(cr, s_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

namespace {

// Cairo takes channels as 0..1; the top byte of c is ignored, so colours set here are opaque.
void set_rgb(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                       (c & 0xFF) / 255.0);
}

// The name field is a fixed-size array that need not end in a null, so its length is bounded by
// FONT_NAME_SIZE.
std::string font_name(const ELEMENT_STRING& e) {
  return std::string(e.font_name, strnlen(e.font_name, FONT_NAME_SIZE));
}

}  // namespace

// ---- renderer --------------------------------------------------------------------------

Renderer::Renderer() = default;

// The caches own their surfaces; layouts_ holds only numbers and needs no cleanup.
Renderer::~Renderer() {
  for (auto& [k, s] : bitmaps_) cairo_surface_destroy(s);
  for (auto& [k, t] : turned_) cairo_surface_destroy(t.surface);
  for (auto& [k, t] : texts_) cairo_surface_destroy(t);
}

// Example: 45.03 degrees is 900.6 steps, which rounds to 901 and gives 45.05 degrees. The modulo
// turns a direction that rounds up to 7200 steps, a full turn, back into 0.
double Renderer::needle_direction(double degrees) {
  // Directions to a twentieth of a degree: at the panel's longest needle, 89 pixels, a
  // twentieth of a degree moves the tip less than a tenth of a pixel.
  return static_cast<double>(std::lround(vk4::rules::wrap_degrees(degrees) * turn_steps) %
                             (360 * turn_steps)) /
         turn_steps;
}

// std::round takes halves away from zero, so an offset of 2.5 gives 3 and -2.5 gives -3; the clamp
// keeps huge or infinite offsets inside int range.
std::pair<int, int> Renderer::slider_offset(const host::ElementState& s) {
  // The whole pixel nearest to position + result x scale on each axis.
  return {static_cast<int>(std::round(std::clamp(s.offset_x, -1e6, 1e6))),
          static_cast<int>(std::round(std::clamp(s.offset_y, -1e6, 1e6)))};
}

// Keyed by bitmap, pivot and step, so each needle direction is turned only once; a direction of 0
// gives a = -90 degrees, which points the bitmap's +x up, and 90 degrees leaves it unturned,
// pointing right.
const Renderer::Turned& Renderer::turned(cairo_surface_t* b, PIXPOINT pivot, double degrees) {
  const long step = std::lround(needle_direction(degrees) * turn_steps);
  const auto key = std::make_tuple(b, pivot.x, pivot.y, step);
  if (auto it = turned_.find(key); it != turned_.end()) return it->second;
  // When the cache is full it is emptied whole and its surfaces destroyed, so a Turned reference
  // returned earlier is valid only until the next call.
  if (turned_.size() >= max_cached) {
    for (auto& [k, t] : turned_) cairo_surface_destroy(t.surface);
    turned_.clear();
  }
  // The bitmap points along +x; turned so that +x points `degrees` clockwise from 12
  // o'clock about the centre of its pivot pixel, which sits on the centre of the pivot.
  const double a = (static_cast<double>(step) / turn_steps - 90.0) * std::numbers::pi / 180.0;
  const double bw = cairo_image_surface_get_width(b), bh = cairo_image_surface_get_height(b);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The bitmap's corners, taken relative to the centre of the pivot pixel and turned by a, give
  // the turned picture's extent; the bounds start at 0, so the pivot always lies inside it.
  for (auto [u, v] : {std::pair{0.0, 0.0}, {bw, 0.0}, {0.0, bh}, {bw, bh}}) {
    const double du = u - pivot.x - 0.5, dv = v - pivot.y - 0.5;
    const double x = du * std::cos(a) - dv * std::sin(a), y = du * std::sin(a) + dv * std::cos(a);
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  Turned t;
  // The pivot sits one pixel in from the most negative extent, with two more pixels past the far
  // side, so bilinear samples at the edge are not cut off. Example: a 60 x 10 bitmap with pivot
  // (5, 5) at direction 0 spans x -5.5..4.5 and y -54.5..5.5, giving pivot (7, 56) in a 14 x 64
  // picture.
  t.pivot_x = static_cast<int>(std::ceil(-x0)) + 1;
  t.pivot_y = static_cast<int>(std::ceil(-y0)) + 1;
  const int w = t.pivot_x + static_cast<int>(std::ceil(x1)) + 2,
            h = t.pivot_y + static_cast<int>(std::ceil(y1)) + 2;
  t.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(t.surface);
  // Read from the bottom up: the pivot pixel's centre moves to the origin, the bitmap turns by a,
  // and the origin moves to the new pivot's centre.
  cairo_translate(cr, t.pivot_x + 0.5, t.pivot_y + 0.5);
  cairo_rotate(cr, a);
  cairo_translate(cr, -pivot.x - 0.5, -pivot.y - 0.5);
  cairo_set_source_surface(cr, b, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_destroy(cr);
  return turned_.emplace(key, t).first->second;
}

// Keyed by the element's address and the text. A new image surface starts fully transparent, so a
// background of 0 leaves the box see-through; text running past the box is cut off by the
// surface's edge.
cairo_surface_t* Renderer::text_box(const ELEMENT_STRING& e, const std::string& text) {
  const auto key = std::make_pair(&e, text);
  if (auto it = texts_.find(key); it != texts_.end()) return it->second;
  if (texts_.size() >= max_cached) {
    for (auto& [k, t] : texts_) cairo_surface_destroy(t);
    texts_.clear();
  }
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, e.box_w), std::max(1, e.box_h));
  cairo_t* cr = cairo_create(s);
  if (e.background != 0) {
    set_rgb(cr, e.background);
    cairo_paint(cr);
  }
  const TextLayout l = layout_text(e, text);
  set_font(cr, font_name(e), e.font_weight, l.em);
  set_rgb(cr, e.foreground);
  // The layout is in gauge coordinates; subtracting the element's position puts it in the box's
  // own.
  cairo_move_to(cr, l.x - e.header.position.x, l.baseline - e.header.position.y);
  cairo_show_text(cr, text.c_str());
  cairo_destroy(cr);
  return texts_.emplace(key, s).first->second;
}

// Layouts and text boxes are keyed by element addresses and dropped when the module contains the
// element; bitmaps are dropped by module address.
void Renderer::forget(const host::Module& m) {
  std::erase_if(layouts_, [&m](const auto& l) { return m.contains(l.first.first); });
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (m.contains(it->first.first)) {
      cairo_surface_destroy(it->second);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = bitmaps_.begin(); it != bitmaps_.end();) {
    if (std::get<0>(it->first) == &m) {
      cairo_surface_destroy(it->second);
      it = bitmaps_.erase(it);
    } else {
      ++it;
    }
  }
}

// Missing bitmaps are cached too, as null, so the module is asked about an id only once per flag.
// The same id with both flag values has two entries.
cairo_surface_t* Renderer::bitmap(const host::Module& m, int32_t id, bool black_transparent) {
  const auto key = std::make_tuple(&m, id, black_transparent);
  if (auto it = bitmaps_.find(key); it != bitmaps_.end()) return it->second;
  cairo_surface_t* s = nullptr;
  if (m.has_bitmap(id)) {
    const host::Bitmap& b = m.bitmap(id);
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.w, b.h);
    auto* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < b.h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < b.w; ++x) {
        const uint32_t rgb = b.at(x, y);
        // Alpha is forced to 0xFF, so premultiplied and straight colour coincide; with the flag,
        // only an all-zero colour becomes the fully transparent 0.
        row[x] = (black_transparent && rgb == 0) ? 0 : (0xFF000000u | rgb);
      }
    }
    // Cairo must be told that its pixel memory was written directly before the surface is drawn
    // from.
    cairo_surface_mark_dirty(s);
  }
  bitmaps_[key] = s;
  return s;
}

std::string Renderer::font_file(const ELEMENT_STRING& e) {
  return find_font_file(font_name(e), e.font_weight);
}

TextLayout Renderer::layout_text(const ELEMENT_STRING& e, const std::string& text) {
  // A readout shows few texts again and again (the live panel lays each one out for every
  // change of its gauge): measured once each.
  const auto key = std::make_pair(&e, text);
  if (auto it = layouts_.find(key); it != layouts_.end()) return it->second;
  // Layouts own no surfaces, so a full cache is simply cleared.
  if (layouts_.size() >= max_cached) layouts_.clear();
  return layouts_.emplace(key, measure_text(e, text)).first->second;
}

TextLayout Renderer::measure_text(const ELEMENT_STRING& e, const std::string& text) {
  // A 1 x 1 scratch surface exists only to give a context that can measure text.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  double em = vk4::rules::string_em(e.box_h);
  set_font(cr, font_name(e), e.font_weight, em);
  cairo_text_extents_t t;
  cairo_text_extents(cr, text.c_str(), &t);
  // Example: if the text advances 120 pixels in a 100-pixel box, the em is scaled by 100/120,
  // bringing the advance to about 100. The positive check keeps the division away from zero.
  if (t.x_advance > e.box_w && t.x_advance > 0) {
    em *= e.box_w / t.x_advance;
    set_font(cr, font_name(e), e.font_weight, em);
  }
  // The digit's height is measured at the final em, after any shrinking, and handed to
  // string_baseline.
  cairo_text_extents_t digit;
  cairo_text_extents(cr, "0", &digit);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return {em, static_cast<double>(e.header.position.x),
          vk4::rules::string_baseline(e.header.position.y, e.box_h, digit.height)};
}

void Renderer::draw(cairo_t* cr, const host::Instance& g, DrawOptions o) {
  const host::Module& m = g.module();
  const auto& elements = g.elements();
  // On a gauge shown at another scale each picture is smoothed bilinearly: cheaper than
  // Cairo's default, and alike for the small factors a layout uses.
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  // Only the linear part of the matrix counts: a translation alone leaves pictures pixel-aligned
  // and unfiltered.
  const bool scaled = matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 || matrix.yx != 0;
  auto paint = [&] {
    if (scaled) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
  };
  // Both bounds are inclusive; the default last index SIZE_MAX draws every element.
  for (size_t i = o.first_element; i < elements.size() && i <= o.last_element; ++i) {
    const host::ElementState& s = elements[i];
    const ELEMENT_HEADER& e = *s.element;
    const bool transparent = (e.image_flags & IMAGE_TRANSPARENT) != 0;
    // Each element's source and filter are saved and restored, so nothing set for one element
    // reaches the next.
    cairo_save(cr);
    switch (e.kind) {
      case ELEMENT_KIND_STATIC_IMAGE:
      case ELEMENT_KIND_ICON: {
        // An icon's frame counts on from its first bitmap id, so frame 2 of bitmap 10 draws bitmap
        // 12.
        const int32_t id = e.kind == ELEMENT_KIND_ICON ? e.bitmap + s.frame : e.bitmap;
        if (cairo_surface_t* b = bitmap(m, id, transparent)) {
          cairo_set_source_surface(cr, b, e.position.x, e.position.y);
          paint();
        }
        break;
      }
      case ELEMENT_KIND_NEEDLE: {
        if (cairo_surface_t* b = bitmap(m, e.bitmap, transparent)) {
          const Turned& t = turned(b, e.pivot, s.degrees);
          // The turned picture is shifted by its own pivot, so the pivot lands on the element's
          // position.
          cairo_set_source_surface(cr, t.surface, e.position.x - t.pivot_x,
                                   e.position.y - t.pivot_y);
          paint();
        }
        break;
      }
      case ELEMENT_KIND_STRING: {
        // The STRING kind is what lets the header be read as the start of an ELEMENT_STRING;
        // text_box never returns null, so no check is needed.
        const auto& str = reinterpret_cast<const ELEMENT_STRING&>(e);
        cairo_set_source_surface(cr, text_box(str, s.text), e.position.x, e.position.y);
        paint();
        break;
      }
      case ELEMENT_KIND_SLIDER: {
        if (cairo_surface_t* b = bitmap(m, e.bitmap, transparent)) {
          const auto [dx, dy] = slider_offset(s);
          cairo_set_source_surface(cr, b, e.position.x + dx, e.position.y + dy);
          paint();
        }
        break;
      }
      default:
        break;
    }
    cairo_restore(cr);
  }
}

Picture Renderer::draw(const host::Instance& g, DrawOptions o) {
  const host::Size size = g.size();
  // A new picture starts transparent, so whatever the elements leave uncovered stays transparent.
  Picture p(size.w, size.h);
  cairo_t* cr = cairo_create(p.surface());
  draw(cr, g, o);
  cairo_destroy(cr);
  return p;
}

void Renderer::draw_placed(cairo_t* cr, const host::Instance& g, DrawOptions o) {
  cairo_save(cr);
  // The translation comes before the scale, so the position is in panel pixels and is not
  // enlarged.
  cairo_translate(cr, g.position().x, g.position().y);
  if (g.scale() != 1) {
    // Nothing outside the gauge's own rectangle: the smoothing would blur its edge into
    // the panel's pixels next to it.
    const host::Size shown = g.shown_size();
    cairo_rectangle(cr, 0, 0, shown.w, shown.h);
    cairo_clip(cr);
    cairo_scale(cr, g.scale(), g.scale());
  }
  draw(cr, g, o);
  cairo_restore(cr);
}

void Renderer::draw_backdrop(cairo_t* cr, const host::Layout& l) {
  cairo_save(cr);
  set_rgb(cr, l.colour);
  cairo_paint(cr);
  // Font and colour are set anew for every placard, since each draw below changes the context's
  // source.
  for (const host::Placard& p : l.placards) {
    set_font(cr, "Liberation Sans", 700, 1);
    cairo_text_extents_t cap;
    cairo_text_extents(cr, "H", &cap);
    // The size is a capital's height: the font's em from the face's own capitals.
    set_font(cr, "Liberation Sans", 700, p.size / (cap.height > 0 ? cap.height : 0.72));
    cairo_text_extents_t t;
    cairo_text_extents(cr, p.text.c_str(), &t);
    const double x = p.align == host::Placard::Align::Left     ? p.at.x
                     : p.align == host::Placard::Align::Centre ? p.at.x - t.x_advance / 2
                                                               : p.at.x - t.x_advance;
    set_rgb(cr, p.colour);
    // The baseline sits p.size below the top, so capitals span from at.y down to the baseline.
    cairo_move_to(cr, x, p.at.y + p.size);
    cairo_show_text(cr, p.text.c_str());
    if (p.rule) {
      // Rounding plus half a pixel lets the 1-pixel line cover exactly one pixel row: at.y 100 and
      // size 10 give round(114.5) + 0.5 = 115.5, filling row 115.
      const double y = std::round(p.at.y + p.size * 1.45) + 0.5;
      cairo_set_line_width(cr, 1);
      cairo_move_to(cr, std::round(x), y);
      cairo_line_to(cr, std::round(x + t.x_advance), y);
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
}

Picture Renderer::draw_panel(const host::Host& h, const host::Layout& l) {
  Picture p(l.width, l.height);
  cairo_t* cr = cairo_create(p.surface());
  // The backdrop is painted first, then instances in the host's order, each later one over the
  // earlier.
  draw_backdrop(cr, l);
  for (const auto& g : h.instances()) draw_placed(cr, *g);
  cairo_destroy(cr);
  return p;
}

void draw_hotspots(cairo_t* cr, const host::Instance& g, double x0, double y0, double scale,
                   const std::vector<std::string>& labels) {
  const auto areas = g.areas();
  cairo_save(cr);
  set_font(cr, "DejaVu Sans", 700, 10);
  for (size_t i = 0; i < areas.size(); ++i) {
    const PIXBOX& b = areas[i]->box;
    const double x = x0 + b.x * scale, y = y0 + b.y * scale;
    // The rectangle is inset half a pixel and made one pixel smaller, so its 1-pixel outline falls
    // on the box's own edge pixels.
    cairo_rectangle(cr, x + 0.5, y + 0.5, b.w * scale - 1, b.h * scale - 1);
    cairo_set_source_rgba(cr, 1.0, 0.85, 0.1, 0.20);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1.0, 0.85, 0.1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Labels pair with areas by index; an area without a label, or with an empty one, is only
    // outlined.
    if (i < labels.size() && !labels[i].empty()) {
      cairo_text_extents_t t;
      cairo_text_extents(cr, labels[i].c_str(), &t);
      cairo_rectangle(cr, x + 1, y + 1, t.x_advance + 4, 13);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1.0, 0.9, 0.3);
      cairo_move_to(cr, x + 3, y + 11);
      cairo_show_text(cr, labels[i].c_str());
    }
  }
  cairo_restore(cr);
}

}  // namespace render
