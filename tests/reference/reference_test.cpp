// Every module against its reference entry, the way a host sees it: the gauge header,
// the bitmaps, the element chain field by field, the mouse table, the module variables
// it refreshes and when, and what each click sends. Runs on both targets: natively on
// the .so builds, and under Wine on the .gau files.
#include "tests/reference/reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "tests/behaviour/support.h"

namespace {

// Records the host operations a module calls, and the service call they came in.
struct Calls : host::Observer {
  struct Call {
    int32_t stage;
    std::string what;
    uint32_t looked_up = 0;  // the variable of a lookup_var
  };
  const host::Instance* watched = nullptr;
  int32_t stage = -1;
  std::vector<Call> calls;
  std::vector<int32_t> handler_results;

  void service(const host::Instance& i, int32_t code, uint32_t) override {
    if (&i == watched) stage = code;
  }
  void handler(const host::Instance& i, size_t, PIXPOINT, uint32_t, int32_t result) override {
    if (&i == watched) handler_results.push_back(result);
  }
  void lookup(const host::Instance* from, const MODULE_VAR& v) override {
    if (from == watched) calls.push_back({stage, "lookup " + std::to_string(v.id), v.id});
  }
  void key_event(const host::Instance* from, const host::KeyEvent& e) override {
    if (from == watched) calls.push_back({stage, "event " + std::to_string(e.id)});
  }
  void named(const host::Instance* from, const char* op, const std::string& name,
             int32_t) override {
    if (from == watched) calls.push_back({stage, std::string(op) + " " + name});
  }
  std::vector<uint32_t> lookups_at(int32_t code) const {
    std::vector<uint32_t> ids;
    for (const Call& c : calls)
      if (c.stage == code && c.looked_up != 0) ids.push_back(c.looked_up);
    return ids;
  }
};

class Reference : public ::testing::TestWithParam<const ref::Gauge*> {
 protected:
  const ref::Gauge& g = *GetParam();
  Calls calls;  // outlives the host, which calls it as it kills the instances
  host::Host host;

  // Places the modules the gauge needs ahead of it, then the gauge; nothing runs yet.
  host::Instance& place() {
    for (const std::string& before : g.before) host.place(host.load(test::module_file(before)));
    host::Instance& i = host.place(host.load(test::module_file(g.name)));
    calls.watched = &i;
    host.set_observer(&calls);
    return i;
  }
};

TEST(ReferenceTable, NamesEachOfTheFortySevenGaugesOnce) {
  std::set<std::string> names;
  for (const ref::Gauge* g : ref::all()) EXPECT_TRUE(names.insert(g->name).second) << g->name;
  EXPECT_EQ(names.size(), 47u);
}

TEST_P(Reference, DescriptorImportTableHeaderBitmapsAndElementChain) {
  host::Module& m = host.load(test::module_file(g.name));
  EXPECT_EQ(m.name(), g.name);
  // The descriptor's eight words and the import table's two entries.
  const GAUGESLINKAGE* l = m.linkage();
  EXPECT_EQ(l->module_id, 0x13u);
  EXPECT_NE(l->module_init, nullptr);
  EXPECT_NE(l->module_deinit, nullptr);
  EXPECT_EQ(l->host_word_4, 0u);
  EXPECT_EQ(l->host_word_5, 0u);
  EXPECT_EQ(l->module_version, 0x800u);
  EXPECT_EQ(l->gauge_header_table[1], nullptr);
  const GAUGESIMPORT* t = m.import_table();
  EXPECT_EQ(t->panels.id, 0x0Fu);
  EXPECT_EQ(t->end.id, 0u);
  EXPECT_EQ(t->end.pointer, nullptr);
  const GAUGEHDR* h = m.header();
  EXPECT_EQ(h->header_version, 800u);
  EXPECT_EQ(h->size_x_mm, 100u);
  EXPECT_EQ(h->size_y_mm, 0u);

  // Bitmaps: exactly these numbers, of these sizes.
  std::vector<int32_t> ids;
  for (const ref::Bitmap& b : g.bitmaps) ids.push_back(b.id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(m.bitmap_ids(), ids);
  for (const ref::Bitmap& b : g.bitmaps) {
    if (!m.has_bitmap(b.id)) continue;
    EXPECT_EQ(m.bitmap(b.id).w, b.w) << "bitmap 0x" << std::hex << b.id;
    EXPECT_EQ(m.bitmap(b.id).h, b.h) << "bitmap 0x" << std::hex << b.id;
  }

  const std::vector<ELEMENT_HEADER*> chain = m.element_tree();
  ASSERT_EQ(chain.size(), g.chain.size());
  for (size_t i = 0; i < chain.size(); ++i) {
    SCOPED_TRACE("element " + std::to_string(i + 1));
    const ELEMENT_HEADER* e = chain[i];
    const ref::Element& r = g.chain[i];
    ASSERT_EQ(e->kind, static_cast<uint32_t>(r.kind));
    EXPECT_EQ(e->bitmap, r.bitmap);
    EXPECT_EQ(e->position.x, r.x);
    EXPECT_EQ(e->position.y, r.y);
    EXPECT_EQ(e->pivot.x, r.pivot_x);
    EXPECT_EQ(e->pivot.y, r.pivot_y);
    EXPECT_EQ(e->image_flags, 0x83u);
    EXPECT_EQ(e->gauge_header, h);
    ASSERT_NE(e->failures, nullptr);
    EXPECT_EQ(e->failures[0].failure, 0u);
    EXPECT_EQ(e->failures[0].action, 0u);
    EXPECT_EQ(e->failures[0].reserved, 0u);
    if (i + 1 < chain.size()) {
      ASSERT_NE(e->next, nullptr);
      EXPECT_EQ(e->next[0], chain[i + 1]);
      EXPECT_EQ(e->next[1], nullptr) << "one child per element";
    } else {
      EXPECT_TRUE(e->next == nullptr || e->next[0] == nullptr);
    }
    switch (r.kind) {
      case ref::kStatic:
        break;
      case ref::kIcon: {
        const auto* icon = reinterpret_cast<const ELEMENT_ICON*>(e);
        EXPECT_EQ(icon->source.id, r.source);
        EXPECT_EQ(icon->icon_mode, 3);
        EXPECT_EQ(icon->frame_count, r.frames);
        EXPECT_NE(icon->value_routine, nullptr);
        break;
      }
      case ref::kNeedle: {
        const auto* n = reinterpret_cast<const ELEMENT_NEEDLE*>(e);
        EXPECT_EQ(n->source.id, r.source);
        EXPECT_NE(n->value_routine, nullptr);
        ASSERT_EQ(n->row_count, static_cast<int32_t>(r.rows.size()));
        for (size_t k = 0; k < r.rows.size(); ++k) {
          EXPECT_EQ(n->calibration[k].x, r.rows[k].x) << "row " << k + 1;
          EXPECT_EQ(n->calibration[k].y, r.rows[k].y) << "row " << k + 1;
          EXPECT_EQ(n->calibration[k].value, r.rows[k].value) << "row " << k + 1;
          EXPECT_EQ(n->calibration[k].degrees, 0.0) << "row " << k + 1 << ": the host fills it";
        }
        break;
      }
      case ref::kString: {
        const auto* s = reinterpret_cast<const ELEMENT_STRING*>(e);
        EXPECT_EQ(s->sources[0].id, r.source);
        EXPECT_EQ(s->sources[1].id, 0u);
        EXPECT_EQ(s->sources[2].id, 0u);
        EXPECT_EQ(s->box_w, r.box_w);
        EXPECT_EQ(s->box_h, r.box_h);
        EXPECT_EQ(s->foreground, 0xFFFFFFu);
        EXPECT_EQ(s->background, 0x000000u);
        EXPECT_EQ(s->highlight, 0x000000u);
        char font[32] = "Courier New";
        EXPECT_EQ(std::memcmp(s->font_name, font, sizeof font), 0)
            << "\"Courier New\", zero-filled";
        EXPECT_EQ(s->font_weight, r.weight);
        EXPECT_EQ(s->charset, 1u);
        EXPECT_EQ(s->text_options[0], 0u);
        EXPECT_EQ(s->text_options[1], 0x4240u);
        EXPECT_NE(s->value_routine, nullptr);
        break;
      }
      case ref::kSlider: {
        const auto* s = reinterpret_cast<const ELEMENT_SLIDER*>(e);
        EXPECT_EQ(s->source_x.id, r.source);
        EXPECT_EQ(s->scale_x, r.scale_x);
        EXPECT_EQ(s->source_y.id, r.source_y);
        EXPECT_EQ(s->scale_y, r.scale_y);
        EXPECT_NE(s->value_routine_x, nullptr);
        EXPECT_NE(s->value_routine_y, nullptr);
        break;
      }
    }
  }
  // The gauge's size is its background's.
  host::Instance& i = host.place(m);
  EXPECT_EQ(i.size().w, ref::background_of(g).w);
  EXPECT_EQ(i.size().h, ref::background_of(g).h);
}

TEST_P(Reference, MouseTable) {
  host::Module& m = host.load(test::module_file(g.name));
  const std::vector<const MOUSERECT*> records = m.mouse_records();
  ASSERT_EQ(records.size(), g.areas.size() + 3);
  auto marker = [](const MOUSERECT* r, uint32_t kind, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(r->kind, kind);
    EXPECT_EQ(r->box.x, 0);
    EXPECT_EQ(r->box.y, 0);
    EXPECT_EQ(r->box.w, 0);
    EXPECT_EQ(r->box.h, 0);
    EXPECT_EQ(r->cursor, -1);
    EXPECT_EQ(r->help_id, 0u);
    EXPECT_EQ(r->mouse_flags, 0u);
    EXPECT_EQ(r->event_id, 0u);
    EXPECT_EQ(r->handler, nullptr);
    EXPECT_EQ(r->host_data, nullptr);
  };
  marker(records.front(), 1, "parent");
  for (size_t i = 0; i < g.areas.size(); ++i) {
    SCOPED_TRACE("area " + std::to_string(i + 1));
    const MOUSERECT* r = records[i + 1];
    const ref::Area& a = g.areas[i];
    EXPECT_EQ(r->kind, 2u);
    EXPECT_EQ(r->box.x, a.x);
    EXPECT_EQ(r->box.y, a.y);
    EXPECT_EQ(r->box.w, a.w);
    EXPECT_EQ(r->box.h, a.h);
    EXPECT_EQ(r->cursor, a.cursor);
    EXPECT_EQ(r->help_id, 0u);
    EXPECT_EQ(r->mouse_flags, a.flags);
    EXPECT_EQ(r->event_id, 0u);
    EXPECT_NE(r->handler, nullptr);
    EXPECT_EQ(r->host_data, nullptr);
  }
  marker(records[records.size() - 2], 3, "end of parent");
  marker(records.back(), 0, "end of list");
}

TEST_P(Reference, RefreshesItsModuleVariablesAtPreUpdateOnly) {
  host::Instance& i = place();
  host.install_all();
  host.update();
  EXPECT_EQ(calls.lookups_at(6), g.refreshed) << "first pre-update";
  host.draw();
  for (int32_t code : {2, 4, 10}) EXPECT_TRUE(calls.lookups_at(code).empty()) << "service " << code;
  calls.calls.clear();
  host.update();
  EXPECT_EQ(calls.lookups_at(6), g.refreshed) << "every pre-update, in this order";
  // The codes without work call nothing of the host, whatever the extra word.
  calls.calls.clear();
  for (int32_t code : {0, 1, 3, 5, 7, 8, 9, 11, 13, 14, 100, -1, -6}) i.service(code, 0xFFFFFFFF);
  std::string seen;
  for (const auto& c : calls.calls) seen += " " + c.what;
  EXPECT_EQ(seen, "") << "service codes without work";
  i.kill();
  EXPECT_TRUE(calls.lookups_at(12).empty());
}

TEST_P(Reference, EachClickSendsWhatItsEntrySays) {
  host::Instance& i = place();
  host.install_all();
  host.update();
  // Between the first pre-update and the first pre-draw: the same events.
  for (const ref::Area& a : g.areas) {
    host.clear_events();
    EXPECT_TRUE(host.click(i, {a.x + a.w / 2, a.y + a.h / 2}));
    EXPECT_EQ(host.events(), a.sends) << "before the first draw";
  }
  host.draw();
  for (size_t k = 0; k < g.areas.size(); ++k) {
    const ref::Area& a = g.areas[k];
    SCOPED_TRACE("area " + std::to_string(k + 1));
    const PIXPOINT centre{a.x + a.w / 2, a.y + a.h / 2};
    host.clear_events();
    EXPECT_TRUE(host.click(i, centre));
    EXPECT_EQ(host.events(), a.sends);
    // Held: a repeating area calls its handler again after the host's delay.
    host.clear_events();
    host.press(i, centre);
    host.advance(0.45);
    host.release();
    std::vector<ref::Event> held = a.sends;
    if (a.flags == ref::kRepeat) held.insert(held.end(), a.sends.begin(), a.sends.end());
    EXPECT_EQ(host.events(), held) << "held for 0.45 s";
    if (a.state != 0) {
      host.variables().set(a.state, 1);
      host.update();
      host.clear_events();
      EXPECT_TRUE(host.click(i, centre));
      EXPECT_EQ(host.events(), a.sends_when_set) << "with 0x" << std::hex << a.state << " at 1";
      host.variables().set(a.state, 0);
      host.update();
    }
  }
  EXPECT_EQ(calls.handler_results.empty(), g.areas.empty());
  for (int32_t result : calls.handler_results) EXPECT_EQ(result, 0) << "every handler returns 0";
}

// The sound library, through two real modules: loaded at pre-initialise, released once
// per load at pre-kill, never more often than it was loaded. Without the library on the
// search path nothing is loaded and everything else works the same.
TEST(ReferenceSound, EachModuleHoldsTheLibraryFromPreInitialiseToPreKill) {
  const bool expected = test::sound_library_expected();
  host::Host host;
  host::Instance& battery = host.place(host.load(test::module_file("vk4_battery")));
  host::Instance& rpm = host.place(host.load(test::module_file("vk4_rpm1")));
  EXPECT_FALSE(host::sound_library_loaded()) << "loading runs no gauge code";
  battery.install();
  battery.initialise();
  EXPECT_EQ(host::sound_library_loaded(), expected);
  rpm.install();
  rpm.initialise();
  battery.kill();
  battery.kill();
  EXPECT_EQ(host::sound_library_loaded(), expected)
      << "the battery's second pre-kill leaves the RPM gauge's load";
  rpm.kill();
  EXPECT_FALSE(host::sound_library_loaded()) << "both released";
}

// "engselect": published by the selector at pre-install as 32-bit integer storage (type
// 19), bound by START at pre-initialise, withdrawn by the selector at pre-kill, each at
// its own stage and nowhere else; START answers a click as soon as it is bound, before
// any pre-update.
TEST(ReferenceNamed, TheSelectionIsPublishedBoundAndWithdrawnAtItsStages) {
  Calls selector_calls, start_calls;
  struct Both : host::Observer {
    Calls* a;
    Calls* b;
    void service(const host::Instance& i, int32_t c, uint32_t x) override {
      a->service(i, c, x), b->service(i, c, x);
    }
    void named(const host::Instance* f, const char* op, const std::string& n, int32_t r) override {
      a->named(f, op, n, r), b->named(f, op, n, r);
    }
  } both;
  both.a = &selector_calls;
  both.b = &start_calls;
  host::Host host;
  host::Instance& sel = host.place(host.load(test::module_file("vk4_engselect")));
  host::Instance& start = host.place(host.load(test::module_file("vk4_engstart")));
  selector_calls.watched = &sel;
  start_calls.watched = &start;
  host.set_observer(&both);
  host.install_all();
  ASSERT_NE(host.named("engselect"), nullptr);
  EXPECT_EQ(host.named("engselect")->type, 19);
  host.clear_events();
  host.click(start, {25, 60});
  EXPECT_EQ(host.events(), (std::vector<host::KeyEvent>{{0x102FC, 0}}))
      << "bound at pre-initialise";
  host.update();
  host.draw();
  sel.kill();
  start.kill();
  host.set_observer(nullptr);
  auto seen = [](const Calls& c) {
    std::string out;
    for (const auto& call : c.calls) out += std::to_string(call.stage) + " " + call.what + "; ";
    return out;
  };
  EXPECT_EQ(seen(selector_calls),
            "2 register_var_by_name engselect; 12 unregister_var_by_name engselect; ");
  EXPECT_EQ(seen(start_calls), "4 initialize_var_by_name engselect; ");
}

// The needles whose bar leaves the hub free: black over their first pixels, the bar from
// there on, along the middle row.
TEST(ReferenceArt, TheTurbineAndFuelFlowNeedlesLeaveTheHubFree) {
  host::Host host;
  struct Needle {
    const char* gauge;
    int bar_from, width;
  };
  for (const Needle& n : {Needle{"vk4_tgt1", 25, 70}, Needle{"vk4_fuelflow1", 23, 90}}) {
    const host::Bitmap& b = host.load(test::module_file(n.gauge)).bitmap(0x1100);
    ASSERT_EQ(b.w, n.width);
    for (int x = 0; x < n.bar_from; ++x)
      for (int y = 0; y < b.h; ++y)
        EXPECT_EQ(b.at(x, y), 0u) << n.gauge << " at " << x << ", " << y;
    EXPECT_NE(b.at(n.bar_from, 3), 0u) << n.gauge << ": the bar starts at " << n.bar_from;
    EXPECT_NE(b.at(n.width - 3, 3), 0u) << n.gauge << ": and runs to the tip";
  }
}

// The quadrant's flap lever: its five frames show the head at UP, 11, 16, 26 and DN, from
// the top down.
TEST(ReferenceArt, TheFlapLeverHeadMovesDownFrameByFrame) {
  host::Host host;
  host::Module& m = host.load(test::module_file("vk4_throttle"));
  int previous = -1;
  for (int32_t frame = 0x1600; frame <= 0x1604; ++frame) {
    const host::Bitmap& b = m.bitmap(frame);
    // The head is the widest part of the picture: the middle of the rows where it is widest.
    int widest = 0, first = 0, last = 0;
    for (int y = 0; y < b.h; ++y) {
      int n = 0;
      for (int x = 0; x < b.w; ++x) n += b.at(x, y) != 0;
      if (n > widest)
        widest = n, first = last = y;
      else if (n == widest)
        last = y;
    }
    const int centre = (first + last) / 2;
    EXPECT_GT(centre, previous) << "frame 0x" << std::hex << frame;
    previous = centre;
  }
}

// The quadrant's trim scale: nine white tick marks at these rows, columns 64 to 67, where
// the trim pointer's tip points for each quarter of the trim range.
TEST(ReferenceArt, TheTrimScaleMarksLieOnTheirRows) {
  host::Host host;
  const host::Bitmap& face = host.load(test::module_file("vk4_throttle")).bitmap(0x100);
  auto bright = [&](int x, int y) {
    const uint32_t c = face.at(x, y);
    return ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3 > 200;
  };
  for (int row : {38, 58, 80, 100, 120, 143, 165, 186, 205}) {
    for (int x = 64; x <= 67; ++x)
      EXPECT_TRUE(bright(x, row)) << "the mark at row " << row << ", column " << x;
    EXPECT_FALSE(bright(65, row - 1)) << "one row above the mark at " << row;
    EXPECT_FALSE(bright(65, row + 1)) << "one row below the mark at " << row;
  }
  // The labels "1", "3/4", "1/2", "1/4", "0", "1/4", "1/2", "3/4", "1" right of the marks:
  // the same label at the same distance above and below "0", five different ones down to it.
  auto label = [&](int row) {
    std::vector<uint32_t> px;
    for (int y = row - 5; y <= row + 5; ++y)
      for (int x = 69; x < 90; ++x) px.push_back(face.at(x, y));
    return px;
  };
  for (auto [above, below] : {std::pair{38, 205}, {58, 186}, {80, 165}, {100, 143}})
    EXPECT_EQ(label(above), label(below)) << "rows " << above << " and " << below;
  const int down[] = {38, 58, 80, 100, 120};
  for (int a : down)
    for (int b : down)
      if (a < b) {
        EXPECT_NE(label(a), label(b)) << "rows " << a << " and " << b;
      }
}

INSTANTIATE_TEST_SUITE_P(Panel, Reference, ::testing::ValuesIn(ref::all()),
                         [](const ::testing::TestParamInfo<const ref::Gauge*>& info) {
                           return info.param->name;
                         });

}  // namespace
