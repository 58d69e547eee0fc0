#include "host/web/live_panel.h"

#include <filesystem>

#include "host/core/labels.h"
#include "host/core/leftovers.h"
#include "host/core/paths.h"
#include "host/core/text_file.h"

namespace fs = std::filesystem;

namespace web {

namespace {
constexpr char scratch_prefix[] = "gaugehost-serve-";
}

LivePanel::LivePanel(const PanelOptions& o)
    : instance_(host::random_hex(16)),
      scratch_(host::utf8(fs::temp_directory_path() / host::own_name(scratch_prefix, ""))),
      stream_([this](uint64_t& seq) { return runner_->snapshot(seq); }) {
  // What servers killed before left behind.
  host::remove_leftovers(host::utf8(fs::temp_directory_path()), scratch_prefix, "");
  host::remove_leftovers(host::utf8(fs::temp_directory_path()), host::probe_prefix, "");
  std::optional<LayoutFile> file;
  if (o.editable) {
    file = read_layout_file(o.layout);
    host::remove_leftovers(host::utf8(host::file_path(o.layout).parent_path()),
                           temp_prefix(o.layout), ".tmp");
  }
  const host::Layout layout = file ? file->layout : host::read_layout(o.layout);
  runner_ = std::make_unique<PanelRunner>(layout, o.module_path, instance_, stream_);
  scenarios_ = std::make_unique<ScenarioRunner>(*runner_, o.scenarios, o.module_path, scratch_);
  if (file)
    edit_ = std::make_unique<EditSession>(std::move(*file), *runner_, o.module_path, scratch_);
  feed_options_ = o.feed;
  make_feed(nullptr);
}

void LivePanel::make_feed(boost::asio::io_context* network) {
  if (feed_) {
    feed_->stop();
    // The model's way to the feed goes first, then the feed.
    runner_->attach_feed({}, nullptr, false);
    feed_.reset();
  }
  if (!feed_options_) return;
  const FeedOptions& o = *feed_options_;
  PanelRunner& r = *runner_;
  std::map<uint32_t, std::string> origins;
  for (const feed::Input& in : o.mapping.inputs)
    if (in.var) origins[*in.var] = in.name;
  feed_ = std::make_unique<feed::Feed>(
      o.source, o.mapping, o.controls,
      [&r](const std::vector<std::pair<uint32_t, double>>& sets) { r.feed_values(sets); },
      [&r](const json& status) { r.feed_status(status); }, network);
  feed::Feed& f = *feed_;
  r.attach_feed(
      std::move(origins), [&f](const host::KeyEvent& e) { f.event(e.id, e.value); }, o.model_holds);
  r.feed_status(f.status());
}

void LivePanel::serve_feed_on(boost::asio::io_context* network) {
  if (network != nullptr) return make_feed(network);
  feed_options_.reset();
  make_feed(nullptr);
}

LivePanel::~LivePanel() {
  stop();
  feed_options_.reset();
  make_feed(nullptr);
  edit_.reset();
  scenarios_.reset();
  runner_.reset();
  std::error_code ec;
  fs::remove_all(host::file_path(scratch_), ec);
}

void LivePanel::start() {
  if (feed_) feed_->start();
  runner_->start();
}

void LivePanel::stop() {
  // The feed first: it calls into the runner.
  if (feed_) feed_->stop();
  // A scenario ends at its next command or frame, also on a panel never started.
  scenarios_->stop_all();
  runner_->stop();
}

json LivePanel::panel() {
  // The slow parts (labelling the mouse areas, probing modules for the editor) one gauge
  // or module a hold of the lock, so that a press never waits long behind them.
  for (bool more = true; more;) {
    auto lk = runner_->lock();
    more = runner_->label_one() || (edit_ && edit_->probe_one());
  }
  auto lk = runner_->lock();
  json description = runner_->describe();
  if (edit_) edit_->describe(description);
  return description;
}

EditSession& LivePanel::editing() {
  if (!edit_)
    throw BadRequest(403,
                     "this panel is not open for editing: start it with gaugehost serve --edit "
                     "LAYOUT");
  return *edit_;
}

}  // namespace web
