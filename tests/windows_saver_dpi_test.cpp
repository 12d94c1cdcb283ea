// orbelane.scr at a display scale above 100 %: it draws each monitor at its
// device pixels, not at a smaller virtual size that Windows then stretches.
#include "tests/windows_saver_fixture.h"

namespace {

// Little-endian numbers of a file read whole; out of range reads as 0.
struct Bytes {
  std::string data;
  std::uint32_t at(std::size_t offset, int size) const {
    std::uint32_t n = 0;
    for (int i = size - 1; i >= 0; --i)
      n = n << 8 | (offset + std::size_t(i) < data.size()
                        ? std::uint8_t(data[offset + std::size_t(i)])
                        : 0u);
    return n;
  }
};

// The resource of that type and number in a PE file (any language), as
// Windows finds it: through the resource directory of the optional header
// to its bytes in the section that holds them. Empty, with `why` saying
// so, where there is none.
std::string peResource(const Bytes &pe, std::uint32_t type,
                       std::uint32_t number, std::string &why) {
  const std::size_t header = pe.at(0x3c, 4);
  if (pe.at(0, 2) != 0x5a4d || pe.at(header, 4) != 0x4550) {
    why = "not a PE file";
    return "";
  }
  const std::size_t optional = header + 24;
  const std::uint32_t magic = pe.at(optional, 2);
  // The data directories follow 96 bytes of PE32's header, 112 of PE32+'s.
  const std::size_t directories = optional + (magic == 0x20b ? 112 : 96);
  const std::uint32_t resourcesRva = pe.at(directories + 2 * 8, 4);
  if (!resourcesRva) {
    why = "no resource directory";
    return "";
  }
  // An address once loaded, as an offset in the file.
  const std::size_t sections = optional + pe.at(header + 20, 2);
  const int count = int(pe.at(header + 6, 2));
  auto fileOffset = [&](std::uint32_t rva) -> std::optional<std::size_t> {
    for (int i = 0; i < count; ++i) {
      const std::size_t s = sections + std::size_t(i) * 40;
      const std::uint32_t start = pe.at(s + 12, 4),
                          size = std::max(pe.at(s + 8, 4), pe.at(s + 16, 4));
      if (rva >= start && rva < start + size)
        return pe.at(s + 20, 4) + (rva - start);
    }
    return std::nullopt;
  };
  const std::optional<std::size_t> root = fileOffset(resourcesRva);
  if (!root) {
    why = "the resource directory lies in no section";
    return "";
  }
  // A directory's entry for `id`, or its first entry where id is 0; the
  // offset it holds, from the resource directory's start.
  auto entry = [&](std::size_t directory,
                   std::uint32_t id) -> std::optional<std::uint32_t> {
    const std::size_t entries =
        pe.at(*root + directory + 12, 2) + pe.at(*root + directory + 14, 2);
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t e = *root + directory + 16 + i * 8;
      if (id == 0 || pe.at(e, 4) == id)
        return pe.at(e + 4, 4);
    }
    return std::nullopt;
  };
  const std::optional<std::uint32_t> names = entry(0, type);
  if (!names) {
    why = "no resource of type " + std::to_string(type);
    return "";
  }
  const std::optional<std::uint32_t> languages =
      entry(*names & 0x7fffffff, number);
  if (!languages || !(*names & 0x80000000) || !(*languages & 0x80000000)) {
    why = "no resource " + std::to_string(number) + " of type " +
          std::to_string(type);
    return "";
  }
  const std::optional<std::uint32_t> leaf = entry(*languages & 0x7fffffff, 0);
  const std::optional<std::size_t> bytes =
      leaf ? fileOffset(pe.at(*root + *leaf, 4)) : std::nullopt;
  const std::size_t size = leaf ? pe.at(*root + *leaf + 4, 4) : 0;
  if (!bytes || *bytes + size > pe.data.size()) {
    why = "the resource's bytes lie outside the file";
    return "";
  }
  return pe.data.substr(*bytes, size);
}

// The text of the element `name` in the namespace `space`, within the
// manifest's <application><windowsSettings>; nothing where it is not.
std::optional<std::string> windowsSetting(const std::string &manifest,
                                          const std::string &name,
                                          const std::string &space) {
  std::smatch settings;
  if (!std::regex_search(
          manifest, settings,
          std::regex("<application\\s+xmlns=\"urn:schemas-microsoft-com:asm."
                     "v3\"\\s*>\\s*<windowsSettings>([^]*)</windowsSettings>"
                     "\\s*</application>")))
    return std::nullopt;
  std::smatch m;
  const std::string inside = settings[1];
  if (!std::regex_search(inside, m,
                         std::regex("<" + name + "\\s+xmlns=\"" + space +
                                    "\"\\s*>([^<]*)</" + name + ">")))
    return std::nullopt;
  return m[1];
}

// Whether every element is closed, and in the order opened: Windows
// refuses to start a program whose manifest is not, and Wine starts it all
// the same, so the tests under Wine would not notice.
bool elementsClosed(const std::string &xml, std::string &why) {
  std::vector<std::string> open;
  const std::regex tag("<(/?)([A-Za-z][-.:\\w]*)[^>]*?(/?)>|<[?!]");
  for (auto t = std::sregex_iterator(xml.begin(), xml.end(), tag);
       t != std::sregex_iterator(); ++t) {
    const std::smatch &m = *t;
    if (!m[2].matched || m[3].length())
      continue; // a declaration, a comment, or an empty element
    if (!m[1].length()) {
      open.push_back(m[2]);
    } else if (open.empty() || open.back() != m[2]) {
      why = "</" + m[2].str() + "> closes " +
            (open.empty() ? "nothing" : "<" + open.back() + ">");
      return false;
    } else {
      open.pop_back();
    }
  }
  if (!open.empty())
    why = "<" + open.back() + "> is not closed";
  return open.empty();
}

// The manifest Windows reads as it starts orbelane.scr (RT_MANIFEST, 24,
// number 1) declares per-monitor DPI awareness: PerMonitorV2 first, then
// PerMonitor for Windows 10 1607, which knows no V2, and dpiAware's
// "true/pm" for Windows 8.1, which reads no dpiAwareness.
TEST(ScrManifest, DeclaresPerMonitorDpiAwareness) {
  ASSERT_TRUE(fs::exists(ORBELANE_SCR_PATH))
      << ORBELANE_SCR_PATH << " is missing: tools/windows.sh builds it";
  std::string why;
  const std::string manifest =
      peResource(Bytes{slurp(ORBELANE_SCR_PATH)}, 24, 1, why);
  ASSERT_FALSE(manifest.empty()) << ORBELANE_SCR_PATH << ": " << why;
  EXPECT_TRUE(elementsClosed(manifest, why)) << why << " in:\n" << manifest;
  EXPECT_TRUE(manifest.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\""))
      << manifest;
  EXPECT_NE(manifest.find("<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\""
                          " manifestVersion=\"1.0\">"),
            std::string::npos)
      << manifest;
  EXPECT_EQ(windowsSetting(manifest, "dpiAwareness",
                           "http://schemas.microsoft.com/SMI/2016/"
                           "WindowsSettings"),
            std::optional<std::string>("PerMonitorV2, PerMonitor"))
      << manifest;
  EXPECT_EQ(windowsSetting(manifest, "dpiAware",
                           "http://schemas.microsoft.com/SMI/2005/"
                           "WindowsSettings"),
            std::optional<std::string>("true/pm"))
      << manifest;
}

class ScaledDisplay : public WindowsSaver {
protected:
  // The display scale, as Windows' display settings write it: 96 is 100 %,
  // 144 is 150 %. Wine reads it as each program starts.
  void setLogPixels(unsigned long dpi) {
    ASSERT_EQ(
        wine({"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
              "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"}),
        std::optional<int>(0))
        << "reg add LogPixels did not succeed within 60 s";
  }
};

TEST_F(ScaledDisplay, At150PercentTheRestedScreenIsTheStillOfItsPixels) {
  const Size size{1024, 768};
  boot(size);
  setLogPixels(144);
  // A program started now sees the display at 150 %. Wine before 9.17 makes
  // even a program that declares no awareness per-monitor aware, so there
  // an unaware saver would draw the same picture.
  ASSERT_TRUE(fs::exists(ORBELANE_TEST_HOST_PATH))
      << ORBELANE_TEST_HOST_PATH << " is missing: tools/windows.sh builds it";
  const std::string out = (dir / "host-dpi").string();
  ASSERT_EQ(wine({ORBELANE_TEST_HOST_PATH, "dpi"}, out), std::optional<int>(0))
      << "orbelane-test-host.exe dpi did not succeed within 60 s";
  std::smatch m;
  const std::string said = slurp(out);
  ASSERT_TRUE(
      std::regex_search(said, m, std::regex("awareness (\\d) dpi (\\d+)")))
      << said;
  ASSERT_EQ(m[2], "144") << "the system's DPI after LogPixels 144";
  std::printf("a program without a manifest is given DPI awareness %s (2: "
              "per monitor)\n",
              m[1].str().c_str());
  setDword("Ticks", ticks);
  start();
  const Picture shown = rested();
  const long n = differ(shown, still(1, ticks, size), "dpi144");
  std::printf("144 dpi: %ld of %zu pixels differ from the %dx%d still\n", n,
              shown.pixels.size(), size.width, size.height);
  EXPECT_EQ(n, 0);
  pressKey(display(), XK_Escape);
  EXPECT_EQ(end(), std::optional<int>(0));
}

} // namespace
