// The host's own parts that need no module: typed variables and named variables.
#include "host/core/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "host/core/bitmap.h"
#include "host/core/variables.h"
#include "tests/behaviour/support.h"

namespace {

// A double set on an Int32 variable is converted as it is read: truncated toward zero, NaN read as
// 0, and values beyond int32 clamped to INT32_MAX or INT32_MIN.
TEST(Variables, IntegerVariablesSitInTheFirstFourBytes) {
  host::Variables v;
  v.declare(0x134, host::VarType::Int32, 0);
  const std::pair<double, int32_t> cases[] = {{2, 2},
                                              {1.9, 1},
                                              {-1.9, -1},
                                              {std::numeric_limits<double>::quiet_NaN(), 0},
                                              {1e12, INT32_MAX},
                                              {-1e12, INT32_MIN},
                                              {std::numeric_limits<double>::infinity(), INT32_MAX}};
  for (auto [set, expected] : cases) {
    v.set(0x134, set);
    MODULE_VAR var{.id = 0x134};
    // Filled with a double first, so stale bytes left beyond the first four would show below.
    var.value.d = 123.0;
    v.read_into(var);
    EXPECT_EQ(var.type, VAR_TYPE_INT32);
    EXPECT_EQ(var.value.i, expected) << set;
    // The four bytes after the int32 must be cleared, not left over from the double.
    EXPECT_EQ(var.value.bytes[4] | var.value.bytes[5] | var.value.bytes[6] | var.value.bytes[7], 0);
  }
}

TEST(Variables, DoublesAndVariableZero) {
  host::Variables v;
  // A variable that was never declared reads as a float64; -0.0 and NaN pass through unchanged.
  v.set(0x2BC, -0.0);
  MODULE_VAR var{.id = 0x2BC};
  v.read_into(var);
  EXPECT_EQ(var.type, VAR_TYPE_FLOAT64);
  EXPECT_TRUE(std::signbit(var.value.d));
  v.set(0x2BC, std::numeric_limits<double>::quiet_NaN());
  v.read_into(var);
  EXPECT_TRUE(std::isnan(var.value.d));
  // Variable 0 is none, whatever the record held before.
  MODULE_VAR none{.id = 0};
  none.type = VAR_TYPE_FLOAT64;
  none.value.d = 5;
  v.read_into(none);
  EXPECT_EQ(none.type, VAR_TYPE_NONE);
  // The value is cleared along with the type.
  EXPECT_EQ(none.value.d, 0.0);
  // An id with no value set reads as 0.
  MODULE_VAR unknown{.id = 0x7777};
  v.read_into(unknown);
  EXPECT_EQ(unknown.value.d, 0.0);
}

// A binding asked for before the name is published gets 0 and a null pointer. Registration returns
// 1, and a binding made afterwards gets the storage's address. Withdrawing the name returns 1 and
// nulls bindings already made, so the host keeps track of them. A second withdrawal finds nothing
// and returns 0.
TEST(NamedVariables, BindingsFollowRegistrationAndWithdrawal) {
  host::Host h;
  int32_t storage = 1;
  MODULE_VAR early{};
  EXPECT_EQ(h.initialize_var_by_name(&early, "engselect"), 0);
  EXPECT_EQ(early.pointer, nullptr) << "nothing published: the binding holds no address";

  EXPECT_EQ(h.register_var_by_name(&storage, VAR_TYPE_INT32, "engselect"), 1);
  ASSERT_NE(h.named("engselect"), nullptr);
  EXPECT_EQ(h.named("engselect")->storage, &storage);
  MODULE_VAR bound{};
  EXPECT_EQ(h.initialize_var_by_name(&bound, "engselect"), 1);
  EXPECT_EQ(bound.pointer, &storage);

  EXPECT_EQ(h.unregister_var_by_name("engselect"), 1);
  EXPECT_EQ(h.named("engselect"), nullptr);
  EXPECT_EQ(bound.pointer, nullptr) << "a withdrawn name leaves no dangling address";
  EXPECT_EQ(h.unregister_var_by_name("engselect"), 0);
}

// Host::current is the latest live host; when it is destroyed, the one current before it returns,
// and panel operations go to the current host alone.
TEST(Host, TheHostOperationsReachTheCurrentHost) {
  host::Host outer;
  {
    host::Host inner;
    EXPECT_EQ(host::Host::current(), &inner);
    inner.panels()->trigger_key_event(0x10000, 3);
    EXPECT_EQ(inner.events().size(), 1u);
  }
  EXPECT_EQ(host::Host::current(), &outer);
  outer.panels()->trigger_key_event(0x10001, 0);
  EXPECT_EQ(outer.events(), (std::vector<host::KeyEvent>{{0x10001, 0}}));
}

// Destroying a host that is not current leaves the current host as it is. Destroying the current
// one brings back the host that was current before.
TEST(Host, AHostReplacedByANewerOneLeavesTheNewerCurrent) {
  host::Host outer;
  auto old = std::make_unique<host::Host>();
  auto replacement = std::make_unique<host::Host>();
  old->place(old->load(test::module_file("vk4_engselect")));
  old->install_all();
  ASSERT_NE(old->named("engselect"), nullptr);
  // Its gauge's pre-kill withdraws the name from the old host, not from the new one.
  replacement->register_var_by_name(replacement.get(), 19, "engselect");
  old.reset();
  EXPECT_EQ(host::Host::current(), replacement.get());
  EXPECT_NE(replacement->named("engselect"), nullptr);
  replacement.reset();
  EXPECT_EQ(host::Host::current(), &outer);
}

// A file that is not a gauge module, the sound library and a missing path must each throw
// ModuleError. Its one-line message names the path, and no module is kept.
TEST(Host, AFileThatIsNotAGaugeModuleGetsAOneLineError) {
  host::Host h;
  for (const char* path : {VK4_TEST_NOT_A_MODULE, VK4_TEST_SOUND_LIBRARY, "no/such/module.gau"}) {
    try {
      h.load(path);
      ADD_FAILURE() << path << " loaded";
    } catch (const host::ModuleError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(path), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
  EXPECT_TRUE(h.modules().empty());
}

}  // namespace

#include "host/core/layout.h"

namespace {

TEST(Layout, ReadsThePanelAndItsGauges) {
  // Colour "#RRGGBB" becomes 0xRRGGBB. A gauge's name is optional and its scale defaults to 1, and
  // placards may be left out.
  const host::Layout l = host::parse_layout(R"({"panel": {"size": [800, 600], "colour": "#102030"},
    "gauges": [{"module": "vk4_rpm1", "at": [10, 20]}, {"module": "vk4_rpm1", "at": [200, 20], "name": "right"}]})",
                                            "p.json");
  EXPECT_EQ(l.width, 800);
  EXPECT_EQ(l.height, 600);
  EXPECT_EQ(l.colour, 0x102030u);
  ASSERT_EQ(l.gauges.size(), 2u);
  EXPECT_EQ(l.gauges[1].at.x, 200);
  EXPECT_EQ(l.gauges[1].name, "right");
  EXPECT_EQ(l.gauges[1].scale, 1.0);
  EXPECT_TRUE(l.placards.empty());
}

TEST(Layout, AModuleNamedByARelativePathIsFoundBesideTheLayout) {
  // A panel folder carries its layout and, in a folder of its own, a module; the panel is
  // opened from somewhere else.
  namespace fs = std::filesystem;
  // The module sits in "mods" under the panel's folder and is named relative to the layout file;
  // place_layout must resolve it from there, not from the working directory.
  const fs::path dir = test::temp_path("layout");
  fs::create_directories(dir / "mods");
  // module_suffix supplies the platform's file ending for a loadable module.
  const std::string file = std::string("vk4_battery") + host::module_suffix();
  fs::copy_file(test::module_file("vk4_battery"), dir / "mods" / file,
                fs::copy_options::overwrite_existing);
  const std::string text = R"({"panel": {"size": [100, 100]}, "gauges": [{"module": "mods/)" +
                           file + R"(", "at": [10, 20]}]})";
  {
    host::Host h;  // (unloaded with its host: Windows keeps a loaded file from removal)
    const auto placed =
        host::place_layout(h, host::parse_layout(text, (dir / "panel.json").string()), {});
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->module().name(), "vk4_battery");
    EXPECT_EQ(placed[0]->position().x, 10);
  }
  // Reached only after the inner Host is destroyed and its module unloaded.
  fs::remove_all(dir);
}

TEST(Layout, ReadsScalesAndPlacards) {
  const host::Layout l = host::parse_layout(R"({"panel": {"size": [800, 600]},
    "gauges": [{"module": "vk4_rpm1", "at": [10, 20], "scale": 1.5}],
    "placards": [{"text": "ENGINES", "at": [40, 8], "size": 12, "align": "centre", "rule": true,
                  "colour": "#FFFFFF"},
                 {"text": "HDG", "at": [5, 6]}]})",
                                            "p.json");
  EXPECT_EQ(l.gauges[0].scale, 1.5);
  ASSERT_EQ(l.placards.size(), 2u);
  EXPECT_EQ(l.placards[0].text, "ENGINES");
  EXPECT_EQ(l.placards[0].at.x, 40);
  EXPECT_EQ(l.placards[0].size, 12);
  // Alignment is spelled "centre"; a placard without "align" is Left and one without "rule" has
  // none.
  EXPECT_EQ(l.placards[0].align, host::Placard::Align::Centre);
  EXPECT_TRUE(l.placards[0].rule);
  EXPECT_EQ(l.placards[0].colour, 0xFFFFFFu);
  EXPECT_EQ(l.placards[1].align, host::Placard::Align::Left);
  EXPECT_FALSE(l.placards[1].rule);
}

// Each error starts with the file name, contains the given message and is one line. Syntax errors
// give line:column counted from 1, a leading blank line included. Gauges and placards are numbered
// from 1. A key repeated in one object is refused.
TEST(Layout, ErrorsNameTheFileAndWhatIsWrong) {
  // layout text -> what the one-line error says
  const std::pair<const char*, const char*> cases[] = {
      {"{\"panel\": {\"size\": [8, 6]},\n \"gauges\": [\n  {\"module\": \"a\" \"at\": [1, 2]}]}",
       "p.json:3:21: syntax error while parsing object - unexpected string literal; expected '}'"},
      // (A blank first line counts.)
      {"\n{\"panel\": {\"size\": [8, 6]},\n \"gauges\": [\n  {\"module\": \"a\" \"at\": [1, 2]}]}",
       "p.json:4:21: syntax error while parsing object"},
      {R"({"panel": {"size": [8]}, "gauges": []})", "panel size is [width, height]"},
      {R"({"panel": {"size": [8, 6], "colour": "red"}, "gauges": []})",
       "panel: \"colour\" is \"red\"; expected a text \"#RRGGBB\""},
      {R"({"panel": {"size": [8, 6]}, "gauges": [{"at": [1, 2]}]})", "gauge 1 has no \"module\""},
      {R"({"panel": {"size": [8, 6]}, "gauges": [{"module": "m", "at": [1.5, 2]}]})",
       "gauge 1 (m): x is not a whole number"},
      {R"({"panel": {"size": [8, 6]}, "gauges": [{"module": "m", "at": [1, 2], "pos": 3}]})",
       "unknown key \"pos\""},
      {R"({"panel": {"size": [8, 6]}, "gauges": [{"module": "m", "at": [1, 2], "name": "x"},
          {"module": "m", "at": [1, 2], "name": "x"}]})",
       "the name \"x\" is taken"},
      {R"([1, 2])", "a layout is a JSON object"},
      {R"({"panel": {"size": [8, 6]}, "panel": {"size": [8, 6]}, "gauges": []})",
       "the key \"panel\" appears twice in one object"},
      {R"({"panel": {"size": [8, 6]}, "gauges": [{"module": "m", "at": [1, 2], "at": [3, 4]}]})",
       "the key \"at\" appears twice in one object"},
      {R"({"panel": {"size": [8, 6]}, "gauges": [{"module": "m\u0000", "at": [1, 2]}]})",
       "gauge 1: \"module\" is \"m\\u0000\", which holds a NUL character"},
      {R"({"panel": {"size": [8, 1e999]}, "gauges": []})", "p.json: "},  // a number beyond a double
      {R"({"panel": {"size": [18446744073709551615, 6]}, "gauges": []})",
       "panel width is out of range"},
      {R"({"panel": {"size": [8, 6]}, "gauges": [{"module": "m", "at": [1, 2], "scale": 0}]})",
       "gauge 1 (m): scale is 0, out of range (0.25 to 8)"},
      {R"({"panel": {"size": [8, 6]}, "gauges": [{"module": "m", "at": [1, 2], "scale": 8.5}]})",
       "scale is 8.5, out of range"},
      {R"({"panel": {"size": [8, 6]}, "gauges": [{"module": "m", "at": [1, 2], "scale": "2"}]})",
       "scale is \"2\"; expected a number"},
      {R"({"panel": {"size": [8, 6]}, "gauges": [], "placards": {}})", "\"placards\" is a list"},
      {R"({"panel": {"size": [8, 6]}, "gauges": [], "placards": [{"at": [1, 2]}]})",
       "placard 1 has no \"text\""},
      {R"({"panel": {"size": [8, 6]}, "gauges": [], "placards": [{"text": "A"}]})",
       "placard 1 (A): \"at\" is [x, y]"},
      {R"({"panel": {"size": [8, 6]}, "gauges": [], "placards": [{"text": "A", "at": [1, 2],
          "align": "center"}]})",
       "\"align\" is \"center\"; expected \"left\", \"centre\" or \"right\""},
      {R"({"panel": {"size": [8, 6]}, "gauges": [], "placards": [{"text": "A", "at": [1, 2],
          "rule": 1}]})",
       "\"rule\" is 1; expected true or false"},
      {R"({"panel": {"size": [8, 6]}, "gauges": [], "placards": [{"text": "A", "at": [1, 2],
          "size": 500}]})",
       "size is 500, out of range (3 to 200)"},
      {R"({"panel": {"size": [8, 6]}, "gauges": [], "placards": [{"text": "A", "at": [1, 2],
          "font": "x"}]})",
       "placard 1 (A): unknown key \"font\""},
  };
  for (auto [text, message] : cases) {
    try {
      host::parse_layout(text, "p.json");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const host::LayoutError& e) {
      const std::string what = e.what();
      // rfind from position 0 matches only at the start, so this checks the message begins with
      // the file name.
      EXPECT_EQ(what.rfind("p.json", 0), 0u) << what;
      EXPECT_NE(what.find(message), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

// A bitmap resource as a module holds it: a BITMAPINFOHEADER and 24-bit rows, each
// padded to four bytes; row r of the data holds the colour 0x0000(r+1).
std::vector<uint8_t> dib(int32_t width, int32_t height, uint16_t bits = 24) {
  // Rows count the height's magnitude. Each row takes 3 bytes per pixel rounded up to a multiple
  // of four: width 1 gives 4 bytes and width 2 gives 8. Width 0 or less gives no row bytes.
  const size_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  const size_t row_bytes = (static_cast<size_t>(width > 0 ? width : 0) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> d(40 + row_bytes * rows);
  // Writes v as n little-endian bytes at `at`. The compression field stays 0 from the vector's
  // zero fill.
  const auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, static_cast<uint32_t>(width), 4);
  put(8, static_cast<uint32_t>(height), 4);
  put(12, 1, 2);
  put(14, bits, 2);
  if (row_bytes > 0)
    for (size_t r = 0; r < rows; ++r) d[40 + r * row_bytes] = static_cast<uint8_t>(r + 1);
  return d;
}

// Width and height must each be 1 to 8192 in magnitude; a negative height is allowed, as a
// top-down bitmap.
TEST(Bitmaps, SizesUpTo8192EitherWayAndNoFurther) {
  const struct {
    int32_t w, h;
    const char* error;  // nullptr: decoded
  } cases[] = {
      {1, 8192, nullptr},
      {1, 8193, "bitmap size 1 x 8193 is out of range"},
      {1, -8192, nullptr},
      {1, -8193, "bitmap size 1 x -8193 is out of range"},
      {8192, 1, nullptr},
      {8193, 1, "bitmap size 8193 x 1 is out of range"},
      {0, 1, "bitmap size 0 x 1 is out of range"},
      {1, 0, "bitmap size 1 x 0 is out of range"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> d = dib(c.w, c.h);
    if (c.error == nullptr) {
      const host::Bitmap b = host::decode_dib(d.data(), d.size());
      EXPECT_EQ(b.w, c.w);
      // The decoded height is always the magnitude.
      EXPECT_EQ(b.h, c.h < 0 ? -c.h : c.h);
    } else {
      try {
        host::decode_dib(d.data(), d.size());
        ADD_FAILURE() << c.w << " x " << c.h << " was decoded";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
    }
  }
}

TEST(Bitmaps, RowsBottomUpOrTopDownAndWhatIsRefused) {
  // Stored bottom-up (a positive height), the data's first row is the picture's last.
  std::vector<uint8_t> d = dib(1, 3);
  host::Bitmap b = host::decode_dib(d.data(), d.size());
  // dib(1, 3) stores value 1 in data row 0; bottom-up it becomes picture row 2, and data row 2
  // (value 3) becomes row 0.
  EXPECT_EQ(b.at(0, 0), 3u);
  EXPECT_EQ(b.at(0, 2), 1u);
  d = dib(1, -3);
  b = host::decode_dib(d.data(), d.size());
  EXPECT_EQ(b.at(0, 0), 1u);
  EXPECT_EQ(b.at(0, 2), 3u);
  // A 32-bit bitmap is refused, naming its compression. dib(2, 2) needs 40 + 8 × 2 = 56 bytes, so
  // 55 are refused, and 39 bytes fall short of the 40-byte header.
  const std::pair<std::vector<uint8_t>, const char*> refused[] = {
      {dib(2, 2, 32),
       "bitmap is 32-bit, compression 0; the panel uses uncompressed 24-bit bitmaps"},
      {[] {
         std::vector<uint8_t> one_short = dib(2, 2);
         one_short.pop_back();
         return one_short;
       }(),
       "bitmap data shorter than its 2 x 2 pixels"},
      {std::vector<uint8_t>(39, 0), "bitmap data shorter than its header"},
  };
  for (const auto& [data, error] : refused) {
    try {
      host::decode_dib(data.data(), data.size());
      ADD_FAILURE() << error;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), error);
    }
  }
}

}  // namespace
