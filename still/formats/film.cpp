#include "still/formats/film.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

struct Film::Codec {
  std::FILE *file = nullptr;
  int writeError = 0; // errno of the write that failed
  AVFormatContext *format = nullptr;
  AVIOContext *io = nullptr;
  AVCodecContext *encoder = nullptr;
  AVStream *stream = nullptr;
  AVFrame *frame = nullptr;
  AVPacket *packet = nullptr;
  SwsContext *scale = nullptr;  // grey to YUV, for the video codecs
  int pixels = AV_PIX_FMT_NONE; // what the encoder takes
  bool headerWritten = false;
  bool apng = false;
  bool gif = false;
  long frames = 0; // the film's frame count, when known from the start

  ~Codec() {
    sws_freeContext(scale);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    if (io)
      av_freep(&io->buffer);
    avio_context_free(&io);
    avformat_free_context(format);
  }
};

namespace {
// FFmpeg's and its encoders' messages (x264's go through FFmpeg's log): the
// tool reports a failure itself, in one line.
void dropLog(void *, int, const char *, std::va_list) {}

// x264 reports a failed allocation straight to standard error, past any
// log callback: while FFmpeg runs, that goes nowhere. Only the calling
// thread writes to standard error meanwhile, and the tool's own line comes
// after.
class QuietStderr {
public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0)
      dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0)
      close(nowhere);
  }
  ~QuietStderr() {
    if (saved_ < 0)
      return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr &) = delete;
  QuietStderr &operator=(const QuietStderr &) = delete;

private:
  int saved_ = -1;
};

// The muxer's bytes go to the stdio stream; a short write is kept with why.
int writePacket(void *opaque, std::uint8_t *buffer, int size) {
  auto *codec = static_cast<Film::Codec *>(opaque);
  if (std::fwrite(buffer, 1, std::size_t(size), codec->file) !=
      std::size_t(size)) {
    if (!codec->writeError)
      codec->writeError = errno ? errno : EIO;
    return AVERROR(codec->writeError);
  }
  return size;
}
} // namespace

namespace {
// Seeking in the output, where it is a file: Matroska then writes its
// index and duration, and an animated PNG its frame count, in place.
std::int64_t seekPacket(void *opaque, std::int64_t offset, int whence) {
  auto *codec = static_cast<Film::Codec *>(opaque);
  if (whence == AVSEEK_SIZE)
    return -1;
  if (fseeko(codec->file, off_t(offset), whence & ~AVSEEK_FORCE) != 0)
    return AVERROR(errno);
  return ftello(codec->file);
}

bool seekable(std::FILE *file) {
  return ftello(file) >= 0 && fseeko(file, 0, SEEK_CUR) == 0;
}

// Animated PNGs play for ever.
constexpr std::uint32_t apngPlays = 0;

void putBigEndian(std::vector<std::uint8_t> &bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(std::uint8_t(value >> shift));
}

// FFmpeg's APNG muxer writes its acTL chunk with a frame count of
// 0xffffffff, and the real count over it at the end, where the output
// seeks: into a pipe or a FIFO the placeholder would stay, and readers
// refuse the film. An acTL chunk among the encoder's header chunks (the
// packet's new extradata) is written as it is instead, so the count, known
// from the ticks before the first frame, goes there, after IHDR. A film of
// one frame is written as a plain PNG, and the muxer drops the chunk then.
bool addFrameCount(AVPacket *packet, long frames) {
  std::size_t size = 0;
  const std::uint8_t *headers =
      av_packet_get_side_data(packet, AV_PKT_DATA_NEW_EXTRADATA, &size);
  constexpr std::size_t ihdrChunk = 4 + 4 + 13 + 4; // length, type, data, CRC
  if (frames <= 0 || !headers || size < ihdrChunk ||
      std::memcmp(headers + 4, "IHDR", 4) != 0)
    return true;
  std::vector<std::uint8_t> chunks(headers, headers + ihdrChunk);
  putBigEndian(chunks, 8);
  const std::size_t type = chunks.size();
  for (char c : {'a', 'c', 'T', 'L'})
    chunks.push_back(std::uint8_t(c));
  putBigEndian(chunks, std::uint32_t(frames));
  putBigEndian(chunks, apngPlays);
  putBigEndian(chunks, std::uint32_t(crc32(crc32(0, nullptr, 0),
                                           chunks.data() + type, 4 + 8)));
  chunks.insert(chunks.end(), headers + ihdrChunk, headers + size);
  // Replaces the packet's extradata, `headers` with it.
  std::uint8_t *replaced =
      av_packet_new_side_data(packet, AV_PKT_DATA_NEW_EXTRADATA, chunks.size());
  if (!replaced)
    return false;
  std::memcpy(replaced, chunks.data(), chunks.size());
  return true;
}

// What one encoder is told: a quality high enough to keep thin grey lines
// on white, at a speed well above real time.
void setUpEncoder(AVCodecContext *encoder, const FilmFormat &format,
                  int threads) {
  encoder->thread_count = threads;
  const std::string name = format.encoder;
  if (name == "libx264") {
    av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
    av_opt_set(encoder->priv_data, "crf", "18", 0);
  } else if (name == "libvpx-vp9") {
    encoder->bit_rate = 0; // constant quality alone
    av_opt_set(encoder->priv_data, "crf", "24", 0);
    av_opt_set(encoder->priv_data, "deadline", "good", 0);
    av_opt_set(encoder->priv_data, "cpu-used", "4", 0);
    av_opt_set(encoder->priv_data, "row-mt", "0", 0);
  }
  if (format.video) {
    // The greys as video range BT.709 luma, chroma at its middle: what the
    // scaler below makes of them, so players show the greys of the canvas.
    encoder->color_range = AVCOL_RANGE_MPEG;
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;
    encoder->colorspace = AVCOL_SPC_BT709;
  }
}
} // namespace

Film::Film(std::FILE *file, int width, int height, const FilmFormat &format,
           long frames, int threads, const std::string &memoryNote)
    : codec_(std::make_unique<Codec>()), memoryNote_(memoryNote), width_(width),
      height_(height) {
  av_log_set_level(AV_LOG_QUIET);
  av_log_set_callback(dropLog);
  const QuietStderr quiet;
  Codec &c = *codec_;
  c.file = file;
  c.frames = frames;
  c.apng = std::string(format.muxer) == "apng";
  c.gif = std::string(format.muxer) == "gif";
  const AVCodec *codec = avcodec_find_encoder_by_name(format.encoder);
  const int made = codec ? avformat_alloc_output_context2(&c.format, nullptr,
                                                          format.muxer, nullptr)
                         : AVERROR_ENCODER_NOT_FOUND;
  if (made == AVERROR(ENOMEM)) {
    error_ = "out of memory for the film" + memoryNote;
    return;
  }
  if (made < 0) {
    error_ = std::string("no ") + format.encoder + " encoder or " +
             format.muxer + " muxer in this FFmpeg";
    return;
  }
  constexpr int bufferSize = 1 << 16;
  auto *buffer = static_cast<std::uint8_t *>(av_malloc(bufferSize));
  // MP4 stays fragmented and written straight on, file or stream alike.
  const bool seeks = std::string(format.muxer) != "mp4" && seekable(file);
  c.io = buffer ? avio_alloc_context(buffer, bufferSize, 1, &c, nullptr,
                                     writePacket, seeks ? seekPacket : nullptr)
                : nullptr;
  c.encoder = avcodec_alloc_context3(codec);
  c.frame = av_frame_alloc();
  c.packet = av_packet_alloc();
  c.stream = c.format ? avformat_new_stream(c.format, nullptr) : nullptr;
  if (!c.io || !c.encoder || !c.frame || !c.packet || !c.stream) {
    if (!c.io)
      av_free(buffer);
    error_ = "out of memory for the film" + memoryNote;
    return;
  }
  c.io->seekable = seeks ? AVIO_SEEKABLE_NORMAL : 0;
  c.format->pb = c.io;
  c.format->flags |= AVFMT_FLAG_BITEXACT | AVFMT_FLAG_CUSTOM_IO;

  // A grey picture: the video codecs take it as YUV; GIF and PNG keep one
  // byte a pixel, GIF with a palette of the 256 greys, so both are exact.
  c.pixels = format.video ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_GRAY8;
  c.encoder->width = width;
  c.encoder->height = height;
  c.encoder->pix_fmt = AVPixelFormat(c.pixels);
  c.encoder->time_base = AVRational{1, filmFramesPerSecond};
  c.encoder->framerate = AVRational{filmFramesPerSecond, 1};
  c.encoder->gop_size = 2 * filmFramesPerSecond;
  c.encoder->flags |= AV_CODEC_FLAG_BITEXACT;
  if (c.format->oformat->flags & AVFMT_GLOBALHEADER)
    c.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  setUpEncoder(c.encoder, format, threads);
  if (avcodec_open2(c.encoder, codec, nullptr) < 0 ||
      avcodec_parameters_from_context(c.stream->codecpar, c.encoder) < 0) {
    error_ = std::string("cannot start the ") + format.encoder +
             " encoder at " + std::to_string(width) + "x" +
             std::to_string(height) + memoryNote;
    return;
  }
  c.stream->time_base = c.encoder->time_base;

  c.frame->format = c.pixels;
  c.frame->width = width;
  c.frame->height = height;
  c.frame->color_range = c.encoder->color_range;
  c.frame->color_primaries = c.encoder->color_primaries;
  c.frame->color_trc = c.encoder->color_trc;
  c.frame->colorspace = c.encoder->colorspace;
  if (format.video) {
    // Bit-exact and accurately rounded: the same bytes whatever this
    // processor's vector instructions.
    c.scale = sws_getContext(
        width, height, AV_PIX_FMT_GRAY8, width, height, AV_PIX_FMT_YUV420P,
        SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (c.scale) {
      const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
      // Full-range greys in, video range out.
      sws_setColorspaceDetails(c.scale, bt709, 1, bt709, 0, 0, 1 << 16,
                               1 << 16);
    }
  }
  if (av_frame_get_buffer(c.frame, 0) < 0 || (format.video && !c.scale)) {
    error_ = "out of memory for the film" + memoryNote;
    return;
  }
  AVDictionary *options = nullptr;
  const std::string muxer = format.muxer;
  if (muxer == "mp4") // fragments with an empty index up front
    av_dict_set(&options, "movflags",
                "frag_keyframe+empty_moov+default_base_moof", 0);
  else if (muxer == "gif") // loops for ever
    av_dict_set(&options, "loop", "0", 0);
  else if (muxer == "apng")
    av_dict_set_int(&options, "plays", apngPlays, 0);
  const int written = avformat_write_header(c.format, &options);
  av_dict_free(&options);
  if (written < 0) {
    // A failed write is the output's, named with why; FFmpeg's own failure
    // (memory, say) is this.
    error_ = "cannot write the film's header" + memoryNote;
    return;
  }
  c.headerWritten = true;
}

Film::~Film() = default;

int Film::writeError() const { return codec_->writeError; }

bool Film::send(bool last) {
  Codec &c = *codec_;
  if (avcodec_send_frame(c.encoder, last ? nullptr : c.frame) < 0)
    return false;
  for (;;) {
    const int got = avcodec_receive_packet(c.encoder, c.packet);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
      return true;
    if (got < 0)
      return false;
    // Each frame lasts one frame's time, the last one too: a film of one
    // frame is 1/30 s long, not 0.
    if (c.packet->duration <= 0)
      c.packet->duration = 1;
    av_packet_rescale_ts(c.packet, c.encoder->time_base, c.stream->time_base);
    c.packet->stream_index = c.stream->index;
    if ((c.apng && !addFrameCount(c.packet, c.frames)) ||
        av_interleaved_write_frame(c.format, c.packet) < 0)
      return false;
  }
}

bool Film::addFrame(const std::uint8_t *greyBottomUp) {
  Codec &c = *codec_;
  const QuietStderr quiet;
  if (!ok())
    return false;
  if (av_frame_make_writable(c.frame) < 0) {
    error_ =
        "out of memory for frame " + std::to_string(frames_ + 1) + memoryNote_;
    return false;
  }
  // The rows run bottom up: start at the top row and step backwards.
  const std::uint8_t *source[] = {greyBottomUp +
                                  std::ptrdiff_t(height_ - 1) * width_};
  const int stride[] = {-width_};
  if (c.scale)
    sws_scale(c.scale, source, stride, 0, height_, c.frame->data,
              c.frame->linesize);
  else
    for (int y = 0; y < height_; ++y)
      std::memcpy(c.frame->data[0] + std::ptrdiff_t(y) * c.frame->linesize[0],
                  source[0] - std::ptrdiff_t(y) * width_, std::size_t(width_));
  c.frame->pts = frames_++;
  if (send(false))
    return true;
  // The encoder's failure: under a memory limit, most likely the limit.
  if (!writeError())
    error_ = "cannot encode frame " + std::to_string(frames_) + memoryNote_;
  return false;
}

bool Film::finish() {
  Codec &c = *codec_;
  const QuietStderr quiet;
  if (!ok())
    return false;
  if (!send(true)) {
    if (!writeError())
      error_ = "cannot encode the film's last frames" + memoryNote_;
    return false;
  }
  if (c.gif && frames_ > 0) {
    // GIF delays are whole hundredths. The muxer gives each frame the time
    // to the next one's start, both rounded to the nearest hundredth (3 or
    // 4 for 3.33), and the last, with no next, this option's delay (else
    // its predecessor's, else 0, which viewers show as 0.1 s). Here the
    // last ends where a next frame would start: one frame lasts 3
    // hundredths, the nearest to 1/30 s and what the first frame of a
    // longer film gets, and N frames last N/30 s to the nearest hundredth.
    // No delay is below 3, so none meets viewers that show a delay below 2
    // hundredths as 10.
    const auto start = [&c](long frame) {
      return av_rescale_q(frame, c.encoder->time_base, c.stream->time_base);
    };
    av_opt_set_int(c.format->priv_data, "final_delay",
                   start(frames_) - start(frames_ - 1), 0);
  }
  const int ended = av_write_trailer(c.format);
  avio_flush(c.io);
  if (ended < 0 || c.io->error < 0) {
    if (!c.writeError && c.io->error < 0)
      c.writeError = AVUNERROR(c.io->error);
    if (!c.writeError)
      error_ = "cannot end the film" + memoryNote_;
    return false;
  }
  return true;
}
