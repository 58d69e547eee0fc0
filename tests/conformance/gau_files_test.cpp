// Every .gau deliverable read as a file: exports and ordinals, imported DLLs, stripped,
// bitmap resources (numbers, sizes, 24-bit, language) and the version resource. The
// bitmaps are compared with those of the module's native build, whose element chain
// says which bitmaps the gauge needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "host/core/bitmap.h"
#include "host/core/host.h"
#include "host/core/module.h"
#include "host/validate/pe_file.h"
#include "tests/reference/reference.h"

namespace fs = std::filesystem;

namespace {

// Resource type numbers for bitmaps and version info from the PE resource format, and the US
// English language id that every resource here must carry.
constexpr uint32_t rt_bitmap = 2, rt_version = 16, us_english = 0x0409;

// The gauges, as the reference data names them.
std::set<std::string> expected_modules() {
  std::set<std::string> s;
  // A gauge listed twice in the reference data appears once, because the set drops duplicates.
  for (const ref::Gauge* g : ref::all()) s.emplace(g->name);
  return s;
}

std::string lower(std::string s) {
  // Going through unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The modules the build makes, as it read them from the gauges' tables and sources.
std::set<std::string> built_modules() {
  std::set<std::string> s;
  const std::string list = VK4_TEST_BUILT_MODULES;
  // Splits the comma list: for "a,b" the last find returns npos, which min turns into the size, so
  // "b" is taken whole. A trailing comma adds no empty name, but a leading one adds "".
  for (size_t start = 0; start < list.size();) {
    const size_t comma = std::min(list.find(',', start), list.size());
    s.insert(list.substr(start, comma - start));
    start = comma + 1;
  }
  return s;
}

TEST(Deliverables, TheBuildMakesExactlyTheGaugesTheReferenceDescribes) {
  EXPECT_EQ(built_modules(), expected_modules());
}

TEST(Deliverables, DistHoldsExactlyTheGaugeModules) {
  std::set<std::string> found;
  // An ASSERT here ends the test, so a missing directory is not also reported as an empty set.
  ASSERT_TRUE(fs::is_directory(VK4_TEST_GAU_DIR))
      << VK4_TEST_GAU_DIR << ": build the win32 tree first (make)";
  for (const auto& e : fs::directory_iterator(VK4_TEST_GAU_DIR))
    if (e.path().extension() == ".gau") found.insert(e.path().stem().string());
  EXPECT_EQ(found, expected_modules());
}

class GauFile : public ::testing::TestWithParam<std::string> {
 protected:
  // Members are initialised in declaration order, so name is set before pe's initialiser uses it;
  // each test reads the file anew.
  std::string name = GetParam();
  validate::PeFile pe = validate::PeFile::read(std::string(VK4_TEST_GAU_DIR) + "/" + name + ".gau");
};

TEST_P(GauFile, IsAStripped32BitDll) {
  EXPECT_EQ(pe.machine, 0x14C);
  EXPECT_EQ(pe.optional_magic, 0x10B);
  EXPECT_TRUE(pe.is_dll());
  EXPECT_EQ(pe.symbol_table, 0u);
  EXPECT_EQ(pe.symbol_count, 0u);
  // rfind(".debug", 0) is 0 only when the section name begins with ".debug".
  for (const auto& s : pe.sections) EXPECT_NE(s.name.rfind(".debug", 0), 0u) << s.name;
}

TEST_P(GauFile, ExportsLinkageAndImportTableAsDataAtOrdinalsOneAndTwo) {
  ASSERT_EQ(pe.exports.size(), 2u);
  // Sorting by ordinal lets the export directory list the two names in either order.
  std::sort(pe.exports.begin(), pe.exports.end(),
            [](auto& a, auto& b) { return a.ordinal < b.ordinal; });
  EXPECT_EQ(pe.exports[0].name, "Linkage");
  EXPECT_EQ(pe.exports[0].ordinal, 1u);
  EXPECT_EQ(pe.exports[1].name, "ImportTable");
  EXPECT_EQ(pe.exports[1].ordinal, 2u);
  for (const auto& e : pe.exports) {
    bool in_data = false;
    for (const auto& s : pe.sections)
      if (e.rva >= s.virtual_address && e.rva < s.virtual_address + s.virtual_size)
        in_data = (s.characteristics & 0x20000000u) == 0 && (s.characteristics & 0x80000000u) != 0;
    EXPECT_TRUE(in_data) << e.name << " lies in a writable data section, not in code";
  }
}

TEST_P(GauFile, ImportsWindowsSystemDllsOnly) {
  const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll"};
  ASSERT_FALSE(pe.imported_dlls.empty());
  for (const std::string& dll : pe.imported_dlls)
    EXPECT_TRUE(system.count(lower(dll))) << name << " imports " << dll;
}

TEST_P(GauFile, CarriesTheBitmapsItsElementsNameAsTheNativeBuildDoes) {
  host::Host host;
  host::Module& native = host.load(std::string(VK4_TEST_MODULE_DIR) + "/" + name + ".so");
  std::set<int32_t> needed;
  for (ELEMENT_HEADER* e : native.element_tree()) {
    // A negative bitmap number means the element draws no bitmap.
    if (e->bitmap < 0) continue;
    // An icon uses frame_count consecutive bitmap numbers: bitmap 0x100 with 3 frames needs 0x100,
    // 0x101 and 0x102.
    const int frames =
        e->kind == ELEMENT_KIND_ICON ? reinterpret_cast<ELEMENT_ICON*>(e)->frame_count : 1;
    for (int k = 0; k < frames; ++k) needed.insert(e->bitmap + k);
  }
  std::set<int32_t> carried;
  for (const validate::PeResource& r : pe.resources) {
    if (r.type != rt_bitmap) continue;
    carried.insert(static_cast<int32_t>(r.id));
    EXPECT_EQ(r.language, us_english) << std::hex << r.id;
    // The decoded bitmap is used only for the width check below.
    const host::Bitmap b = host::decode_dib(r.data.data(), r.data.size());  // 24-bit, uncompressed
    const auto same = native.bitmap_data(static_cast<int32_t>(r.id));
    // The four-iterator std::equal also fails when the two lengths differ.
    EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), same.begin(), same.end()))
        << std::hex << r.id << ": not the bytes of the native build";
    EXPECT_GT(b.w, 0);
  }
  // Set equality fails on an extra bitmap as well as a missing one.
  EXPECT_EQ(carried, needed);
  // Frames of one icon are the same size.
  for (ELEMENT_HEADER* e : native.element_tree())
    if (e->kind == ELEMENT_KIND_ICON)
      for (int k = 1; k < reinterpret_cast<ELEMENT_ICON*>(e)->frame_count; ++k) {
        EXPECT_EQ(native.bitmap(e->bitmap + k).w, native.bitmap(e->bitmap).w);
        EXPECT_EQ(native.bitmap(e->bitmap + k).h, native.bitmap(e->bitmap).h);
      }
}

TEST_P(GauFile, HasTheVersionResource) {
  const validate::PeResource* r = pe.resource(rt_version, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->language, us_english);
  auto v = validate::parse_version(r->data);
  ASSERT_TRUE(v.has_value());
  for (int i = 0; i < 4; ++i) {
    // File and product versions must both be 1.0.0.0.
    EXPECT_EQ(v->file_version[i], i == 0 ? 1 : 0);
    EXPECT_EQ(v->product_version[i], i == 0 ? 1 : 0);
  }
  // The string table key may be written in either hex case, so both spellings are tried.
  ASSERT_TRUE(v->strings.count("040904B0") || v->strings.count("040904b0"));
  const auto& table =
      v->strings.count("040904B0") ? v->strings.at("040904B0") : v->strings.at("040904b0");
  EXPECT_EQ(table.at("FileVersion"), "1.0");
  EXPECT_EQ(table.at("ProductVersion"), "1.0");
  // Exactly one translation entry is allowed: US English with code page 0x04B0.
  EXPECT_EQ(v->translations, (std::vector<std::pair<uint16_t, uint16_t>>{{0x0409, 0x04B0}}));
}

std::vector<std::string> modules() {
  // The parameters come out in the set's sorted order.
  auto s = expected_modules();
  return {s.begin(), s.end()};
}

// gaugehost.exe goes to Windows users with nothing beside it but its fonts: every DLL it
// imports is one each Windows has, and it is stripped.
TEST(WindowsHost, ImportsOnlyDllsEveryWindowsHasAndIsStripped) {
  const auto pe = validate::PeFile::read(VK4_TEST_WINDOWS_HOST);
  const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll",  "user32.dll", "advapi32.dll",
                                        "gdi32.dll",    "shell32.dll", "ws2_32.dll", "mswsock.dll"};
  ASSERT_FALSE(pe.imported_dlls.empty());
  for (const std::string& dll : pe.imported_dlls)
    EXPECT_TRUE(system.count(lower(dll))) << "gaugehost.exe imports " << dll;
  // The host must be an executable, not a DLL.
  EXPECT_FALSE(pe.is_dll());
  EXPECT_EQ(pe.symbol_table, 0u);
  EXPECT_EQ(pe.symbol_count, 0u);
}

// Each instance is named by its module, so a failure names the gauge.
INSTANTIATE_TEST_SUITE_P(All, GauFile, ::testing::ValuesIn(modules()),
                         [](const auto& p) { return p.param; });

}  // namespace
