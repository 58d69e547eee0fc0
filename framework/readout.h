// What a gauge with a digital readout adds: its string routine's one write.
#pragma once

#include "framework/format.h"
#include "framework/host_interface.h"

namespace vk4 {

// A string routine's one write: formatted, bounded by the host's buffer, terminated.
inline void write_text(ELEMENT_STRING* e, const Format& format, double value) {
  format_fixed(e->text, TEXT_BUFFER_SIZE, format, value);
}

}  // namespace vk4
