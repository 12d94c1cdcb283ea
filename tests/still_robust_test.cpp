// orbelane-still where its outputs misbehave: a stream that never takes the
// bytes, two outputs that are one file, a descriptor it cannot write, a
// file-size limit, a folder moved during the render, a film that fails, a
// memory limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/still_fixture.h"

namespace {
using Clock = std::chrono::steady_clock;

std::vector<std::string> namesIn(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::size_t lines(const std::string &text) {
  return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

// The kernel function a process sleeps in, as /proc shows it.
// A film's path here often has no extension (a FIFO, a device, a
// descriptor), so its format is named.
std::string formatFor(const std::string &option) {
  return option == "--film" ? " --film-format mp4" : "";
}

std::string sleepingIn(pid_t pid) {
  return slurp("/proc/" + std::to_string(pid) + "/wchan");
}

// Waits until `pid` sleeps in one of `places`; false if it did not within
// `timeout`. Where the kernel hides the place ("0"), half a second of sleep
// stands for it.
bool waitUntilIn(pid_t pid, const std::vector<std::string> &places,
                 std::chrono::milliseconds timeout) {
  const auto start = Clock::now();
  while (Clock::now() - start < timeout) {
    const std::string here = sleepingIn(pid);
    for (const std::string &place : places)
      if (here == place)
        return true;
    if (here == "0" && Clock::now() - start > 500ms)
      return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// A socket that listens and never accepts, its one place in the queue
// taken, so that a further connect waits.
class FullSocket {
public:
  explicit FullSocket(const fs::path &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listening_ = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(bind(listening_, reinterpret_cast<sockaddr *>(&address),
                   sizeof address),
              0);
    EXPECT_EQ(listen(listening_, 0), 0);
    queued_ = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(connect(queued_, reinterpret_cast<sockaddr *>(&address),
                      sizeof address),
              0);
  }
  ~FullSocket() {
    close(queued_);
    close(listening_);
  }
  FullSocket(const FullSocket &) = delete;
  FullSocket &operator=(const FullSocket &) = delete;

private:
  int listening_ = -1;
  int queued_ = -1;
};

class StillRobust : public Still {
protected:
  // Output of the tool kept apart from the folder it writes in.
  StillRobust() { fs::create_directories(logs); }
  ~StillRobust() override {
    std::error_code ignored;
    fs::remove_all(logs, ignored);
  }
  const fs::path logs = dir.string() + ".logs";
  ChildIo io() const {
    return ChildIo{(logs / "stdout").string(), (logs / "stderr").string(),
                   dir.string()};
  }
  std::string err() const { return slurp(logs / "stderr"); }
};

struct Wait {
  bool socket;        // else a FIFO
  const char *option; // --output or --film
  int signal;
};

std::string nameOf(const testing::TestParamInfo<Wait> &info) {
  return std::string(info.param.socket ? "Socket" : "Fifo") +
         (info.param.option == std::string("--film") ? "Film" : "Picture") +
         strsignal(info.param.signal);
}

class StopDuringAWait : public StillRobust,
                        public testing::WithParamInterface<Wait> {};

// A reader that never comes, an accept that never comes: a stop signal ends
// the wait as it would the render, quietly, with nothing left.
TEST_P(StopDuringAWait, EndsWithinTwoSecondsQuietly) {
  const Wait &c = GetParam();
  const fs::path target = dir / "out";
  std::optional<FullSocket> socket;
  if (c.socket)
    socket.emplace(target);
  else
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
  const std::vector<std::string> before = namesIn(dir);
  std::vector<std::string> args{ORBELANE_STILL_PATH, "--size", "64x48",
                                "--ticks",           "20",     c.option,
                                target.string()};
  if (c.option == std::string("--film"))
    args.insert(args.end(), {"--film-format", "mp4"});
  Child child(args, {}, io());
  ASSERT_TRUE(waitUntilIn(
      child.pid(), {"wait_for_partner", "fifo_open", "unix_wait_for_peer"}, 5s))
      << "never waited; in " << sleepingIn(child.pid());
  child.signal(c.signal);
  const auto status = child.wait(2s);
  ASSERT_TRUE(status) << "still waiting 2 s after the signal";
  EXPECT_EQ(*status, 128 + c.signal);
  EXPECT_EQ(err(), "");
  EXPECT_EQ(namesIn(dir), before) << "left something behind";
}

std::vector<Wait> waits() {
  std::vector<Wait> all;
  for (bool socket : {false, true})
    for (const char *option : {"--output", "--film"})
      for (int signal : {SIGTERM, SIGINT, SIGHUP})
        all.push_back({socket, option, signal});
  return all;
}
INSTANTIATE_TEST_SUITE_P(Outputs, StopDuringAWait, testing::ValuesIn(waits()),
                         nameOf);

// Two outputs that are one file, however spelt, or one stream: refused at
// once (the render asked for would take hours), status 2, one line naming
// both, the file as it was.
TEST_F(StillRobust, OneFileForBothOutputsIsRefusedBeforeTheRender) {
  fs::create_directory(dir / "real");
  fs::create_directory_symlink("real", dir / "linked");
  struct Pair {
    std::string output, film;
    bool stdoutToX = false; // standard output is the file x
  };
  const std::string here = dir.string();
  const std::vector<Pair> pairs{
      {"x", "x"},
      {"x", "./x"},
      {"./x", here + "/x"},
      {here + "/x", "x"},
      {"real/x", "linked/x"},
      {"linked/./x", here + "/real/x"},
      {"new", "./new"}, // not there yet
      {"-", "-"},
      {"-", "/dev/stdout"},
      {"/dev/fd/1", "x", true},
      {"fifo", "./fifo"}, // else the second open would wait for good
  };
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const Pair &p : pairs) {
    SCOPED_TRACE(p.output + " and " + p.film);
    std::ofstream(dir / "x") << "before";
    std::ofstream(dir / "real" / "x") << "before";
    ChildIo childIo = io();
    if (p.stdoutToX)
      childIo.stdoutPath = (dir / "x").string();
    Child child({ORBELANE_STILL_PATH, "--ticks", "100000000", "--output",
                 p.output, "--film", p.film, "--film-format", "mp4"},
                {}, childIo);
    const auto status = child.wait(20s);
    ASSERT_TRUE(status) << "rendering";
    EXPECT_EQ(*status, 2);
    const std::string line = err();
    EXPECT_EQ(lines(line), 1u) << line;
    EXPECT_NE(line.find("--output " + p.output), std::string::npos) << line;
    EXPECT_NE(line.find("--film " + p.film), std::string::npos) << line;
    EXPECT_NE(line.find("same file"), std::string::npos) << line;
    if (!p.stdoutToX) {
      EXPECT_EQ(slurp(dir / "x"), "before");
      EXPECT_EQ(slurp(dir / "real" / "x"), "before");
    }
    EXPECT_FALSE(fs::exists(dir / "new"));
  }
}

// Outputs that are different files are not taken for one.
TEST_F(StillRobust, TwoFilesOfOneNameInTwoFoldersAreTwoOutputs) {
  fs::create_directory(dir / "a");
  const Outcome r =
      still({"--size", "64x48", "--ticks", "20", "--frame-every", "10",
             "--output", "x", "--film", "a/x", "--film-format", "mp4"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(readPng(dir / "x"));
  EXPECT_GT(fs::file_size(dir / "a" / "x"), 0u);
}

// A descriptor open only for reading is refused before a render that would
// take hours.
TEST_F(StillRobust, ReadOnlyDescriptorIsRefusedFirst) {
  std::ofstream(dir / "x") << "before";
  for (const char *option : {"--output", "--film"}) {
    SCOPED_TRACE(option);
    const std::string command = std::string("exec '") + ORBELANE_STILL_PATH +
                                "' --ticks 100000000 " + option + " /dev/fd/3" +
                                formatFor(option) + " 3<x";
    const auto start = Clock::now();
    Child child({"sh", "-c", command}, {}, io());
    const auto status = child.wait(20s);
    ASSERT_TRUE(status) << "rendering";
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(*status, 2);
    EXPECT_EQ(err(), "orbelane-still: cannot write to /dev/fd/3: not open for "
                     "writing\n");
    EXPECT_EQ(slurp(dir / "x"), "before");
  }
}

// A file-size limit smaller than the file: a failed write in one line, not
// death by SIGXFSZ, the old file kept and no temporary file left.
TEST_F(StillRobust, FileSizeLimitIsOneLine) {
  for (const char *option : {"--output", "--film"}) {
    SCOPED_TRACE(option);
    std::ofstream(dir / "big") << "before";
    const std::string command = std::string("ulimit -f 8; exec '") +
                                ORBELANE_STILL_PATH + "' --ticks 600 " +
                                option + " big" + formatFor(option);
    Child child({"sh", "-c", command}, {}, io());
    const auto status = child.wait(120s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(lowered(err()), "orbelane-still: cannot write big: file too "
                              "large\n");
    EXPECT_EQ(slurp(dir / "big"), "before");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"big"});
  }
}

// The film's duration as FFmpeg reads it back, in seconds.
double filmSeconds(const fs::path &path) {
  AVFormatContext *format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return -1;
  double seconds = -1;
  if (avformat_find_stream_info(format, nullptr) >= 0)
    seconds = double(format->duration) / AV_TIME_BASE;
  avformat_close_input(&format);
  return seconds;
}

TEST_F(StillRobust, FilmOfOneFrameLastsOneFrame) {
  struct Length {
    int ticks, every;
    double seconds;
  };
  for (const Length &l : {Length{10, 10, 1.0 / 30}, Length{19, 10, 1.0 / 30},
                          Length{20, 10, 2.0 / 30}, Length{1, 1, 1.0 / 30}}) {
    SCOPED_TRACE(std::to_string(l.ticks) + " ticks, a frame every " +
                 std::to_string(l.every));
    const Outcome r =
        still({"--size", "64x48", "--ticks", std::to_string(l.ticks),
               "--frame-every", std::to_string(l.every), "--film", "f.mp4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(filmSeconds(dir / "f.mp4"), l.seconds, 0.002);
  }
}

// Stops the tool once it holds its output's folder open, so the folder can
// be moved while it runs.
void stopOnceFolderIsOpen(Child &child, const fs::path &folder) {
  const fs::path fds = "/proc/" + std::to_string(child.pid()) + "/fd";
  const auto deadline = Clock::now() + 10s;
  for (;;) {
    std::error_code ignored;
    for (const auto &fd : fs::directory_iterator(fds, ignored))
      if (fs::read_symlink(fd.path(), ignored) == folder) {
        child.signal(SIGSTOP);
        return;
      }
    ASSERT_LT(Clock::now(), deadline) << "never opened " << folder;
    std::this_thread::sleep_for(1ms);
  }
}

// The temporary file follows its folder: moved, the folder gets the output
// under its new name; removed, nothing is left anywhere.
TEST_F(StillRobust, FolderMovedDuringTheRenderLeavesNoTemporaryFile) {
  struct Move {
    const char *option;
    bool removed;
  };
  for (const Move &m : {Move{"--output", false}, Move{"--film", false},
                        Move{"--output", true}, Move{"--film", true}}) {
    SCOPED_TRACE(std::string(m.option) + (m.removed ? " removed" : " moved"));
    fs::remove_all(dir / "moved");
    fs::create_directory(dir / "sub");
    std::vector<std::string> args{ORBELANE_STILL_PATH,
                                  "--size",
                                  "64x48",
                                  "--ticks",
                                  "400",
                                  m.option,
                                  "sub/out"};
    if (m.option == std::string("--film"))
      args.insert(args.end(), {"--film-format", "mp4"});
    Child child(args, {}, io());
    stopOnceFolderIsOpen(child, dir / "sub");
    if (m.removed)
      fs::remove_all(dir / "sub");
    else
      fs::rename(dir / "sub", dir / "moved");
    child.signal(SIGCONT);
    const auto status = child.wait(60s);
    ASSERT_TRUE(status);
    EXPECT_FALSE(fs::exists(dir / "sub"));
    if (m.removed) {
      EXPECT_EQ(*status, 1);
      EXPECT_EQ(lines(err()), 1u) << err();
      EXPECT_NE(err().find("No such file or directory"), std::string::npos)
          << err();
    } else {
      EXPECT_EQ(*status, 0) << err();
      EXPECT_EQ(namesIn(dir / "moved"), std::vector<std::string>{"out"});
    }
    std::vector<std::string> expected{"moved"};
    if (m.removed)
      expected.clear();
    EXPECT_EQ(namesIn(dir), expected);
  }
}

// A film that fails keeps the PNG when the PNG can be written; a film alone
// ends the render where it failed.
TEST_F(StillRobust, FailedFilmKeepsThePicture) {
  Child both({ORBELANE_STILL_PATH, "--ticks", "200", "--film", "/dev/full",
              "--film-format", "mp4", "--output", "ok.png"},
             {}, io());
  auto status = both.wait(120s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(err(), "orbelane-still: cannot write /dev/full: No space left on "
                   "device\n");
  const auto image = readPng(dir / "ok.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1024);

  // Hours of ticks: it ends only because it stops at the failure.
  Child alone({ORBELANE_STILL_PATH, "--ticks", "100000000", "--film",
               "/dev/full", "--film-format", "mp4"},
              {}, io());
  status = alone.wait(60s);
  ASSERT_TRUE(status) << "rendered on after the film failed";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(err(), "orbelane-still: cannot write /dev/full: No space left on "
                   "device\n");

  // The same when the film fails in the middle: its first frames fit under
  // the file-size limit, later ones do not.
  Child middle({"sh", "-c",
                std::string("ulimit -f 200; exec '") + ORBELANE_STILL_PATH +
                    "' --ticks 100000000 --film f.mp4"},
               {}, io());
  status = middle.wait(60s);
  ASSERT_TRUE(status) << "rendered on after the film failed";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(err(), "orbelane-still: cannot write f.mp4: File too large\n");
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"ok.png"});
}

// Where a film goes whose reader leaves.
enum class Stream { pipe, fifo, socket };

struct Leaving {
  Stream stream;
  std::size_t readsFirst; // bytes the reader takes before it leaves
  const char *output;     // the picture beside the film; none for a film alone
};

std::string nameOf(Stream stream) {
  return stream == Stream::pipe   ? "a pipe"
         : stream == Stream::fifo ? "a FIFO"
                                  : "a socket";
}

// Waits until `child` holds `path` open for writing (the test's own
// descriptors are the child's too until it runs the tool); false if it did
// not within `timeout`.
bool waitUntilWriting(Child &child, const fs::path &path,
                      std::chrono::milliseconds timeout) {
  const fs::path proc = "/proc/" + std::to_string(child.pid());
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    std::error_code ignored;
    for (const auto &fd : fs::directory_iterator(proc / "fd", ignored)) {
      if (fs::read_symlink(fd.path(), ignored) != path)
        continue;
      const std::string info = slurp(proc / "fdinfo" / fd.path().filename());
      const auto flags = info.find("flags:");
      if (flags != std::string::npos &&
          (std::stoul(info.substr(flags + 6), nullptr, 8) & O_ACCMODE) ==
              O_WRONLY)
        return true;
    }
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// A film into a pipe, a FIFO or a socket whose reader leaves, at once (as
// `| true`) or after 1000 bytes (as `| head -c 1000`): a failed write, as a
// full disk is, never a death by SIGPIPE. The picture beside it is still
// written whole, then the film's one line, status 1; a film alone stops the
// render there. The film is about a megabyte, many times what a pipe or a
// socket holds, so the tool writes into it after the reader is gone.
TEST_F(StillRobust, FilmWhoseReaderLeavesIsAFailedWrite) {
  std::vector<Leaving> cases;
  for (Stream stream : {Stream::pipe, Stream::fifo, Stream::socket})
    for (std::size_t readsFirst : {std::size_t(0), std::size_t(1000)})
      for (const char *output : {"keep.png", "keep.svg"})
        cases.push_back({stream, readsFirst, output});
  cases.push_back({Stream::pipe, 1000, nullptr});
  cases.push_back({Stream::fifo, 0, nullptr});
  for (const Leaving &c : cases) {
    SCOPED_TRACE(nameOf(c.stream) + " read for " +
                 std::to_string(c.readsFirst) + " bytes, " +
                 (c.output ? c.output : "a film alone"));
    for (const std::string &name : namesIn(dir))
      fs::remove(dir / name);
    const fs::path film = dir / "film";
    const std::string filmName = c.stream == Stream::pipe ? "-" : "film";
    std::vector<std::string> args{ORBELANE_STILL_PATH,
                                  "--ticks",
                                  c.output ? "590" : "100000000",
                                  "--film",
                                  filmName,
                                  "--film-format",
                                  "mp4"};
    if (c.output)
      args.insert(args.end(), {"--output", c.output});
    ChildIo childIo = io();
    int ends[2] = {-1, -1};
    int listening = -1;
    if (c.stream == Stream::pipe) {
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      // The child opens the write end as its standard output; past exec
      // that is all it holds of the pipe, so the reader is the test's alone.
      childIo.stdoutPath = "/dev/fd/" + std::to_string(ends[1]);
    } else if (c.stream == Stream::fifo) {
      ASSERT_EQ(mkfifo(film.c_str(), 0600), 0);
      // Opened first, so the tool's open finds a reader.
      ends[0] = open(film.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(ends[0], 0);
    } else {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(film.string().size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, film.c_str());
      listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr *>(&address),
                     sizeof address),
                0);
      ASSERT_EQ(listen(listening, 1), 0);
    }
    Child child(args, {}, childIo);
    if (c.stream == Stream::pipe) {
      close(ends[1]);
    } else if (c.stream == Stream::fifo) {
      ASSERT_TRUE(waitUntilWriting(child, film, 20s))
          << "never opened the FIFO";
    } else {
      pollfd waiting{listening, POLLIN, 0};
      ASSERT_EQ(poll(&waiting, 1, 20000), 1) << "never connected";
      ends[0] = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
      close(listening);
    }
    EXPECT_EQ(readWithin(ends[0], c.readsFirst, 60s).value_or("").size(),
              c.readsFirst)
        << "never sent " << c.readsFirst << " bytes";
    close(ends[0]);
    const auto status = child.wait(120s);
    ASSERT_TRUE(status) << "still running 120 s after its reader left";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(err(),
              "orbelane-still: cannot write " + filmName + ": Broken pipe\n");
    std::vector<std::string> left;
    if (c.stream != Stream::pipe)
      left.push_back("film");
    if (c.output) {
      left.push_back(c.output);
      if (fs::path(c.output).extension() == ".png") {
        const auto picture = readPng(dir / c.output);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, 1024);
      } else {
        EXPECT_TRUE(slurp(dir / c.output).ends_with("</svg>\n"));
      }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(namesIn(dir), left);
  }
}

} // namespace

namespace {

struct Limit {
  int megabytes;
  bool film;
};

// Under an address-space limit: the picture, or one line naming the limit
// with status 1; never a death by a signal, never a library's own line.
TEST_F(StillRobust, MemoryLimitIsThePictureOrOneLine) {
  for (const Limit &l :
       {Limit{300, false}, Limit{450, false}, Limit{700, false},
        Limit{1200, false}, Limit{2600, false}, Limit{800, true},
        Limit{1500, true}}) {
    SCOPED_TRACE(std::to_string(l.megabytes) + " MB" +
                 (l.film ? ", a film" : ""));
    const std::string command =
        "ulimit -v " + std::to_string(l.megabytes * 1024) + "; exec '" +
        ORBELANE_STILL_PATH + "' --ticks 40 --output out.png" +
        (l.film ? " --film out.mp4" : "");
    Child child({"sh", "-c", command}, {}, io());
    const auto status = child.wait(120s);
    ASSERT_TRUE(status);
    const std::string text = err();
    if (*status == 0) {
      EXPECT_EQ(text, "");
      EXPECT_TRUE(readPng(dir / "out.png"));
    } else {
      EXPECT_EQ(*status, 1) << text;
      EXPECT_TRUE(text.starts_with("orbelane-still: ")) << text;
      EXPECT_EQ(lines(text), 1u) << text;
      EXPECT_NE(text.find(" under a memory limit of " +
                          std::to_string(l.megabytes) + " MB\n"),
                std::string::npos)
          << text;
    }
    fs::remove(dir / "out.png");
    fs::remove(dir / "out.mp4");
  }
}

struct TooSmall {
  const char *what;
  long kilobytes; // the limit, as ulimit -v takes it
  std::string options;
};

// Limits too small for what is asked, each failing at another place: the
// strip of a poster in tiles, x264 at its first frame, the film's frame
// buffers, the animated PNG encoder. Each is one line naming the limit,
// status 1, and nothing left in the folder but a picture written whole.
TEST_F(StillRobust, MemoryLimitTooSmallIsOneLineNamingTheLimit) {
  const std::vector<TooSmall> cases{
      {"a poster in tiles", 600000, "--size 20000x17000 --output out.png"},
      {"an MP4", 700 * 1024,
       "--size 4096x3072 --output out.png --film out.mp4"},
      {"a GIF", 900 * 1024, "--size 8192x6144 --output out.png --film out.gif"},
      {"an animated PNG", 900 * 1024,
       "--size 8192x6144 --output out.png --film out.apng"},
  };
  for (const TooSmall &c : cases) {
    SCOPED_TRACE(std::string(c.what) + " under " + std::to_string(c.kilobytes) +
                 " KB");
    for (const std::string &name : namesIn(dir))
      fs::remove(dir / name);
    const std::string command = "ulimit -v " + std::to_string(c.kilobytes) +
                                "; exec '" + ORBELANE_STILL_PATH +
                                "' --ticks 30 " + c.options;
    Child child({"sh", "-c", command}, {}, io());
    const auto status = child.wait(120s);
    ASSERT_TRUE(status) << "still running after 120 s";
    const std::string text = err();
    EXPECT_EQ(*status, 1) << text;
    EXPECT_EQ(lines(text), 1u) << text;
    EXPECT_TRUE(text.starts_with("orbelane-still: ")) << text;
    EXPECT_TRUE(text.ends_with(" under a memory limit of " +
                               std::to_string(c.kilobytes / 1024) + " MB\n"))
        << text;
    for (const std::string &name : namesIn(dir)) {
      EXPECT_EQ(name, "out.png") << "left behind";
      if (name == "out.png") {
        EXPECT_TRUE(readPng(dir / name)) << "a picture not whole";
      }
    }
  }
}

} // namespace
