// A contact sheet: many pictures with a title and a caption under each, laid out in rows
// on one picture, so that a reviewer sees every gauge in its states at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/render/renderer.h"

namespace render {

class ContactSheet {
 public:
  void add(std::string title, std::string caption, Picture picture);
  size_t size() const { return cells_.size(); }
  // The pictures in the order added, left to right in rows no wider than `width` (a
  // picture wider than that has a row of its own), over one colour (0xRRGGBB); the
  // captions are light on a dark colour and dark on a light one.
  Picture compose(int width, uint32_t colour) const;

 private:
  struct Cell {
    std::string title, caption;
    Picture picture;
  };
  std::vector<Cell> cells_;
};

}  // namespace render
