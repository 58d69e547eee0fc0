/*
 * Lays out titled pictures in rows on one sheet, in two passes over cells_. The first pass
 * measures each cell's width with a throwaway context and places the cells left to right, wrapping
 * to a new row when the next cell would pass `width`. The second pass makes a picture of the
 * measured size, fills it with the colour, and paints each picture centred over its text. Under
 * each picture go a bold title and a caption, dark or light depending on the brightness of the
 * colour.
 */
#include "host/render/contact_sheet.h"

#include <algorithm>

#include "host/render/fonts.h"

namespace render {
namespace {

constexpr int margin = 16;      // round the sheet and between cells
constexpr int caption_gap = 6;  // between a picture and its title
constexpr double title_size = 12, caption_size = 11;
constexpr int caption_height = 34;  // the title's line and the caption's

void font(cairo_t* cr, double size, bool bold) {
  // The font is looked up through set_font, so a font file that is missing throws here during
  // measuring.
  set_font(cr, "Liberation Sans", bold ? 700 : 400, size);
}

double text_width(cairo_t* cr, const std::string& text, double size, bool bold) {
  font(cr, size, bold);
  cairo_text_extents_t t;
  cairo_text_extents(cr, text.c_str(), &t);
  // Uses the advance rather than the ink width, so trailing spaces count towards a cell's width.
  return t.x_advance;
}

}  // namespace

void ContactSheet::add(std::string title, std::string caption, Picture picture) {
  cells_.push_back({std::move(title), std::move(caption), std::move(picture)});
}

Picture ContactSheet::compose(int width, uint32_t colour) const {
  // Each cell as wide as its picture or its longest line; rows filled left to right.
  Picture scratch(1, 1);
  cairo_t* measure = cairo_create(scratch.surface());
  struct Placed {
    int x, y, w;
  };
  std::vector<Placed> placed;
  int x = margin, y = margin, row_height = 0, sheet_width = margin;
  for (const Cell& c : cells_) {
    // The +1 covers the fraction lost when the width is truncated: a text 57.4 wide gets a cell of
    // 58.
    const int w = std::max(
        {c.picture.width(), static_cast<int>(text_width(measure, c.title, title_size, true)) + 1,
         static_cast<int>(text_width(measure, c.caption, caption_size, false)) + 1});
    const int h = c.picture.height() + caption_gap + caption_height;
    // A row's first cell is placed even when it is too wide, so an oversized picture gets a row to
    // itself. With width 300 and cells 200 wide, the second cell gives 232 + 200 + 16 = 448 > 300
    // and moves to a new row.
    if (x > margin && x + w + margin > width) {
      x = margin;
      y += row_height + margin;
      row_height = 0;
    }
    placed.push_back({x, y, w});
    x += w + margin;
    row_height = std::max(row_height, h);
    // x has already passed the cell and its margin, so the sheet's width includes the right-hand
    // margin.
    sheet_width = std::max(sheet_width, x);
  }
  cairo_destroy(measure);

  // The height ends at the last row plus a margin; with no cells the sheet is 16 wide and 32 high.
  Picture sheet(std::max(sheet_width, 1), y + row_height + margin);
  cairo_t* cr = cairo_create(sheet.surface());
  const double r = ((colour >> 16) & 0xFF) / 255.0, g = ((colour >> 8) & 0xFF) / 255.0,
               b = (colour & 0xFF) / 255.0;
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  // Weighs the channels with the Rec. 709 luma coefficients; above half means a light background,
  // which gets dark text.
  const bool light = 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.5;
  for (size_t i = 0; i < cells_.size(); ++i) {
    const Cell& c = cells_[i];
    const Placed& p = placed[i];
    cairo_set_source_surface(cr, c.picture.surface(), p.x + (p.w - c.picture.width()) / 2, p.y);
    cairo_paint(cr);
    const double text_y = p.y + c.picture.height() + caption_gap;
    font(cr, title_size, true);
    light ? cairo_set_source_rgb(cr, 0.08, 0.08, 0.08) : cairo_set_source_rgb(cr, 0.92, 0.92, 0.9);
    // Cairo places text by its baseline, so the title's baseline sits one title size below the
    // picture gap, and the caption's sits a further 4 plus one caption size lower.
    cairo_move_to(cr, p.x, text_y + title_size);
    cairo_show_text(cr, c.title.c_str());
    font(cr, caption_size, false);
    light ? cairo_set_source_rgb(cr, 0.25, 0.25, 0.25) : cairo_set_source_rgb(cr, 0.7, 0.72, 0.74);
    cairo_move_to(cr, p.x, text_y + title_size + 4 + caption_size);
    cairo_show_text(cr, c.caption.c_str());
  }
  cairo_destroy(cr);
  return sheet;
}

}  // namespace render
