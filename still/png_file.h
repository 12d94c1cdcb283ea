// PNG files written whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Why `path` cannot take a new file, or empty if it can. Leaves no trace.
std::string checkWritable(const std::string &path);

// Writes RGB rows (top first) to a temporary file beside `path`, then
// renames it over `path`; on failure `path` is as it was. Returns an error
// or empty.
std::string writePng(const std::string &path, int width, int height,
                     const std::vector<std::uint8_t> &rgb);
