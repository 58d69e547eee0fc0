/*
 * Supplies the outside-feed options shared by serve and feed record, and the feed subcommand with
 * its record and protocol subcommands. add_feed_options binds the flags to a FeedArgs.
 * feed_options turns those strings into web::FeedOptions: it parses the source and the controls
 * destination, checks the addresses and loads the mapping that fits the source's kind. record and
 * fgfs_options both start from that result. record runs a feed::Feed whose tap writes each packet
 * as a JSON line, and protocol writes the FlightGear protocol made from a mapping. Command-line
 * mistakes throw UsageError and file failures throw runtime_error.
 */
#include "host/cli/feed.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "host/cli/commands.h"
#include "host/core/paths.h"
#include "host/feed/feed.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

// The mapping a feed reads by: the file given, or the one its kind of packet goes with.
feed::Mapping mapping_for(const feed::Source& s, const std::string& file) {
  // The layout is "flightgear" or "plain" for live sources; for a replay, it is whatever
  // feed::recorded_source reads from the recording. Without --mapping the built-in mapping is
  // chosen, FlightGear's only for the flightgear layout. A given mapping must name the same
  // source, so a plain mapping on a FlightGear feed is refused as a usage error.
  const std::string layout = s.kind == feed::Source::Kind::FlightGear ? "flightgear"
                             : s.kind == feed::Source::Kind::Udp      ? "plain"
                                                                 : feed::recorded_source(s.file);
  if (file.empty())
    return layout == "flightgear" ? feed::flightgear_mapping() : feed::plain_mapping();
  feed::Mapping m = feed::read_mapping(file);
  if (m.source != layout)
    throw UsageError("--mapping " + file + " reads " + m.source + " packets; this feed sends " +
                     layout + " ones");
  return m;
}

// Where the shipped protocol file is: beside the program (the Windows download) or in the
// build's dist/flightgear.
std::string protocol_file() {
  // The first candidate that exists is returned normalized. If neither exists, the text names the
  // bare file and the command that writes it, because fgfs_options shows it to the user.
  const fs::path dir = host::program_dir();
  std::error_code ec;
  for (const fs::path& p :
       {dir / "flightgear" / "vk4-panel.xml", dir / ".." / "flightgear" / "vk4-panel.xml"})
    if (fs::exists(p, ec)) return host::utf8(p.lexically_normal());
  return "vk4-panel.xml (gaugehost feed protocol > vk4-panel.xml makes it)";
}

// Only the Windows console handler sets this; on POSIX, record waits on the signals themselves.
std::atomic<bool> stop_recording{false};
#if defined(_WIN32)
BOOL WINAPI on_console_stop(DWORD) {
  stop_recording = true;
  return TRUE;
}
#endif

struct RecordArgs {
  FeedArgs feed;
  std::string output;
  double seconds = 0;
};

int record(const RecordArgs& a) {
  // A replay source is refused up front, because record takes only live packets.
  if (a.feed.source.starts_with("replay:"))
    throw UsageError("feed record: records a live feed (flightgear, flightgear:PORT or udp:PORT)");
  web::FeedOptions o = feed_options(a.feed);
  std::FILE* out = host::open_file(a.output, "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + a.output);
  // closer closes the file if anything throws. On the normal path it is released and closed by
  // hand, so a failed close can be reported.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(out, std::fclose);
  // The first line is a header: the mapping's source, the feed's description and the start time in
  // UTC.
  const std::time_t now = std::time(nullptr);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  const nlohmann::ordered_json head = {
      {"recording", o.mapping.source}, {"from", o.source.describe()}, {"started", when}};
  std::fprintf(out, "%s\n", head.dump().c_str());
  std::mutex m;
  size_t count = 0;
  bool failed = false;
  // The feed gets an empty destination and a callback that ignores its argument; record uses only
  // the tap.
  feed::Feed f(
      o.source, o.mapping, feed::Destination{}, [](const auto&) {}, nullptr);
  // The tap writes under the mutex that the progress report also takes, so count and the file are
  // not used by both at once. Each packet becomes {t, data}, with t rounded to microseconds:
  // 1.23456789 becomes 1.234568. Invalid UTF-8 in data is replaced instead of making dump throw.
  // Once a write or flush fails, failed stays true.
  f.set_tap([&](double t, std::string_view data) {
    const nlohmann::ordered_json line = {{"t", std::round(t * 1e6) / 1e6}, {"data", data}};
    std::lock_guard<std::mutex> lk(m);
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    failed = failed || std::fprintf(out, "%s\n", text.c_str()) < 0 || std::fflush(out) != 0;
    ++count;
  });
#if defined(_WIN32)
  SetConsoleCtrlHandler(on_console_stop, TRUE);
#else
  // SIGINT and SIGTERM are blocked before the feed starts, and any thread created afterwards
  // inherits the mask. The signals then stay pending for sigtimedwait below instead of ending the
  // process.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
#endif
  f.start();
  char until[48] = "until Ctrl-C";
  if (a.seconds > 0) std::snprintf(until, sizeof until, "for %g s; Ctrl-C stops sooner", a.seconds);
  std::fprintf(stderr, "gaugehost: recording %s into %s (%s)\n", o.source.describe().c_str(),
               a.output.c_str(), until);
  const auto start = std::chrono::steady_clock::now();
  auto next_report = start + std::chrono::seconds(5);
  // Each pass waits 100 ms. On POSIX, sigtimedwait returns a signal number when Ctrl-C or SIGTERM
  // arrives, and that ends the loop. The time limit is checked on every pass, and every 5 s the
  // packet count goes to standard error.
  while (!stop_recording) {
#if defined(_WIN32)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
#else
    const timespec tick{0, 100'000'000};
    if (sigtimedwait(&stop, nullptr, &tick) > 0) break;
#endif
    const auto at = std::chrono::steady_clock::now();
    if (a.seconds > 0 && at - start >= std::chrono::duration<double>(a.seconds)) break;
    if (at >= next_report) {
      // next_report moves 5 s on from its previous value, not from now, so the reports keep to a 5
      // s grid.
      next_report += std::chrono::seconds(5);
      std::lock_guard<std::mutex> lk(m);
      std::fprintf(stderr, "gaugehost: %zu packets so far\n", count);
    }
  }
  // Stopping the feed comes before closing the file that the tap writes to.
  f.stop();
#if defined(_WIN32)
  SetConsoleCtrlHandler(on_console_stop, FALSE);
#endif
  // A write failure seen by the tap, or a failed close, is an error. The packet count is printed
  // only when both succeeded.
  if (failed || std::fclose(closer.release()) != 0)
    throw std::runtime_error("cannot write " + a.output + ": " + std::strerror(errno));
  std::fprintf(stderr, "gaugehost: recorded %zu packets into %s\n", count, a.output.c_str());
  return 0;
}

// Without --mapping the built-in FlightGear mapping is used; a mapping file must say source
// flightgear. The XML goes to standard output, or to the file, where a short write or a failed
// close throws.
int protocol(const std::string& mapping, const std::string& output) {
  const feed::Mapping m =
      mapping.empty() ? feed::flightgear_mapping() : feed::read_mapping(mapping);
  if (m.source != "flightgear")
    throw UsageError("--mapping " + mapping +
                     " reads plain packets; a FlightGear protocol needs "
                     "\"source\": \"flightgear\"");
  const std::string xml = feed::flightgear_protocol(m);
  if (output.empty()) {
    std::fputs(xml.c_str(), stdout);
    return 0;
  }
  std::FILE* f = host::open_file(output, "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + output);
  const bool written = std::fwrite(xml.data(), 1, xml.size(), f) == xml.size();
  if (std::fclose(f) != 0 || !written) throw std::runtime_error("cannot write " + output);
  return 0;
}

}  // namespace

// The defaults of --feed-bind and --feed-from come from FeedArgs and are shown in the help. The
// serve-only options come after the early return, so feed record offers only the first four.
void add_feed_options(CLI::App& c, FeedArgs& a, bool for_serve) {
  c.add_option("--feed", a.source,
               "an outside simulator's values: flightgear (its generic output on udp port " +
                   std::to_string(feed::flightgear_port) +
                   "), flightgear:PORT, udp:PORT (lines of NAME=VALUE or JSON objects)" +
                   (for_serve ? " or replay:FILE (a recording)" : ""))
      ->type_name("FEED");
  c.add_option("--mapping", a.mapping,
               "which of the feed's values sets which variable, and which event sets which "
               "property (docs/feeds.md); the default: FlightGear's, or the variables' own names")
      ->type_name("FILE");
  c.add_option("--feed-bind", a.bind, "the address the feed listens on")
      ->type_name("ADDR")
      ->capture_default_str();
  c.add_option("--feed-from", a.from,
               "the only address packets are taken from (any: every address)")
      ->type_name("ADDR")
      ->capture_default_str();
  if (!for_serve) return;
  c.add_option("--controls", a.controls,
               "where the panel's key events go as property changes: flightgear (its property "
               "server, port " +
                   std::to_string(feed::property_server_port) +
                   "; the default with --feed flightgear), telnet:HOST:PORT, udp:HOST:PORT or "
                   "none (the default otherwise)")
      ->type_name("TO");
  c.add_option("--feed-model", a.model,
               "compute: the systems model computes what the feed does not supply; hold: it "
               "moves nothing by itself")
      ->type_name("HOW")
      ->check(CLI::IsMember({"compute", "hold"}))
      ->capture_default_str();
  c.add_flag("--print-fgfs-options", a.print_fgfs_options,
             "print the options to start FlightGear with for this feed, and where its protocol "
             "file goes; then exit");
}

// Errors from the feed parsers are rethrown as UsageError with the option's name in front, so main
// exits with status 2. Empty --controls means the property server for a FlightGear source and none
// otherwise. "any" is stored as an empty from. The mapping comes last, once the source's kind is
// known.
web::FeedOptions feed_options(const FeedArgs& a) {
  web::FeedOptions o;
  try {
    o.source = feed::parse_source(a.source);
  } catch (const std::invalid_argument& e) {
    throw UsageError(std::string("--feed ") + e.what());
  }
  const bool flightgear = o.source.kind == feed::Source::Kind::FlightGear;
  try {
    o.controls = feed::parse_destination(!a.controls.empty() ? a.controls
                                         : flightgear        ? "flightgear"
                                                             : "none");
  } catch (const std::invalid_argument& e) {
    throw UsageError(std::string("--controls ") + e.what());
  }
  if (!feed::is_address(a.bind)) throw UsageError("--feed-bind: " + a.bind + " is not an address");
  if (a.from != "any" && !feed::is_address(a.from))
    throw UsageError("--feed-from: " + a.from + " is not an address (or any)");
  o.source.bind = a.bind;
  o.source.from = a.from == "any" ? "" : a.from;
  o.mapping = mapping_for(o.source, a.mapping);
  o.model_holds = a.model == "hold";
  return o;
}

std::string fgfs_options(const FeedArgs& a) {
  const web::FeedOptions o = feed_options(a);
  if (o.source.kind != feed::Source::Kind::FlightGear)
    throw UsageError("--print-fgfs-options goes with --feed flightgear");
  // FlightGear's folder is FG_ROOT when it is set. Outside Windows, a system install folder is
  // tried next. Otherwise the descriptive words stay for the user to read.
  std::string root = "FlightGear's data folder (FG_ROOT)";
  if (const auto env = host::environment("FG_ROOT")) root = *env;
#if !defined(_WIN32)
  else if (std::error_code ec; fs::is_directory("/usr/share/games/flightgear", ec))
    root = "/usr/share/games/flightgear";
#endif
  const std::string file = a.mapping.empty() ? protocol_file()
                                             : "the protocol of your mapping "
                                               "(gaugehost feed protocol --mapping " +
                                                   a.mapping + " > vk4-panel.xml)";
  const std::string to = o.source.bind == "0.0.0.0" ? "127.0.0.1" : o.source.bind;
  std::string out =
      "# Once: copy " + file + "\n#   into " + root +
      "/Protocol/ (FlightGear reads protocols there only).\n"
      "# Then start FlightGear with these options (one a line; lines with # are notes):\n"
      "--generic=socket,out,30," +
      to + "," + std::to_string(o.source.port) + ",udp,vk4-panel\n";
  // The property server polled 60 times a second (a bare --telnet=PORT polls 5 times:
  // a click would wait up to 200 ms there).
  if (o.controls.kind == feed::Destination::Kind::PropertyServer)
    out += "--telnet=socket,bi,60," + o.controls.host + "," + std::to_string(o.controls.port) +
           ",tcp\n";
  return out;
}

// The argument sets live in shared_ptrs that the run closure captures, because parsing fills them
// after add_feed returns. require_subcommand(1) lets exactly one of record and protocol be chosen,
// and the closure picks by whether record was parsed.
Command add_feed(CLI::App& program) {
  CLI::App* c = program.add_subcommand(
      "feed", "record an outside simulator's feed, or make its protocol file");
  c->require_subcommand(1);
  c->footer(
      "A feed sets the panel's variables from a running simulator (gaugehost serve --feed);\n"
      "docs/feeds.md tells the mapping file and how to connect FlightGear.");
  auto r = std::make_shared<RecordArgs>();
  CLI::App* rec = c->add_subcommand(
      "record", "record a feed's packets with their timing, for --feed replay:FILE");
  add_feed_options(*rec, r->feed, false);
  rec->get_option("--feed")->required();
  rec->add_option("-o,--output", r->output, "the recording (JSON Lines)")
      ->type_name("FILE")
      ->required();
  // Accepts a decimal from 0 to 86400, exponent forms included. 0 means no limit, because record
  // stops on time only when seconds is above 0.
  rec->add_option("--seconds", r->seconds, "stop after this long (without: at Ctrl-C)")
      ->type_name("S")
      ->check(CLI::Validator(
          [](std::string& v) -> std::string {
            double d = 0;
            const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
            const bool ok = !v.empty() && r.ec == std::errc() && r.ptr == v.data() + v.size() &&
                            d >= 0 && d <= 86400;
            return ok ? "" : "takes seconds from 0 to 86400, not " + v;
          },
          "0 to 86400"));
  auto p = std::make_shared<std::pair<std::string, std::string>>();
  CLI::App* proto = c->add_subcommand(
      "protocol", "FlightGear's protocol file for a mapping (its Protocol folder takes it)");
  proto->add_option("--mapping", p->first, "the mapping (default: the FlightGear mapping built in)")
      ->type_name("FILE");
  proto->add_option("-o,--output", p->second, "the file (default: standard output)")
      ->type_name("FILE");
  return {c, [r, p, rec] {
            if (rec->parsed()) return record(*r);
            return protocol(p->first, p->second);
          }};
}

}  // namespace cli
