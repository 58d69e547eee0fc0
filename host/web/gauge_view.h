// What the page needs to draw a gauge itself: each element described once (kind, place,
// bitmap, font), and its state as the host computed it (a needle's direction, an icon's
// frame, a string's text and where it sits, a slider's offset). Plain functions over a
// host and a renderer; the caller holds whatever lock guards them.
#pragma once

#include <string>
#include <vector>

#include "host/core/host.h"
#include "host/render/renderer.h"
#include "host/web/requests.h"

namespace web {

// A gauge as the page draws it: name, module (its index in the host's modules), place,
// size, scale, mouse areas (with `labels`: what a click on each sends) and elements.
// `fonts` collects the font files its strings use: an element names a font by its index
// there.
json describe_gauge(const host::Host& h, const host::Instance& g,
                    const std::vector<std::string>& labels, render::Renderer& renderer,
                    std::vector<std::string>& fonts);
// Each element's state, in the order of describe_gauge's elements.
json element_states(const host::Instance& g, render::Renderer& renderer);

// "#RRGGBB"
std::string colour_text(uint32_t c);
// Bytes as base64, for a picture inside a JSON answer.
std::string base64(const std::string& in);

}  // namespace web
