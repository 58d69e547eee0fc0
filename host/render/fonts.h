// The font files strings are drawn with. A module names a font and a weight; a table maps
// the names this panel and its kind use to the free faces of the same metrics (Liberation,
// DejaVu), so that the same file draws the same text on every system. The files are looked
// for in the "fonts" folder beside the program (what the Windows download ships), then,
// on Linux, where fontconfig says the face is installed.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

namespace render {

// The file name (no folder) of the face that draws `name` at `weight` (100 to 900; 600 and
// above is bold). A name the table does not know is drawn in Liberation Sans.
std::string_view font_file_name(std::string_view name, int weight);

// The whole path of that file, as UTF-8. Throws std::runtime_error naming the file and
// where it was looked for when it is nowhere.
// Looked up once a name and weight in a process.
std::string find_font_file(std::string_view name, int weight);

// Cairo's face of that file, loaded once in a process and kept to its end.
cairo_font_face_t* font_face(std::string_view name, int weight);

// Sets a context's font: that face, `em` units high, smoothed in grey and not hinted, so
// that the outlines and the advances are the font's own on every system.
void set_font(cairo_t* cr, std::string_view name, int weight, double em);

}  // namespace render
