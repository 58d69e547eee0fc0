#include "host/web/broadcaster.h"

#include <chrono>

namespace web {

uint64_t Broadcaster::post(json message) {
  uint64_t seq;
  {
    std::lock_guard<std::mutex> lk(m_);
    seq = ++seq_;
    message["seq"] = seq;
    recent_.push_back({seq, wire(message)});
    if (recent_.size() > kept) recent_.pop_front();
    changed_.notify_all();
  }
  // The readers woken here take the messages under m_: it is free by now, so they do not
  // wake only to wait for it.
  std::lock_guard<std::mutex> lk(wake_m_);
  if (on_message_) on_message_();
  return seq;
}

uint64_t Broadcaster::seq() {
  std::lock_guard<std::mutex> lk(m_);
  return seq_;
}

bool Broadcaster::next(uint64_t& seq, std::string& out, int wait_ms) {
  out.clear();
  std::unique_lock<std::mutex> lk(m_);
  if (closed_) return false;
  // A new reader, or one that missed messages no longer kept: everything afresh.
  if (seq == 0 || seq > seq_ || (!recent_.empty() && seq + 1 < recent_.front().seq)) {
    lk.unlock();
    out = snapshot_(seq);
    return true;
  }
  // Not waiting at all is no timed wait: that would cost a system call each time.
  if (wait_ms > 0)
    changed_.wait_for(lk, std::chrono::milliseconds(wait_ms),
                      [&] { return seq_ > seq || !running_ || closed_; });
  if (!running_ || closed_) return false;
  for (const Message& m : recent_)
    if (m.seq > seq) {
      if (!out.empty()) out += '\n';
      out += m.text;
      seq = m.seq;
    }
  return true;
}

void Broadcaster::set_running(bool running) {
  std::lock_guard<std::mutex> lk(m_);
  running_ = running;
  changed_.notify_all();
}

void Broadcaster::close() {
  {
    std::lock_guard<std::mutex> lk(m_);
    closed_ = true;
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> lk(wake_m_);
  if (on_message_) on_message_();
}

void Broadcaster::on_message(std::function<void()> f) {
  std::lock_guard<std::mutex> lk(wake_m_);
  on_message_ = std::move(f);
}

}  // namespace web
