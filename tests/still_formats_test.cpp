// What orbelane-still makes beyond one default picture: other seeds,
// greyscale PNGs that say how they were made, the look of a smaller canvas
// at a larger size, and films of the canvas growing, each read back with
// the libraries that write them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "field/circle.h"
#include "gl/egl_context.h"
#include "gl/framebuffer.h"
#include "orbelane_version.h"
#include "still/render.h"
#include "tests/still_fixture.h"

namespace {

TEST_F(Still, SeedsGiveTheirOwnPictureTheSameEveryRun) {
  const std::vector<std::string> small{"--size", "128x96", "--ticks", "100"};
  auto render = [&](std::vector<std::string> extra, const std::string &name) {
    std::vector<std::string> args = small;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--output", name});
    EXPECT_EQ(still(args).status, 0) << name;
    return slurp(dir / name);
  };
  const std::string plain = render({}, "plain.png");
  EXPECT_EQ(render({"--seed", "1"}, "one.png"), plain) << "1 is the default";
  const std::string two = render({"--seed", "2"}, "two.png");
  EXPECT_NE(two, plain);
  EXPECT_EQ(render({"--seed=2"}, "two-again.png"), two);
  EXPECT_NE(render({"--seed", "2147483647"}, "last.png"), plain);
}

// 8-bit grey, its pixels those of the canvas (whose red, green and blue
// are equal), and text chunks that say how to make it again.
TEST_F(Still, GreyscalePngRecordsHowItWasMade) {
  ASSERT_EQ(still({"--size", "96x64", "--ticks", "40", "--seed", "5", "--dpi",
                   "300", "--look", "48x32", "--output", "grey.png"})
                .status,
            0);
  auto png = readPngFile(dir / "grey.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->colourType, PNG_COLOR_TYPE_GRAY);
  EXPECT_EQ(png->bitDepth, 8);
  EXPECT_EQ(png->text["Software"], "orbelane-still " ORBELANE_VERSION);
  EXPECT_EQ(png->text["Seed"], "5");
  EXPECT_EQ(png->text["Ticks"], "40");
  EXPECT_EQ(png->text["Size"], "96x64");
  EXPECT_EQ(png->text["Look"], "48x32");
  EXPECT_EQ(png->text["Comment"], "Made by orbelane-still --seed 5 --ticks 40 "
                                  "--size 96x64 --look 48x32 --dpi 300");
  EXPECT_EQ(png->unit, PNG_RESOLUTION_METER);
  EXPECT_EQ(png->xPerMetre, 11811u) << "300 dots per inch";
  EXPECT_EQ(png->yPerMetre, 11811u);

  // The same render in this process, read back as RGB: each grey of the
  // file is the red, green and blue of its pixel.
  EglContext egl(EglPlatform::surfaceless, nullptr,
                 EglConfigChoice::firstDesktopGl);
  ASSERT_TRUE(egl.ok()) << egl.error();
  Framebuffer framebuffer(egl.functions(), PixelFormat::rgb8);
  ASSERT_TRUE(framebuffer.resize(96, 64));
  Render render;
  render.width = 96;
  render.height = 64;
  render.replay.ticks = 40;
  render.replay.seed = 5;
  render.lineWidth = 2.0f; // the look of a canvas half as wide
  renderTicks(render);
  const Picture canvas = Picture::fromRgb(96, 64, framebuffer.readRgb());
  const Picture &grey = png->picture;
  ASSERT_EQ(grey.pixels.size(), canvas.pixels.size());
  for (std::size_t i = 0; i < grey.pixels.size(); ++i)
    ASSERT_EQ(grey.pixels[i], canvas.pixels[i]) << "pixel " << i;
  EXPECT_GT(std::count_if(grey.pixels.begin(), grey.pixels.end(),
                          [](std::uint32_t p) { return p != white; }),
            100);
}

// A picture four times as large, drawn with the look of the small one and
// shrunk back, comes close to the small one; drawn plain, it is lighter and
// further off.
TEST_F(Still, LookOfASmallerCanvasAtALargerSize) {
  const std::vector<std::string> ticks{"--ticks", "1500"};
  auto render = [&](std::vector<std::string> args, const std::string &name) {
    args.insert(args.end(), ticks.begin(), ticks.end());
    args.insert(args.end(), {"--output", name});
    EXPECT_EQ(still(args).status, 0) << name;
    return readPng(dir / name).value_or(Picture{});
  };
  const Picture small = render({"--size", "256x192"}, "small.png");
  const Picture plain = render({"--size", "1024x768"}, "plain.png");
  const Picture look =
      render({"--size", "1024x768", "--look", "256x192"}, "look.png");
  ASSERT_EQ(small.width, 256);
  ASSERT_EQ(plain.width, 1024);
  ASSERT_EQ(look.width, 1024);
  const double lookOff = meanGreyDifference(shrunkGreys(look, 4), small);
  const double plainOff = meanGreyDifference(shrunkGreys(plain, 4), small);
  std::printf("mean grey: small %.1f, plain %.1f, look %.1f; shrunk and "
              "compared with small: plain %.2f, look %.2f levels off\n",
              small.meanGrey(), plain.meanGrey(), look.meanGrey(), plainOff,
              lookOff);
  EXPECT_LT(std::fabs(look.meanGrey() - small.meanGrey()), 4.0);
  EXPECT_GT(plain.meanGrey(), small.meanGrey() + 8.0) << "plain lines lighter";
  EXPECT_LT(lookOff, plainOff / 2);
}

struct Decoded {
  std::string codec, container;
  int width = 0, height = 0;
  long frames = 0;
  bool videoRange = false; // greys as luma from 16 to 235
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
  std::vector<std::uint8_t> firstGrey, lastGrey; // rows top first
};

// A decoded frame's greys: the luma of YUV, the grey of a grey picture, the
// green of a palette or BGRA one (the drawing has red = green = blue).
std::vector<std::uint8_t> greysOf(const AVFrame *frame) {
  std::vector<std::uint8_t> grey;
  const auto format = AVPixelFormat(frame->format);
  for (int y = 0; y < frame->height; ++y) {
    const std::uint8_t *row = frame->data[0] + y * frame->linesize[0];
    for (int x = 0; x < frame->width; ++x)
      if (format == AV_PIX_FMT_PAL8)
        grey.push_back(frame->data[1][4 * row[x] + 1]);
      else if (format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_RGBA)
        grey.push_back(row[4 * x + 1]);
      else
        grey.push_back(row[x]);
  }
  return grey;
}

// Decodes a film with FFmpeg's own libraries.
std::optional<Decoded> decode(const fs::path &path) {
  AVFormatContext *format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return std::nullopt;
  Decoded d;
  avformat_find_stream_info(format, nullptr);
  d.container = format->iformat->name;
  const int index =
      av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    avformat_close_input(&format);
    return std::nullopt;
  }
  const AVCodecParameters *parameters = format->streams[index]->codecpar;
  const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
  AVCodecContext *decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, parameters);
  avcodec_open2(decoder, codec, nullptr);
  d.codec = codec->name;
  d.width = parameters->width;
  d.height = parameters->height;
  d.primaries = parameters->color_primaries;
  d.transfer = parameters->color_trc;
  d.space = parameters->color_space;
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  auto take = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      d.videoRange = frame->format == AV_PIX_FMT_YUV420P &&
                     frame->color_range != AVCOL_RANGE_JPEG;
      std::vector<std::uint8_t> grey = greysOf(frame);
      if (d.frames++ == 0)
        d.firstGrey = grey;
      d.lastGrey = std::move(grey);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index)
      avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    take();
  }
  avcodec_send_packet(decoder, nullptr);
  take();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return d;
}

// Mean distance, in grey levels, between a film frame's greys (luma in
// video range, 16 to 235, where it has them) and a picture's.
double greyOff(const Decoded &film, const std::vector<std::uint8_t> &grey,
               const Picture &p) {
  double sum = 0;
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const double level =
        film.videoRange ? (grey[i] - 16.0) * 255.0 / 219.0 : grey[i];
    sum += std::fabs(level - Picture::green(p.pixels[i]));
  }
  return sum / double(grey.size());
}

// Video coding is lossy: thin grey lines on white are smeared a little and
// grey goes through the narrower video range, so a frame is compared with
// the still by its mean difference. A frame of another tick is many times
// further off than the tolerance.
constexpr double filmTolerance = 2.0; // grey levels, on average

TEST_F(Still, FilmOfTheCanvasGrowing) {
  const std::vector<std::string> common{"--size", "320x240", "--ticks", "300"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--frame-every", "10", "--film", "growing.mp4"});
  const Outcome r = still(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / "orbelane.png")) << "a film alone";
  args = common;
  args.insert(args.end(), {"--output", "last.png"});
  ASSERT_EQ(still(args).status, 0);
  const auto loaded = readPng(dir / "last.png");
  ASSERT_TRUE(loaded);
  const Picture &last = *loaded;

  const auto film = decode(dir / "growing.mp4");
  ASSERT_TRUE(film);
  EXPECT_EQ(film->codec, "h264");
  EXPECT_EQ(film->width, 320);
  EXPECT_EQ(film->height, 240);
  EXPECT_EQ(film->frames, 30) << "a frame every 10 of 300 ticks";
  ASSERT_EQ(film->lastGrey.size(), last.pixels.size());
  const double lastOff = greyOff(*film, film->lastGrey, last);
  const double firstOff = greyOff(*film, film->firstGrey, last);
  std::printf("last frame %.2f levels off the still of 300 ticks; the first "
              "frame %.2f\n",
              lastOff, firstOff);
  EXPECT_LT(lastOff, filmTolerance);
  EXPECT_GT(firstOff, 4 * filmTolerance) << "the comparison tells ticks apart";

  // Into a pipe, the same film.
  args = common;
  args.insert(args.end(), {"--frame-every", "10", "--film", "-"});
  const Outcome piped = still(args);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, slurp(dir / "growing.mp4"));

  // A full disk: one line with the reason, status 1.
  args = common;
  args.insert(args.end(), {"--film", "/dev/full", "--film-format", "mp4"});
  const Outcome full = still(args);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "orbelane-still: cannot write /dev/full: No space left "
                      "on device\n");
}

struct FilmCase {
  std::string name;      // the film's file name
  std::string codec;     // as FFmpeg's decoder names it
  std::string container; // FFmpeg's demuxer
  bool exact;            // the last frame is the still itself
};

// The format follows the name; each film is read back for what it holds,
// and by ffprobe too where it is installed.
TEST_F(Still, EachFilmFormatHoldsWhatItsNameSays) {
  const std::vector<std::string> common{"--size", "320x240", "--ticks", "300"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--output", "last.png"});
  ASSERT_EQ(still(args).status, 0);
  const auto loaded = readPng(dir / "last.png");
  ASSERT_TRUE(loaded);
  const Picture &last = *loaded;
  const bool probe = std::system("command -v ffprobe >/dev/null") == 0;

  const std::vector<FilmCase> cases{
      {"growing.mp4", "h264", "mov,mp4,m4a,3gp,3g2,mj2", false},
      {"growing.M4V", "h264", "mov,mp4,m4a,3gp,3g2,mj2", false},
      {"growing.webm", "vp9", "matroska,webm", false},
      {"growing.mkv", "h264", "matroska,webm", false},
      {"growing.gif", "gif", "gif", true},
      {"growing.apng", "apng", "apng", true},
      {"growing.png", "apng", "apng", true},
  };
  for (const FilmCase &c : cases) {
    SCOPED_TRACE(c.name);
    args = common;
    args.insert(args.end(), {"--frame-every", "10", "--film", c.name});
    const Outcome r = still(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto film = decode(dir / c.name);
    ASSERT_TRUE(film);
    EXPECT_EQ(film->codec, c.codec);
    EXPECT_EQ(film->container, c.container);
    EXPECT_EQ(film->width, 320);
    EXPECT_EQ(film->height, 240);
    EXPECT_EQ(film->frames, 30) << "a frame every 10 of 300 ticks";
    ASSERT_EQ(film->lastGrey.size(), last.pixels.size());
    if (c.exact) {
      long unequal = 0;
      for (std::size_t i = 0; i < last.pixels.size(); ++i)
        unequal += film->lastGrey[i] != Picture::green(last.pixels[i]);
      EXPECT_EQ(unequal, 0) << "pixels of the last frame unlike the still";
    } else {
      EXPECT_LT(greyOff(*film, film->lastGrey, last), filmTolerance);
      // What the greys are, so players show them as the canvas has them.
      EXPECT_TRUE(film->videoRange);
      EXPECT_EQ(film->primaries, AVCOL_PRI_BT709);
      EXPECT_EQ(film->transfer, AVCOL_TRC_BT709);
      EXPECT_EQ(film->space, AVCOL_SPC_BT709);
    }
    EXPECT_GT(greyOff(*film, film->firstGrey, last), 4 * filmTolerance);
    if (probe) {
      const Outcome p = run(
          {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
           "-show_entries", "stream=codec_name,width,height,nb_read_frames",
           "-of", "default=noprint_wrappers=1", (dir / c.name).string()});
      EXPECT_EQ(p.status, 0) << p.err;
      EXPECT_EQ(p.out, "codec_name=" + c.codec +
                           "\nwidth=320\nheight=240\nnb_read_frames=30\n");
    }
  }
  // The GIF plays for ever: Netscape's loop block with a count of 0.
  const std::string gif = slurp(dir / "growing.gif");
  EXPECT_NE(gif.find(std::string("NETSCAPE2.0\x03\x01\0\0\0", 16)),
            std::string::npos);
}

// Into standard output, the format named; a name and a format that do not
// agree are refused.
TEST_F(Still, FilmFormatForStandardOutput) {
  const std::vector<std::string> common{"--size", "64x48", "--ticks", "40"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--film", "f.webm"});
  ASSERT_EQ(still(args).status, 0);
  args = common;
  args.insert(args.end(), {"--film", "-", "--film-format", "webm"});
  const Outcome piped = still(args);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.substr(0, 4), "\x1a\x45\xdf\xa3") << "Matroska's";
  args = common;
  args.insert(args.end(), {"--film", "-", "--film-format", "gif"});
  EXPECT_EQ(still(args).out.substr(0, 6), "GIF89a");
}

// The tool run in `folder` with its standard output into a pipe, which
// cannot seek, read to its end; its status, or -1 if the output did not
// end within two minutes.
Outcome stillIntoPipe(std::vector<std::string> args, const fs::path &folder) {
  Outcome r;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return r;
  args.insert(args.begin(), ORBELANE_STILL_PATH);
  const fs::path err = folder / "stderr";
  Child child(args, {},
              ChildIo{"/dev/fd/" + std::to_string(ends[1]), err.string(),
                      folder.string()});
  close(ends[1]);
  const std::optional<std::string> out =
      readWithin(ends[0], std::string::npos, 120s);
  close(ends[0]);
  if (!out)
    return r;
  r.out = *out;
  r.status = child.wait(30s).value_or(-1);
  r.err = slurp(err);
  return r;
}

std::uint32_t bigEndian32(const std::string &bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | std::uint8_t(bytes[at + i]);
  return value;
}

struct PngChunk {
  std::string type, data;
};

// A PNG's chunks in order; empty if the signature or a chunk's CRC is wrong
// or the file ends inside a chunk.
std::vector<PngChunk> pngChunks(const std::string &file) {
  std::vector<PngChunk> chunks;
  if (!file.starts_with("\x89PNG\r\n\x1a\n"))
    return {};
  for (std::size_t at = 8; at < file.size();) {
    if (file.size() - at < 12)
      return {};
    const std::uint32_t length = bigEndian32(file, at);
    if (file.size() - at - 12 < length)
      return {};
    const auto *typeAndData =
        reinterpret_cast<const Bytef *>(file.data() + at + 4);
    if (crc32(crc32(0, nullptr, 0), typeAndData, 4 + length) !=
        bigEndian32(file, at + 8 + length))
      return {};
    chunks.push_back({file.substr(at + 4, 4), file.substr(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

// An animated PNG into a pipe says in its acTL chunk how many frames it
// holds, as one written to a file does (which FFmpeg's muxer could correct
// at the end, seeking back): the same bytes both ways. A film of one frame
// is a plain PNG, with no animation chunks.
TEST_F(Still, AnimatedPngIntoAPipeCountsItsFrames) {
  struct Count {
    int ticks, every;
    std::uint32_t frames;
  };
  for (const Count &c : {Count{300, 10, 30}, Count{20, 10, 2}, Count{7, 1, 7},
                         Count{10, 10, 1}}) {
    SCOPED_TRACE(std::to_string(c.ticks) + " ticks, a frame every " +
                 std::to_string(c.every));
    const std::vector<std::string> args{
        "--size",        "64x48",
        "--ticks",       std::to_string(c.ticks),
        "--frame-every", std::to_string(c.every),
        "--film-format", "apng",
        "--film"};
    std::vector<std::string> toFile = args;
    toFile.push_back("film.apng");
    ASSERT_EQ(still(toFile).status, 0);
    std::vector<std::string> toPipe = args;
    toPipe.push_back("-");
    const Outcome piped = stillIntoPipe(toPipe, dir);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(piped.out == slurp(dir / "film.apng"))
        << "the film into a pipe is not the film into a file";

    const std::vector<PngChunk> chunks = pngChunks(piped.out);
    ASSERT_FALSE(chunks.empty()) << "not a whole PNG";
    std::vector<std::uint32_t> counts;
    std::uint32_t frameControls = 0;
    for (const PngChunk &chunk : chunks) {
      if (chunk.type == "acTL") {
        ASSERT_EQ(chunk.data.size(), 8u);
        counts.push_back(bigEndian32(chunk.data, 0));
        EXPECT_EQ(bigEndian32(chunk.data, 4), 0u) << "plays for ever";
      }
      frameControls += chunk.type == "fcTL";
    }
    if (c.frames == 1) {
      EXPECT_TRUE(counts.empty()) << "a plain PNG";
      EXPECT_EQ(frameControls, 0u);
    } else {
      EXPECT_EQ(counts, std::vector<std::uint32_t>{c.frames});
      EXPECT_EQ(frameControls, c.frames) << "frames the film holds";
      EXPECT_EQ(chunks[1].type, "acTL") << "before the first frame";
    }
  }
}

// The delays of a GIF's frames, in hundredths of a second, from their
// graphic control extensions; nothing if the blocks do not parse.
std::optional<std::vector<int>> gifDelays(const std::string &gif) {
  const auto byte = [&gif](std::size_t at) { return std::uint8_t(gif[at]); };
  // A colour table's size from the flags that announce it.
  const auto table = [](std::uint8_t flags) {
    return flags & 0x80 ? std::size_t(3) << ((flags & 7) + 1) : 0;
  };
  // Data sub-blocks, each its size and its bytes, up to an empty one.
  const auto skipSubBlocks = [&](std::size_t &at) {
    while (at < gif.size() && byte(at) != 0)
      at += 1 + byte(at);
    ++at;
  };
  if (gif.size() < 13 || !gif.starts_with("GIF89a"))
    return std::nullopt;
  std::vector<int> delays;
  std::size_t at = 13 + table(byte(10));
  while (at < gif.size()) {
    const std::uint8_t kind = byte(at);
    if (kind == 0x3b) // the trailer
      return delays;
    if (kind == 0x21) { // an extension: its label, then sub-blocks
      if (at + 6 < gif.size() && byte(at + 1) == 0xf9 && byte(at + 2) == 4)
        delays.push_back(byte(at + 4) | byte(at + 5) << 8);
      at += 2;
      skipSubBlocks(at);
    } else if (kind == 0x2c) { // an image: its descriptor, table and data
      if (at + 10 >= gif.size())
        return std::nullopt;
      at += 10 + table(byte(at + 9)) + 1;
      skipSubBlocks(at);
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt; // no trailer
}

// Each frame of a GIF lasts from its start to the next one's at 30 a
// second, both rounded to the nearest hundredth, which is all a GIF
// holds: 3 or 4 hundredths, the last frame too, so a film of one frame
// lasts 3 (never 0, which viewers show as a tenth of a second) and one of
// N frames N/30 s to the nearest hundredth.
TEST_F(Still, GifFramesLastAThirtiethToTheHundredth) {
  struct Length {
    int ticks, every;
    std::size_t frames;
  };
  for (const Length &l : {Length{10, 10, 1}, Length{1, 1, 1}, Length{20, 10, 2},
                          Length{100, 10, 10}, Length{310, 10, 31}}) {
    SCOPED_TRACE(std::to_string(l.ticks) + " ticks, a frame every " +
                 std::to_string(l.every));
    const Outcome r =
        still({"--size", "64x48", "--ticks", std::to_string(l.ticks),
               "--frame-every", std::to_string(l.every), "--film", "f.gif"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto delays = gifDelays(slurp(dir / "f.gif"));
    ASSERT_TRUE(delays) << "not a whole GIF";
    // Frame i starts at 100 i / 30 hundredths, to the nearest one.
    const auto start = [](std::size_t i) { return int(10 * i + 1) / 3; };
    std::vector<int> expected;
    for (std::size_t i = 0; i < l.frames; ++i)
      expected.push_back(start(i + 1) - start(i));
    EXPECT_EQ(*delays, expected);
  }
}

// The encoders' threads do not follow the machine: a film made on one core
// has the bytes of one made on all of them.
TEST_F(Still, OneCoreAndAllCoresMakeTheSameFilm) {
  if (std::system("command -v taskset >/dev/null") != 0)
    GTEST_SKIP() << "no taskset";
  for (const std::string name : {"f.webm", "f.mp4"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> args{
        ORBELANE_STILL_PATH, "--size", "320x240", "--ticks", "300", "--film"};
    std::vector<std::string> all = args, one = args;
    all.push_back("all-" + name);
    one.insert(one.begin(), {"taskset", "-c", "0"});
    one.push_back("one-" + name);
    ASSERT_EQ(run(all).status, 0);
    ASSERT_EQ(run(one).status, 0);
    const std::string allBytes = slurp(dir / ("all-" + name));
    EXPECT_GT(allBytes.size(), 1000u);
    EXPECT_TRUE(allBytes == slurp(dir / ("one-" + name)));
  }
}

} // namespace
