// The edges of the panel's pictures. Pure black is transparent, so a shape smoothed
// against black keeps a ring of near-black pixels: a dark halo round dials, knobs and
// legends on any panel lighter than the art. So the pictures are drawn on a transparent
// canvas and flattened with hard outer edges (smoothing between shapes inside a picture
// stays), and what halo is left is counted.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace art {

// Pixels darker than this in every channel are written as pure black, the transparent
// colour: nothing shows a speck of almost-black.
inline constexpr int transparent_below = 6;

// A pixel of a flattened (RGB24) picture, 0xRRGGBB: 0 is transparent black. The caller
// flushes the surface first.
uint32_t rgb_at(cairo_surface_t* rgb24, int x, int y);

// An RGB24 copy of a drawn ARGB32 picture: a pixel at least half covered keeps its
// colour, made opaque; any other, and any darker than transparent_below, is pure black.
// The caller destroys the copy.
cairo_surface_t* flatten(cairo_surface_t* argb);

// The halo left in a flattened picture: pixels that are not black but dark (no channel
// above 16) and touch a pure-black pixel above, below or beside them.
int dark_fringe(cairo_surface_t* rgb24);

// The most a picture may keep: none. The panel's colours are none of them that dark (the
// darkest, the outlines, is 22), and flattened, all 141 pictures have none (drawn on black
// as before, 84 of them had 2,379 between them).
inline constexpr int dark_fringe_limit = 0;

}  // namespace art
