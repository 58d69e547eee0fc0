// Saving a layout on Windows: the file is replaced whole, keeping the old file's attributes;
// a file another program holds open is reported and left as it was; names in any language.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/core/paths.h"
#include "host/web/layout_file.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own, with a space and letters beyond ASCII in its name.
struct Folder {
  fs::path path;
  Folder() {
    path = fs::temp_directory_path() /
           host::file_path("vk4 save Zoë " + std::to_string(GetCurrentProcessId()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string file(const std::string& name) const {
    return host::utf8(path / host::file_path(name));
  }
  // The names in it, the layout's own and any left beside it.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path))
      out.push_back(host::utf8(e.path().filename()));
    return out;
  }
};

std::string read(const std::string& file) {
  std::ifstream in(host::file_path(file), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SaveOnWindows, ReplacesTheFileWholeInAFolderWithAnyName) {
  Folder f;
  const std::string layout = f.file("cockpit é.json");
  web::write_atomically(layout, "first\n");
  EXPECT_EQ(read(layout), "first\n");
  web::write_atomically(layout, "second, longer\n");
  EXPECT_EQ(read(layout), "second, longer\n");
  EXPECT_EQ(f.names(), std::vector<std::string>{"cockpit é.json"});
  // What the layout reader reads back, by the same name.
  EXPECT_EQ(web::file_bytes(layout), "second, longer\n");
}

TEST(SaveOnWindows, KeepsTheOldFilesAttributes) {
  Folder f;
  const std::string layout = f.file("panel.json");
  web::write_atomically(layout, "old\n");
  const std::wstring wide = host::wide(layout);
  ASSERT_NE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), 0);
  web::write_atomically(layout, "new\n");
  EXPECT_EQ(read(layout), "new\n");
  const DWORD a = GetFileAttributesW(wide.c_str());
  EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN) << std::hex << a;
}

TEST(SaveOnWindows, AFileAnotherProgramHoldsOpenIsReportedAndLeftWhole) {
  Folder f;
  const std::string layout = f.file("open elsewhere.json");
  web::write_atomically(layout, "as it was\n");
  // Open as an editor that locks its file holds it: no sharing of writes or deletes.
  HANDLE other = CreateFileW(host::wide(layout).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  try {
    web::write_atomically(layout, "half\n");
    ADD_FAILURE() << "a save over a file held open succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("another program has it open"), std::string::npos)
        << e.what();
  }
  CloseHandle(other);
  EXPECT_EQ(read(layout), "as it was\n");
  EXPECT_EQ(f.names(), std::vector<std::string>{"open elsewhere.json"});  // no new file left
  // Closed there, it saves.
  web::write_atomically(layout, "saved\n");
  EXPECT_EQ(read(layout), "saved\n");
}

}  // namespace
