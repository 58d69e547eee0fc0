/*
 * Writes a trace as JSON Lines: one compact object per line, with "op" as its first key because
 * ordered_json keeps insertion order. The constructor opens the file and close() flushes it,
 * throwing on any write error; the destructor closes it without reporting errors. Gauges are named
 * by their name, and a call made by no gauge is written as null.
 */
#include "host/script/trace.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "host/core/names.h"
#include "host/core/paths.h"

namespace script {

using json = nlohmann::ordered_json;

namespace {
// A null instance becomes JSON null rather than a name.
json who(const host::Instance* i) { return i != nullptr ? json(i->name()) : json(nullptr); }
}  // namespace

Trace::Trace(const std::string& path) : path_(path), f_(host::open_file(path, "wb")) {
  if (f_ == nullptr)
    throw std::runtime_error("cannot write the trace " + path + ": " + std::strerror(errno));
}

void Trace::close() {
  if (f_ == nullptr) return;
  // errno is saved before fclose because fclose may change it. The error reported is the flush's
  // own if the flush failed, otherwise fclose's.
  const bool ok = std::fflush(f_) == 0 && std::ferror(f_) == 0;
  const int error = errno;
  const bool closed = std::fclose(f_) == 0;
  // Cleared before any throw, so the destructor never closes the file a second time.
  f_ = nullptr;
  if (!ok || !closed)
    throw std::runtime_error("cannot write the trace " + path_ + ": " +
                             std::strerror(ok ? errno : error));
}

Trace::~Trace() {
  if (f_ != nullptr) std::fclose(f_);
}

// Non-finite values are written as the strings "nan", "inf" and "-inf" because JSON has no such
// numbers.
json Trace::number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

std::string Trace::hex(uint32_t v) { return host::hex(v); }

void Trace::write(const json& j) {
  // An indent of -1 keeps each record on a single line. The replace handler turns invalid UTF-8
  // into U+FFFD instead of throwing.
  const std::string s = j.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fputs(s.c_str(), f_);
  std::fputc('\n', f_);
}

void Trace::op(int line, const char* name, json fields) {
  json j;
  j["op"] = name;
  j["line"] = line;
  // Fields are added after "op" and "line", so those two keys come first in each record.
  for (auto& [k, v] : fields.items()) j[k] = v;
  write(j);
}

void Trace::service(const host::Instance& g, int32_t code, uint32_t extra) {
  write({{"op", "service"}, {"gauge", g.name()}, {"code", code}, {"extra", extra}});
}

void Trace::value(const host::Instance& g, size_t element, const host::ElementState& s) {
  // Element indexes are written from 1, so element 0 appears as 1.
  json j = {{"op", "value"},
            {"gauge", g.name()},
            {"element", element + 1},
            {"kind", host::element_kind_name(s.kind)}};
  // A static image returns here, and no record at all is written for it.
  if (s.kind == ELEMENT_KIND_STATIC_IMAGE) return;
  j["source"] = number(s.source);
  j["result"] = number(s.value);
  switch (s.kind) {
    case ELEMENT_KIND_ICON:
      j["frame"] = s.frame;
      break;
    case ELEMENT_KIND_NEEDLE:
      // Rounding to six decimals keeps float noise out of the trace, so 45.0000001 is written as
      // 45.
      j["degrees"] = number(std::round(s.degrees * 1e6) / 1e6);
      break;
    case ELEMENT_KIND_STRING:
      j["text"] = s.text;
      break;
    case ELEMENT_KIND_SLIDER:
      j["result_y"] = number(s.value_y);
      j["offset"] = json::array({number(s.offset_x), number(s.offset_y)});
      break;
    default:
      break;
  }
  write(j);
}

void Trace::handler(const host::Instance& g, size_t area, PIXPOINT p, uint32_t flags,
                    int32_t result) {
  write({{"op", "handler"},
         {"gauge", g.name()},
         {"area", area + 1},
         {"x", p.x},
         {"y", p.y},
         {"flags", hex(flags)},
         {"result", result}});
}

void Trace::key_event(const host::Instance* from, const host::KeyEvent& e) {
  write({{"op", "trigger_key_event"},
         {"gauge", who(from)},
         {"event", hex(e.id)},
         {"value", e.value}});
}

void Trace::lookup(const host::Instance* from, const MODULE_VAR& v) {
  // Int32 variables are written as integers. Every other variable goes through number().
  json value = v.type == VAR_TYPE_INT32 ? json(v.value.i) : number(v.value.d);
  write({{"op", "lookup_var"}, {"gauge", who(from)}, {"var", hex(v.id)}, {"value", value}});
}

void Trace::named(const host::Instance* from, const char* op, const std::string& name,
                  int32_t result) {
  write({{"op", op}, {"gauge", who(from)}, {"name", name}, {"result", result}});
}

}  // namespace script
