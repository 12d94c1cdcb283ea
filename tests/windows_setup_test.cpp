// What is handed out for Windows, as tools/windows.sh makes it:
// orbelane-setup.exe run silently under Wine in a fresh prefix for each
// test puts the .scr in System32, chooses it as the screen saver and
// registers its uninstaller, which leaves the prefix's files and registry
// as they were before (or a saver chosen since alone); the zip holds the
// bare .scr and its text; and the .scr names itself "Orbelane".
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "orbelane_version.h"
#include "tests/scratch.h"
#include "tests/wine_prefix.h"
#include "tests/x_session.h"

namespace {

// What a prefix holds: the paths under drive_c, and its registry as
// "[KEY]" and "[KEY] VALUE-LINE" entries, without the times Wine writes.
struct Snapshot {
  std::set<std::string> files, registry;
};

void readRegistry(const fs::path &file, const std::string &root,
                  std::set<std::string> &entries) {
  std::ifstream in(file);
  std::string key, line, part;
  const std::regex keyLine(R"(^(\[.*\])( [0-9]+)?$)");
  while (std::getline(in, line)) {
    // Long values go on over lines that end in a backslash.
    while (line.ends_with('\\') && std::getline(in, part))
      line = line.substr(0, line.size() - 1) + part;
    std::smatch m;
    if (std::regex_match(line, m, keyLine)) {
      key = root + m[1].str();
      entries.insert(key);
    } else if (!key.empty() && !line.empty() && line[0] != '#')
      entries.insert(key + " " + line);
  }
}

// What changes in a prefix without Orbelane's doing, named one by one.
bool changedByOthers(const std::string &entry) {
  // Wine dates its display and monitor drivers at every start.
  static const std::regex driverDate(
      R"(^HKLM\[System\\\\CurrentControlSet\\\\Control\\\\Class\\\\.*\] "DriverDateData"=.*)");
  // An NSIS uninstaller runs from a copy of itself in the temp folder,
  // which Windows is told to delete at the next start.
  static const std::regex uninstallerCopy(
      R"(^users/[^/]+/Temp/~nsu[0-9A-Za-z]*\.tmp(/Un\.exe)?$)");
  static const std::regex copyDeletedAtStart(
      R"(^HKLM\[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\] "PendingFileRenameOperations"=str\(7\):"(\\\\\?\?\\\\C:\\\\users\\\\[^\\]+\\\\Temp\\\\~nsu[0-9A-Za-z]*\.tmp(\\\\Un\.exe)?\\0\\0)+"$)");
  return std::regex_match(entry, driverDate) ||
         std::regex_match(entry, uninstallerCopy) ||
         std::regex_match(entry, copyDeletedAtStart);
}

// The entries of `a` not in `b`, one a line, leaving out the ones above.
std::string missingFrom(const std::set<std::string> &a,
                        const std::set<std::string> &b) {
  std::vector<std::string> only;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(),
                      std::back_inserter(only));
  std::string lines;
  for (const std::string &entry : only)
    if (!changedByOthers(entry))
      lines += "  " + entry + "\n";
  return lines;
}

// One of the values found, or "(none)".
std::string valueOf(const std::map<std::string, std::string> &values,
                    const std::string &name) {
  const auto found = values.find(name);
  return found == values.end() ? "(none)" : found->second;
}

std::string bytes(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const std::string scr = "C:\\windows\\system32\\orbelane.scr";
const std::string uninstaller = "C:\\Program Files\\Orbelane\\uninstall.exe";
const std::string desktopKey = "HKCU\\Control Panel\\Desktop";
const std::string uninstallKey =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orbelane";

class Setup : public testing::Test {
protected:
  void SetUp() override {
    if (!wineInstalled())
      GTEST_SKIP() << "Wine is not installed (Debian packages wine and "
                      "wine64): the installer's tests need it";
    for (const char *made : {ORBELANE_SCR_PATH, ORBELANE_SETUP_PATH})
      ASSERT_TRUE(fs::exists(made))
          << made << " is missing: tools/windows.sh makes it";
  }

  void TearDown() override { winePrefix.end(); }

  // A new prefix, settled: the first start of Wine's server after the one
  // of wineboot -i rewrites a few keys of its own, once, so one comes first.
  void boot() {
    server.emplace(640, 480);
    ASSERT_NO_FATAL_FAILURE(winePrefix.boot(prefix, {server->displayVariable()},
                                            dir / "wineboot.log"));
    settle();
    ASSERT_EQ(wine({"cmd", "/c", "exit"}), std::optional<int>(0))
        << "wine cmd /c exit did not end with 0 within 60 s";
    settle();
  }

  // Waits until every program in the prefix has ended and the registry is
  // on disk: wineserver -w ends with the server.
  void settle() {
    ASSERT_EQ(Child({"wineserver", "-w"}, env).wait(120s),
              std::optional<int>(0))
        << "the prefix's programs did not all end within 120 s";
  }

  // `wine ARGS...` to its end; its status, or nothing after 60 s.
  std::optional<int> wine(std::vector<std::string> args) {
    args.insert(args.begin(), "wine");
    const std::string log = (dir / "wine.log").string();
    return Child(args, env, ChildIo{log, log, ""}).wait(60s);
  }

  void install() {
    ASSERT_EQ(wine({ORBELANE_SETUP_PATH, "/S"}), std::optional<int>(0))
        << "orbelane-setup.exe /S did not end with 0 within 60 s";
    settle();
  }

  // As Add/Remove Programs runs it quietly; the uninstaller hands over to a
  // copy of itself and returns at once, so settle() waits for the copy.
  void uninstall() {
    ASSERT_EQ(wine({uninstaller, "/S"}), std::optional<int>(0))
        << "uninstall.exe /S did not end with 0 within 60 s";
    settle();
  }

  void setString(const std::string &key, const std::string &name,
                 const std::string &value) {
    ASSERT_EQ(wine({"reg", "add", key, "/v", name, "/d", value, "/f"}),
              std::optional<int>(0))
        << "reg add " << key << " " << name;
  }

  // A key's values as `reg query` shows them: name to "TYPE DATA".
  std::map<std::string, std::string> values(const std::string &key) {
    const std::string out = (dir / "reg-query").string();
    std::map<std::string, std::string> found;
    if (Child({"wine", "reg", "query", key}, env, ChildIo{out, "/dev/null", ""})
            .wait(60s) != std::optional<int>(0))
      return found;
    std::istringstream lines(slurp(out));
    const std::regex value(R"(^    (.+?)    (REG_\w+)    (.*?)\r?$)");
    std::smatch m;
    for (std::string line; std::getline(lines, line);)
      if (std::regex_match(line, m, value))
        found[m[1]] = m[2].str() + " " + m[3].str();
    return found;
  }

  Snapshot snapshot() {
    Snapshot s;
    const fs::path drive = prefix / "drive_c";
    for (const auto &entry : fs::recursive_directory_iterator(drive))
      s.files.insert(fs::relative(entry.path(), drive).string());
    readRegistry(prefix / "system.reg", "HKLM", s.registry);
    readRegistry(prefix / "user.reg", "HKCU", s.registry);
    readRegistry(prefix / "userdef.reg", "userdef", s.registry);
    return s;
  }

  void expectAsBefore(const Snapshot &before) {
    const Snapshot after = snapshot();
    EXPECT_EQ(missingFrom(after.files, before.files), "")
        << "files under drive_c left behind";
    EXPECT_EQ(missingFrom(before.files, after.files), "")
        << "files under drive_c gone";
    EXPECT_EQ(missingFrom(after.registry, before.registry), "")
        << "registry entries left behind or changed";
    EXPECT_EQ(missingFrom(before.registry, after.registry), "")
        << "registry entries gone or changed";
  }

  ScratchFolder scratch;
  const fs::path dir = scratch.path();
  const fs::path prefix = dir / "prefix";
  std::optional<XServer> server;
  WinePrefix winePrefix;
  const std::vector<std::string> &env = winePrefix.env();
};

struct Before {
  const char *name;
  // The screen saver chosen before (empty: none) and ScreenSaveActive.
  std::string saver, active;
  int installs;
};
void PrintTo(const Before &before, std::ostream *out) { *out << before.name; }

class InstallThenUninstall : public Setup,
                             public testing::WithParamInterface<Before> {};

TEST_P(InstallThenUninstall, LeavesThePrefixAsItWas) {
  const Before &given = GetParam();
  boot();
  if (!given.saver.empty()) {
    setString(desktopKey, "SCRNSAVE.EXE", given.saver);
    setString(desktopKey, "ScreenSaveActive", given.active);
    settle();
  }
  const Snapshot before = snapshot();
  for (int run = 0; run < given.installs; ++run)
    install();

  const fs::path system32 = prefix / "drive_c/windows/system32";
  EXPECT_TRUE(bytes(system32 / "orbelane.scr") == bytes(ORBELANE_SCR_PATH))
      << "system32's orbelane.scr is not build-windows/orbelane.scr";
  EXPECT_FALSE(fs::exists(prefix / "drive_c/windows/syswow64/orbelane.scr"))
      << "the 64-bit .scr went to the 32-bit system folder";
  const fs::path uninstallExe =
      prefix / "drive_c/Program Files/Orbelane/uninstall.exe";
  ASSERT_TRUE(fs::exists(uninstallExe));

  const std::map<std::string, std::string> desktop = values(desktopKey);
  EXPECT_EQ(valueOf(desktop, "SCRNSAVE.EXE"), "REG_SZ " + scr);
  EXPECT_EQ(valueOf(desktop, "ScreenSaveActive"), "REG_SZ 1");

  std::ostringstream kib;
  kib << "REG_DWORD 0x" << std::hex
      << (fs::file_size(system32 / "orbelane.scr") +
          fs::file_size(uninstallExe) + 1023) /
             1024;
  const std::map<std::string, std::string> expected{
      {"DisplayName", "REG_SZ Orbelane"},
      {"DisplayVersion", "REG_SZ " ORBELANE_VERSION},
      {"Publisher", "REG_SZ The Orbelane developers"},
      {"UninstallString", "REG_SZ \"" + uninstaller + "\""},
      {"QuietUninstallString", "REG_SZ \"" + uninstaller + "\" /S"},
      {"InstallLocation", "REG_SZ C:\\Program Files\\Orbelane"},
      {"DisplayIcon", "REG_SZ " + scr},
      {"NoModify", "REG_DWORD 0x1"},
      {"NoRepair", "REG_DWORD 0x1"},
      {"EstimatedSize", kib.str()},
  };
  EXPECT_EQ(values(uninstallKey), expected);

  // The saver's settings, and the seed a random start writes, go too.
  ASSERT_EQ(wine({"reg", "add", "HKCU\\Software\\Orbelane", "/v", "LastSeed",
                  "/t", "REG_DWORD", "/d", "7", "/f"}),
            std::optional<int>(0));
  uninstall();
  expectAsBefore(before);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, InstallThenUninstall,
    testing::Values(Before{"NoSaverChosen", "", "", 1},
                    Before{"AnotherSaverChosen",
                           "C:\\windows\\system32\\other.scr", "0", 1},
                    Before{"AnotherSaverChosenInstalledTwice",
                           "C:\\windows\\system32\\other.scr", "0", 2}),
    [](const testing::TestParamInfo<Before> &info) { return info.param.name; });

TEST_F(Setup, UninstallKeepsASaverChosenSince) {
  boot();
  install();
  const std::string other = "C:\\windows\\system32\\other.scr";
  setString(desktopKey, "SCRNSAVE.EXE", other);
  uninstall();
  const std::map<std::string, std::string> desktop = values(desktopKey);
  EXPECT_EQ(valueOf(desktop, "SCRNSAVE.EXE"), "REG_SZ " + other);
  EXPECT_EQ(valueOf(desktop, "ScreenSaveActive"), "REG_SZ 1");
  EXPECT_FALSE(fs::exists(prefix / "drive_c/windows/system32/orbelane.scr"));
  EXPECT_TRUE(values(uninstallKey).empty()) << "the Uninstall key is gone";
}

// The saver running full screen (its file held) when the installer
// upgrades it and when the uninstaller removes it: each ends the saver
// first, so the file is the new one, then gone; never "done" with the old
// file left in place.
TEST_F(Setup, UpgradeAndUninstallEndARunningSaverFirst) {
  boot();
  install();
  const fs::path installed = prefix / "drive_c/windows/system32/orbelane.scr";
  const auto startSaver = [&](const std::string &what) {
    const std::string log = (dir / "saver.log").string();
    Child saver({"wine", scr, "/s"}, env, ChildIo{log, log, ""});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      const std::optional<ProcessStat> p = processStat(saver.pid());
      if (p && p->name == "orbelane.scr")
        break;
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "orbelane.scr /s was not running 60 s after " << what;
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    return saver;
  };
  // An older build of it: the same program with bytes of its own after it.
  { std::ofstream(installed, std::ios::app | std::ios::binary) << "older"; }
  ASSERT_FALSE(bytes(installed) == bytes(ORBELANE_SCR_PATH));
  {
    Child saver = startSaver("an older one was put in place");
    install();
    EXPECT_TRUE(bytes(installed) == bytes(ORBELANE_SCR_PATH))
        << "the old orbelane.scr was left in place";
    EXPECT_TRUE(saver.wait(10s).has_value()) << "the saver still runs";
  }
  {
    Child saver = startSaver("the upgrade");
    uninstall();
    EXPECT_FALSE(fs::exists(installed)) << "orbelane.scr was left behind";
    EXPECT_TRUE(values(uninstallKey).empty()) << "the Uninstall key is gone";
    EXPECT_TRUE(saver.wait(10s).has_value()) << "the saver still runs";
  }
}

TEST(WindowsZip, HoldsTheScrAndItsText) {
  ASSERT_TRUE(fs::exists(ORBELANE_ZIP_PATH))
      << ORBELANE_ZIP_PATH << " is missing: tools/windows.sh makes it";
  ScratchFolder scratch;
  const fs::path out = scratch.path() / "out";
  fs::create_directory(out);
  const std::string list = (scratch.path() / "list").string();
  const std::string log = (scratch.path() / "tar.log").string();
  // Its entries as they are named in it, then the files they hold.
  ASSERT_EQ(Child({CMAKE_COMMAND, "-E", "tar", "tf", ORBELANE_ZIP_PATH}, {},
                  ChildIo{list, log, ""})
                .wait(60s),
            std::optional<int>(0))
      << "cmake -E tar tf did not open the zip within 60 s: " << slurp(log);
  EXPECT_EQ(slurp(list), "orbelane.scr\nREADME.txt\n");
  ASSERT_EQ(Child({CMAKE_COMMAND, "-E", "tar", "xf", ORBELANE_ZIP_PATH}, {},
                  ChildIo{log, log, out.string()})
                .wait(60s),
            std::optional<int>(0))
      << "cmake -E tar xf did not unpack the zip within 60 s: " << slurp(log);
  EXPECT_TRUE(bytes(out / "orbelane.scr") == bytes(ORBELANE_SCR_PATH))
      << "the zip's orbelane.scr is not build-windows/orbelane.scr";
  const std::string text = bytes(out / "README.txt");
  EXPECT_EQ(text, bytes(ORBELANE_README_TXT));
  // Notepad before Windows 10 shows one long line without CR LF.
  EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 10);
  for (std::size_t at = text.find('\n'); at != std::string::npos;
       at = text.find('\n', at + 1))
    EXPECT_TRUE(at > 0 && text[at - 1] == '\r')
        << "a bare LF at byte " << at << " of README.txt";
}

// Windows' screen saver settings list a .scr by its string 1.
TEST(WindowsResources, NameVersionAndIcon) {
  const std::string windres = "x86_64-w64-mingw32-windres";
  if (!onPath(windres))
    GTEST_SKIP() << windres << " is missing (Debian package "
                 << "binutils-mingw-w64-x86-64): it reads the .scr's resources";
  ScratchFolder scratch;
  const std::string rc = (scratch.path() / "scr.rc").string();
  const std::string log = (scratch.path() / "windres.log").string();
  ASSERT_EQ(Child({windres, "-i", ORBELANE_SCR_PATH, "-O", "rc", "-o", rc}, {},
                  ChildIo{log, log, ""})
                .wait(60s),
            std::optional<int>(0))
      << "windres did not read the .scr within 60 s: " << slurp(log);
  const std::string text = slurp(rc);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      text, m, std::regex(R"(STRINGTABLE\s+BEGIN\s+([^E]*)END)")))
      << "a string table";
  EXPECT_TRUE(
      std::regex_search(m[1].str(), std::regex(R"(^\s*1, "Orbelane"\s*$)")))
      << m[1];
  std::string version = ORBELANE_VERSION;
  std::replace(version.begin(), version.end(), '.', ',');
  version = std::regex_replace(version, std::regex(","), ", ");
  EXPECT_NE(text.find("FILEVERSION " + version + ", 0"), std::string::npos)
      << "FILEVERSION " << version << ", 0 in\n"
      << text.substr(0, 2000);
  EXPECT_NE(text.find("VALUE \"ProductVersion\", \"" ORBELANE_VERSION "\""),
            std::string::npos);
  // A group of icons with its PNG images, 256, 128 and 48 pixels wide.
  EXPECT_TRUE(std::regex_search(
      text, std::regex(R"(RT_GROUP_ICON \*/\s+BEGIN\s+0, 1, 3,[^\n]*\n[^\n]*\n)"
                       R"(\s+"\\000\\000\\000\\000", 1, 32, [^\n]*\n)"
                       R"(\s+"\\200\\200\\000\\000", 1, 32, [^\n]*\n)"
                       R"(\s+"\\060\\060\\000\\000", 1, 32, )")))
      << "three icons, 256, 128 and 48 pixels wide";
}

} // namespace
