// kwin_shot OUTPUT FILE: a screenshot of one of KWin's outputs through its
// org.kde.KWin.ScreenShot2 interface on the session bus, written to FILE as
// a binary PPM. KWin answers only callers named by a desktop file that
// grants the interface, so the tests run a copy of this program whose path
// such a file gives. One line on standard error and status 1 if it fails.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {
constexpr int callMs = 10000;

int fail(const std::string &why) {
  std::fprintf(stderr, "kwin_shot: %s\n", why.c_str());
  return 1;
}

// The whole of `fd` until KWin closes its end, 10 s at most.
bool readAll(int fd, std::string &data, std::string &why) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  char buffer[1 << 16];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      why = "the pipe did not end within 10 s";
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(left)) < 0 && errno != EINTR) {
      why = std::string("poll: ") + std::strerror(errno);
      return false;
    }
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0)
      return true;
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      why = std::string("read: ") + std::strerror(errno);
      return false;
    }
    if (n > 0)
      data.append(buffer, std::size_t(n));
  }
}

unsigned lookUp(GVariant *results, const char *key) {
  guint32 value = 0;
  if (!g_variant_lookup(results, key, "u", &value)) {
    gint32 signedValue = 0;
    if (g_variant_lookup(results, key, "i", &signedValue))
      value = guint32(signedValue);
  }
  return value;
}
} // namespace

int main(int argc, char **argv) {
  if (argc != 3)
    return fail("usage: kwin_shot OUTPUT FILE");
  GError *error = nullptr;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus)
    return fail(std::string("no session bus: ") + error->message);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return fail(std::string("pipe: ") + std::strerror(errno));
  GUnixFDList *fds = g_unix_fd_list_new_from_array(&ends[1], 1);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  // The handle is the index of the write end in the list sent.
  GVariant *reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2",
      "org.kde.KWin.ScreenShot2", "CaptureScreen",
      g_variant_new("(sa{sv}h)", argv[1], &options, 0),
      G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, callMs, fds, nullptr,
      nullptr, &error);
  g_object_unref(fds); // closes our copy of the write end
  if (!reply)
    return fail(std::string("CaptureScreen ") + argv[1] + ": " +
                error->message);
  GVariant *results = g_variant_get_child_value(reply, 0);
  const unsigned width = lookUp(results, "width");
  const unsigned height = lookUp(results, "height");
  const unsigned stride = lookUp(results, "stride");
  const unsigned format = lookUp(results, "format");
  std::string data, why;
  if (!readAll(ends[0], data, why))
    return fail(why);
  // QImage's RGB32, ARGB32 and ARGB32_Premultiplied: a 32-bit 0xAARRGGBB
  // in the machine's byte order for each pixel.
  if (format < 4 || format > 6)
    return fail("pixels of format " + std::to_string(format) +
                ", not 4 to 6 (32-bit 0xAARRGGBB)");
  if (width == 0 || height == 0 || stride < width * 4 ||
      data.size() < std::size_t(stride) * height)
    return fail("a picture of " + std::to_string(width) + "x" +
                std::to_string(height) + ", stride " + std::to_string(stride) +
                ", in " + std::to_string(data.size()) + " bytes");
  std::vector<unsigned char> rgb;
  rgb.reserve(std::size_t(width) * height * 3);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, data.data() + std::size_t(y) * stride + x * 4, 4);
      rgb.insert(rgb.end(), {static_cast<unsigned char>(pixel >> 16),
                             static_cast<unsigned char>(pixel >> 8),
                             static_cast<unsigned char>(pixel)});
    }
  FILE *file = std::fopen(argv[2], "wb");
  if (!file)
    return fail(std::string("cannot write ") + argv[2]);
  std::fprintf(file, "P6\n%u %u\n255\n", width, height);
  const bool written =
      std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
  if (std::fclose(file) != 0 || !written)
    return fail(std::string("cannot write ") + argv[2]);
  g_variant_unref(results);
  g_variant_unref(reply);
  g_object_unref(bus);
  return 0;
}
