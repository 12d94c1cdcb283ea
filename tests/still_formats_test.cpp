// What orbelane-still makes beyond one default picture: other seeds,
// greyscale PNGs that say how they were made, the look of a smaller canvas
// at a larger size, and films of the canvas growing, each read back with
// the libraries that write them.
#include <gtest/gtest.h>
#include <png.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>

#include "field/circle.h"
#include "still/offscreen.h"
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
                   "300", "--output", "grey.png"})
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
  EXPECT_EQ(png->text["Comment"],
            "Made by orbelane-still --seed 5 --ticks 40 --size 96x64");
  EXPECT_EQ(png->unit, PNG_RESOLUTION_METER);
  EXPECT_EQ(png->xPerMetre, 11811u) << "300 dots per inch";
  EXPECT_EQ(png->yPerMetre, 11811u);

  // The same render in this process, read back as RGB: each grey of the
  // file is the red, green and blue of its pixel.
  Offscreen offscreen;
  ASSERT_TRUE(offscreen.ok()) << offscreen.error();
  ASSERT_TRUE(offscreen.makeCanvas(96, 64));
  Render render;
  render.width = 96;
  render.height = 64;
  render.ticks = 40;
  render.seed = 5;
  renderTicks(render);
  const Picture canvas = Picture::fromRgb(96, 64, offscreen.readRgb());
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
  std::string codec;
  int width = 0, height = 0;
  long frames = 0;
  std::vector<std::uint8_t> firstLuma, lastLuma; // rows top first
};

// Decodes a film with FFmpeg's own libraries.
std::optional<Decoded> decode(const fs::path &path) {
  AVFormatContext *format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return std::nullopt;
  Decoded d;
  avformat_find_stream_info(format, nullptr);
  const int index =
      av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodecParameters *parameters = format->streams[index]->codecpar;
  const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
  AVCodecContext *decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, parameters);
  avcodec_open2(decoder, codec, nullptr);
  d.codec = codec->name;
  d.width = parameters->width;
  d.height = parameters->height;
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  auto take = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      std::vector<std::uint8_t> luma;
      for (int y = 0; y < frame->height; ++y)
        luma.insert(luma.end(), frame->data[0] + y * frame->linesize[0],
                    frame->data[0] + y * frame->linesize[0] + frame->width);
      if (d.frames++ == 0)
        d.firstLuma = luma;
      d.lastLuma = std::move(luma);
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

// Mean distance, in grey levels, between a film frame's luma (video range,
// 16 to 235) and a picture's grey.
double lumaOff(const std::vector<std::uint8_t> &luma, const Picture &p) {
  double sum = 0;
  for (std::size_t i = 0; i < luma.size(); ++i)
    sum += std::fabs((luma[i] - 16.0) * 255.0 / 219.0 -
                     Picture::green(p.pixels[i]));
  return sum / double(luma.size());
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
  ASSERT_EQ(film->lastLuma.size(), last.pixels.size());
  const double lastOff = lumaOff(film->lastLuma, last);
  const double firstOff = lumaOff(film->firstLuma, last);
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
  args.insert(args.end(), {"--film", "/dev/full"});
  const Outcome full = still(args);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "orbelane-still: cannot write /dev/full: No space left "
                      "on device\n");
}

} // namespace
