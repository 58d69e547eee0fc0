// The options of an outside feed, shared by serve and feed record.
#pragma once

#include <string>

#include "host/cli/common.h"
#include "host/web/live_panel.h"

namespace cli {

struct FeedArgs {
  std::string source;    // --feed
  std::string mapping;   // --mapping
  std::string controls;  // --controls ("" for the feed's default)
  std::string bind = "127.0.0.1", from = "127.0.0.1";
  std::string model = "compute";
  bool print_fgfs_options = false;
};

// --feed, --mapping, --feed-bind, --feed-from; with `for_serve` also --controls,
// --feed-model and --print-fgfs-options.
void add_feed_options(CLI::App& c, FeedArgs& a, bool for_serve);
// What they ask for, the mapping read and checked (throws with a one-line reason).
web::FeedOptions feed_options(const FeedArgs& a);
// --print-fgfs-options: the protocol file's place and FlightGear's options.
std::string fgfs_options(const FeedArgs& a);

}  // namespace cli
