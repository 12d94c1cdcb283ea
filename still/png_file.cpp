#include "still/png_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
std::string directoryOf(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside `path`; its name is left in `temp`.
int openTemporary(const std::string &path, std::string &temp) {
  temp = directoryOf(path) + "/.orbelane-still-XXXXXX";
  return mkstemp(temp.data());
}
bool encode(FILE *file, int width, int height,
            const std::vector<std::uint8_t> &rgb) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, &rgb[std::size_t(y) * width * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
} // namespace

std::string checkWritable(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return path + " is a directory";
  std::string temp;
  const int fd = openTemporary(path, temp);
  if (fd < 0)
    return "cannot write in " + directoryOf(path) + ": " + std::strerror(errno);
  close(fd);
  unlink(temp.c_str());
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0)
    return "cannot replace " + path + ": " + std::strerror(EACCES);
  return {};
}

std::string writePng(const std::string &path, int width, int height,
                     const std::vector<std::uint8_t> &rgb) {
  std::string temp;
  const int fd = openTemporary(path, temp);
  if (fd < 0)
    return "cannot write in " + directoryOf(path) + ": " + std::strerror(errno);
  FILE *file = fdopen(fd, "wb");
  const bool written = file && encode(file, width, height, rgb);
  const bool closed = file ? std::fclose(file) == 0 : close(fd) == 0;
  // The new file takes the usual permissions, not mkstemp's private ones.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temp.c_str(), 0666 & ~mask);
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    unlink(temp.c_str());
    return "cannot write " + path + ": " + why;
  }
  return {};
}
