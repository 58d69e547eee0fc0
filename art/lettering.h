// The size of the panel's lettering. Every legend and number is drawn in one face, hinted
// for the pixel grid, and is measured as drawn: the height of its capitals in pixels at
// the bitmap's own size. Below the minimum a legend cannot be read at a glance.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "art/sweep.h"
#include "framework/drawing_rules.h"

namespace art {

// Capitals (and numerals) of fewer pixels than this are refused.
inline constexpr int min_cap_height = vk4::rules::min_cap_height;

// The height in pixels of a capital H in the context's current font, drawn as the context
// draws (its transformation, its font options).
int cap_height(cairo_t* cr);

// The labels whose capitals are shorter than min_cap_height, each as
// "\"TEXT\" N px".
std::vector<std::string> too_small(const std::vector<InkBox>& labels);

}  // namespace art
