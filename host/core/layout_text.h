// Writing a layout back to its file after an edit, so that the file differs from the one
// loaded only where something changed: its key order, spacing, comments and placards stay
// as they were written, and an edit undone writes the same bytes again.
#pragma once

#include <string>
#include <vector>

#include "host/core/layout.h"

namespace host {

// The text of `after`, made from `text` (the file as loaded, which parsed as `before`).
// `origin[i]` says which gauge of `before` after.gauges[i] is (its place, scale and
// position in the list may have changed), or -1 for a gauge added since. Only the panel's
// size and colour and the gauges' list, places and scales are written; names, comments
// and placards are kept as the text has them. Throws LayoutError if `text` does not hold
// the layout `before` describes.
std::string edited_layout_text(const std::string& text, const Layout& before, const Layout& after,
                               const std::vector<int>& origin);

// The text of a new layout file holding `l` (its size, colour and gauges), in the style of
// the project's own layouts: one gauge a line.
std::string new_layout_text(const Layout& l);

}  // namespace host
