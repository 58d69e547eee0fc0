/*
 * Loads a gauge module (a shared library) and checks it before anything reads its parts.
 * Module::load first compares the file's headers with its size, then loads it with the platform
 * loader while set_running marks the start-up code as the module's. It then finds the Linkage and
 * ImportTable exports, records the module's address range and checks the linkage and its first
 * gauge header against that range. The accessors read what load checked: element_tree flattens the
 * element list, mouse_records reads the mouse table up to its end record, and bitmap decodes a
 * bitmap resource once and keeps it in bitmaps_.
 */
#include "host/core/module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "framework/resources.h"
#include "host/core/crash_report.h"
#include "host/core/paths.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace host {
namespace {

#if defined(_WIN32)
// Reads GetLastError before anything else, since later system calls may overwrite it; the system's
// message is tidied, and a code with no message becomes "error N".
std::string last_error() {
  const DWORD code = GetLastError();
  char buf[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buf, sizeof buf, nullptr);
  std::string s(buf, n);
  // The trailing newline, spaces and full stop go first. The placeholders below are removed
  // longest first, so " for %1" leaves no stray " for" behind.
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  // Messages that name their file with a placeholder: the caller names the file.
  for (const char* placeholder : {" for %1", " %1", "%1"})
    for (size_t at; (at = s.find(placeholder)) != std::string::npos;)
      s.erase(at, std::strlen(placeholder));
  // Only when the system had no text, or the text was nothing but a placeholder, is the bare code
  // given.
  if (s.empty()) s = "error " + std::to_string(code);
  return s;
}
#endif

}  // namespace

// The suffix of module files on this platform; find_module, modules_on_path and closest_modules
// all search by it.
const char* module_suffix() {
#if defined(_WIN32)
  return ".gau";
#else
  return ".so";
#endif
}

// Only looks and never loads: GetModuleHandleA finds a library already in the process, and
// RTLD_NOLOAD returns a handle only to one already loaded, which dlclose then gives back so the
// reference count is unchanged.
bool sound_library_loaded() {
#if defined(_WIN32)
  return GetModuleHandleA("GaugeSound.dll") != nullptr;
#else
  void* h = dlopen("GaugeSound.so", RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
#endif
}

namespace {

// The file's headers checked against its size before the system maps it: a module cut
// short inside a loaded segment would otherwise be mapped, and die with SIGBUS (or an
// access violation) at the first touch of the missing pages. Returns what is wrong, or
// "" for a file that holds all its headers say (or is neither ELF nor PE: the loader
// refuses that with its own words).
std::string damaged(const std::string& path) {
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(file_path(path), ec);
  std::FILE* f = ec ? nullptr : open_file(path, "rb");
  // A file whose size cannot be read, or that cannot be opened, passes here, so the loader's own
  // message reaches the user.
  if (f == nullptr) return "";  // the loader says why
  struct Close {
    std::FILE* f;
    ~Close() { std::fclose(f); }
  } close{f};
  // A little-endian number of the file, read where it lies (0 past the end).
  const auto u = [&](uint64_t at, int bytes) -> uint64_t {
    unsigned char b[8] = {};
    // Bytes past the end, a failed seek or a short read all stay zero, so a header field lying
    // beyond the file reads as 0 rather than failing.
    if (at < size && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0)
      (void)std::fread(b, 1, static_cast<size_t>(bytes), f);
    uint64_t v = 0;
    // Built from the highest byte down: the bytes 7F 45 4C 46 at offset 0 give 0x464C457F.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[i];
    return v;
  };
  const auto short_of = [&](uint64_t end, const char* what) {
    return "the file is cut short or damaged: its " + std::string(what) + " reach byte " +
           std::to_string(end) + ", the file holds " + std::to_string(size);
  };
  if (size >= 4 && u(0, 4) == 0x464C457F) {  // "\x7F" "ELF"
    // The class byte is 2 for 64-bit ELF, whose header is 64 bytes with 8-byte offsets, against 52
    // bytes and 4-byte offsets for 32-bit.
    const bool wide = u(4, 1) == 2;
    if (size < (wide ? 64u : 52u)) return short_of(wide ? 64 : 52, "ELF header");
    const uint64_t phoff = wide ? u(0x20, 8) : u(0x1C, 4);
    const uint64_t shoff = wide ? u(0x28, 8) : u(0x20, 4);
    const uint64_t phentsize = u(wide ? 0x36 : 0x2A, 2), phnum = u(wide ? 0x38 : 0x2C, 2);
    const uint64_t shentsize = u(wide ? 0x3A : 0x2E, 2), shnum = u(wide ? 0x3C : 0x30, 2);
    // phoff is checked against size first, so size - phoff cannot wrap. For example, phoff 64 with
    // 9 entries of 56 bytes needs 568 bytes.
    if (phoff > size || phentsize * phnum > size - phoff)
      return short_of(phoff + phentsize * phnum, "program headers");
    // A count of zero means the file has no section header table, so its offset is not checked.
    if (shnum != 0 && (shoff > size || shentsize * shnum > size - shoff))
      return short_of(shoff + shentsize * shnum, "section headers");
    for (uint64_t i = 0; i < phnum; ++i) {
      const uint64_t ph = phoff + i * phentsize;
      const uint64_t offset = wide ? u(ph + 8, 8) : u(ph + 4, 4);
      const uint64_t filesz = wide ? u(ph + 0x20, 8) : u(ph + 0x10, 4);
      // Only PT_LOAD segments (type 1) are mapped, so only their file bytes, offset to offset +
      // filesz, must lie in the file.
      if (u(ph, 4) == 1 && (offset > size || filesz > size - offset))  // PT_LOAD
        return short_of(offset + filesz, "loaded segments");
    }
  } else if (size >= 2 && u(0, 2) == 0x5A4D) {  // "MZ"
    // The word at 0x3C gives the PE header's offset; 24 bytes cover its 4-byte signature and
    // 20-byte COFF header.
    const uint64_t pe = u(0x3C, 4);
    if (size < 64 || pe > size || size - pe < 24) return short_of(pe + 24, "PE headers");
    // The section table follows the optional header, 40 bytes per entry. With pe 0x80, a 240-byte
    // optional header and 5 sections, the table starts at 392 and ends at 592.
    const uint64_t sections = u(pe + 6, 2), optional = u(pe + 20, 2);
    const uint64_t table = pe + 24 + optional;
    if (table + sections * 40 > size) return short_of(table + sections * 40, "section table");
    for (uint64_t i = 0; i < sections; ++i) {
      // Each entry's raw data size lies at +16 and its file offset at +20; both must end inside
      // the file.
      const uint64_t raw_size = u(table + i * 40 + 16, 4), raw_at = u(table + i * 40 + 20, 4);
      if (raw_at + raw_size > size) return short_of(raw_at + raw_size, "sections");
    }
  }
  return "";
}

}  // namespace

// The unique_ptr owns the module from here, so every throw after the library has loaded unloads it
// again through the destructor.
std::unique_ptr<Module> Module::load(const std::string& path) {
  if (const std::string what = damaged(path); !what.empty())
    throw ModuleError(path + ": cannot load: " + what);
  std::unique_ptr<Module> m(new Module);
  m->path_ = path;
#if defined(_WIN32)
  // Keeps the system from showing its own dialogs for critical errors or missing files, so a
  // failure comes back as an error code.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  set_running(m->path_.c_str(), "start-up code");
  HMODULE h = LoadLibraryExW(file_path(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  set_running(nullptr, nullptr);
  if (h == nullptr) throw ModuleError(path + ": cannot load: " + last_error());
  m->handle_ = h;
  // The exports must exist by name, and ordinals 1 and 2 must be those same addresses.
  void* linkage = reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(1)));
  void* imports = reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(2)));
  void* linkage_by_name = reinterpret_cast<void*>(GetProcAddress(h, "Linkage"));
  void* imports_by_name = reinterpret_cast<void*>(GetProcAddress(h, "ImportTable"));
  if (linkage_by_name == nullptr || imports_by_name == nullptr)
    throw ModuleError(path + ": not a gauge module: it exports no Linkage and ImportTable");
  if (linkage != linkage_by_name || imports != imports_by_name)
    throw ModuleError(path +
                      ": not a gauge module: Linkage and ImportTable are not ordinals 1 and 2");
  // A module handle is its image base, so the DOS header lies there and SizeOfImage gives the end
  // of the mapped image.
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(h);
  const auto* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(h) + dos->e_lfanew);
  m->image_begin_ = reinterpret_cast<uintptr_t>(h);
  m->image_end_ = m->image_begin_ + nt->OptionalHeader.SizeOfImage;
#else
  // A module's start-up code runs as it is loaded: a crash there is the module's.
  set_running(m->path_.c_str(), "start-up code");
  // RTLD_NOW resolves every symbol now, so a missing import fails here rather than at its first
  // call; RTLD_LOCAL keeps the module's symbols from other libraries.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  set_running(nullptr, nullptr);
  if (h == nullptr) {
    const char* e = dlerror();
    throw ModuleError(path + ": cannot load: " + (e != nullptr ? e : "unknown error"));
  }
  m->handle_ = h;
  void* linkage = dlsym(h, "Linkage");
  void* imports = dlsym(h, "ImportTable");
  if (linkage == nullptr || imports == nullptr)
    throw ModuleError(path + ": not a gauge module: it exports no Linkage and ImportTable");
  // The module's address range, from its program headers.
  link_map* lm = nullptr;
  // If dlinfo fails, the range stays unset and contains accepts every address.
  if (dlinfo(h, RTLD_DI_LINKMAP, &lm) == 0 && lm != nullptr) {
    struct Range {
      const char* name;
      uintptr_t begin, end;
    } range{lm->l_name, 0, 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
          auto* r = static_cast<Range*>(data);
          // Entries are matched by the file name from the link map; returning 1 stops the walk at
          // the match.
          if (info->dlpi_name == nullptr || std::strcmp(info->dlpi_name, r->name) != 0) return 0;
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            const auto& ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD) continue;
            const uintptr_t b = info->dlpi_addr + ph.p_vaddr, e = b + ph.p_memsz;
            // The range runs from the lowest segment start to the highest end: segments at base+0
            // of size 0x1000 and at base+0x2000 of size 0x500 give base to base+0x2500.
            if (r->begin == 0 || b < r->begin) r->begin = b;
            if (e > r->end) r->end = e;
          }
          return 1;
        },
        &range);
    m->image_begin_ = range.begin;
    m->image_end_ = range.end;
  }
#endif
  m->linkage_ = static_cast<GAUGESLINKAGE*>(linkage);
  m->imports_ = static_cast<GAUGESIMPORT*>(imports);
  const GAUGESLINKAGE& l = *m->linkage_;
  // These checks run in order, and most of the pointers they follow are tested against the
  // module's range first: header, then name, then element list.
  if (l.module_id != MODULE_ID)
    throw ModuleError(path + ": not a gauge module: module identifier is " +
                      std::to_string(l.module_id));
  if (l.gauge_header_table[0] == nullptr)
    throw ModuleError(path + ": the module holds no gauge header");
  if (m->imports_->panels.id != IMPORT_ID_PANELS)
    throw ModuleError(path + ": the import table does not ask for the host's function table");
  const GAUGEHDR* hdr = l.gauge_header_table[0];
  if (!m->contains(hdr)) throw ModuleError(path + ": the gauge header lies outside the module");
  if (hdr->gauge_name == nullptr || !m->contains(hdr->gauge_name))
    throw ModuleError(path + ": the gauge has no name");
  // The list must lie in the module and hold a root, since root() and element_tree dereference
  // both without checking.
  if (hdr->element_list == nullptr || !m->contains(hdr->element_list) ||
      *hdr->element_list == nullptr)
    throw ModuleError(path + ": the gauge has no element list");
  if (hdr->service == nullptr) throw ModuleError(path + ": the gauge has no service routine");
  return m;
}

Module::~Module() {
  // With no handle there is nothing to unload.
  if (handle_ == nullptr) return;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
}

bool Module::contains(const void* address) const {
  const auto a = reinterpret_cast<uintptr_t>(address);
  // A zero end means the range was never found (dlinfo failed or no entry matched), so nothing can
  // be refused.
  if (image_end_ == 0) return true;  // range unknown: accept
  return a >= image_begin_ && a < image_end_;
}

std::string Module::name() const {
  const char* n = header()->gauge_name;
  // Capped at 64 characters, so a name without its terminating NUL does not run on through memory.
  return std::string(n, strnlen(n, 64));
}

ELEMENT_HEADER* Module::root() const { return *header()->element_list; }

// Walks depth first in pre-order: children are pushed last to first, so next[0] comes out next. A
// root with next {A, B}, where A has next {C}, gives root, A, C, B.
std::vector<ELEMENT_HEADER*> Module::element_tree() const {
  std::vector<ELEMENT_HEADER*> out;
  std::vector<ELEMENT_HEADER*> stack{root()};
  while (!stack.empty()) {
    ELEMENT_HEADER* e = stack.back();
    stack.pop_back();
    if (static_cast<int>(out.size()) >= max_elements)
      throw ModuleError(name() + ": element tree larger than " + std::to_string(max_elements));
    out.push_back(e);
    if (e->next == nullptr) continue;
    int n = 0;
    // Counts up to the null that ends the list, refusing more than max_elements entries.
    while (e->next[n] != nullptr) {
      if (++n > max_elements) throw ModuleError(name() + ": next list without its end");
    }
    for (int i = n - 1; i >= 0; --i) stack.push_back(e->next[i]);
  }
  return out;
}

// The returned list includes the end record; a table without one within max_mouse_records records
// throws.
std::vector<const MOUSERECT*> Module::mouse_records() const {
  std::vector<const MOUSERECT*> out;
  const MOUSERECT* t = header()->mouse_table;
  if (t == nullptr) return out;
  for (int i = 0; i < max_mouse_records; ++i) {
    out.push_back(&t[i]);
    if (t[i].kind == MOUSE_END_OF_LIST) return out;
  }
  throw ModuleError(name() + ": mouse table without its end in its first " +
                    std::to_string(max_mouse_records) + " records");
}

#if defined(_WIN32)
namespace {
BOOL CALLBACK collect_id(HMODULE, LPCSTR, LPSTR name, LONG_PTR data) {
  // Only numeric resource ids are kept; bitmaps named by strings are skipped.
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<int32_t>*>(data)->push_back(
        static_cast<int32_t>(reinterpret_cast<uintptr_t>(name)));
  return TRUE;
}
}  // namespace

std::vector<int32_t> Module::bitmap_ids() const {
  std::vector<int32_t> ids;
  EnumResourceNamesA(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(2) /* RT_BITMAP */, collect_id,
                     reinterpret_cast<LONG_PTR>(&ids));
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::span<const uint8_t> Module::bitmap_data(int32_t id) const {
  // Resource ids are 16-bit, so anything outside 1 to 0xFFFF is not looked up.
  if (id <= 0 || id > 0xFFFF) return {};
  auto h = static_cast<HMODULE>(handle_);
  HRSRC r = FindResourceA(h, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
  if (r == nullptr) return {};
  HGLOBAL g = LoadResource(h, r);
  if (g == nullptr) return {};
  return {static_cast<const uint8_t*>(LockResource(g)), SizeofResource(h, r)};
}
#else
namespace {
const RESOURCE_ENTRY* table_of(void* handle) {
  return static_cast<const RESOURCE_ENTRY*>(dlsym(handle, NATIVE_RESOURCE_TABLE));
}
}  // namespace

std::vector<int32_t> Module::bitmap_ids() const {
  std::vector<int32_t> ids;
  // The table is an array that ends at an entry with id 0.
  for (const RESOURCE_ENTRY* e = table_of(handle_); e != nullptr && e->id != 0; ++e)
    ids.push_back(static_cast<int32_t>(e->id));
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::span<const uint8_t> Module::bitmap_data(int32_t id) const {
  for (const RESOURCE_ENTRY* e = table_of(handle_); e != nullptr && e->id != 0; ++e)
    if (static_cast<int32_t>(e->id) == id) return {e->data, e->size};
  return {};
}
#endif

// A decoded bitmap is kept in bitmaps_ and returned from there on later calls. A failed decode is
// not stored, so a later call tries again.
const Bitmap& Module::bitmap(int32_t id) const {
  auto it = bitmaps_.find(id);
  if (it != bitmaps_.end()) return it->second;
  std::span<const uint8_t> data = bitmap_data(id);
  char num[16];
  // For example, id 257 is shown as "0x101" in the messages.
  std::snprintf(num, sizeof num, "0x%X", static_cast<unsigned>(id));
  if (data.empty()) throw ModuleError(name() + ": no bitmap " + num);
  try {
    return bitmaps_.emplace(id, decode_dib(data.data(), data.size())).first->second;
  } catch (const std::runtime_error& e) {
    throw ModuleError(name() + ": bitmap " + num + ": " + e.what());
  }
}

}  // namespace host
