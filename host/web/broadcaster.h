// The live panel's stream of messages: each message numbered, the last few kept, and each
// reader handed what it has not seen yet, or a snapshot of everything when it is new or
// fell too far behind.
//
// Threads: the panel runner posts, with the panel's lock held (so messages are numbered in
// the order the panel changed); the server's threads read with next(); start/stop/close
// come from the live panel's owner. Its own lock guards it; it never calls back into the
// panel with that lock held, nor wakes the readers with it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "host/web/requests.h"

namespace web {

class Broadcaster {
 public:
  // Makes a snapshot of everything shown, numbered with the last message's seq (which it
  // reads from seq() while it holds the panel still), and returns it with that seq.
  using Snapshot = std::function<std::string(uint64_t& seq)>;
  explicit Broadcaster(Snapshot snapshot) : snapshot_(std::move(snapshot)) {}

  // Numbers `message`, whose first member is its "seq" (any value until then), keeps it and
  // wakes the readers. Returns its seq.
  uint64_t post(json message);
  uint64_t seq();  // the last message's

  // A reader starts with seq 0 and calls next() again and again: it gets a snapshot first
  // (and again if it fell too far behind), then each message after the last it saw, waiting
  // up to `wait_ms` for one. Returns false when the streams end; `out` is empty when
  // nothing came.
  bool next(uint64_t& seq, std::string& out, int wait_ms);

  // The panel runs (readers wait for news) or has stopped (they end at their next wait).
  void set_running(bool running);
  // Ends every stream at once (the server is stopping).
  void close();
  // Called after each new message and when the streams close: it must only hand the news
  // on (wake the readers' writers), never call back in.
  void on_message(std::function<void()> f);

 private:
  struct Message {
    uint64_t seq;
    std::string text;
  };
  static constexpr size_t kept = 256;

  Snapshot snapshot_;
  std::mutex m_;
  std::condition_variable changed_;
  std::deque<Message> recent_;
  uint64_t seq_ = 0;
  bool running_ = false;
  bool closed_ = false;
  std::mutex wake_m_;  // guards on_message_, called without m_ held
  std::function<void()> on_message_;
};

}  // namespace web
