// Writes a Cairo image as the panel's bitmap format: an uncompressed 24-bit bottom-up BMP.
#pragma once

#include <cairo.h>

#include <string>

namespace art {

// The whole file: file header, BITMAPINFOHEADER, pixel rows padded to four bytes.
std::string encode_bmp(cairo_surface_t* surface);

}  // namespace art
