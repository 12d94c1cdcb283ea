// The picture encoded as a PNG stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Writes RGB rows (top first) to `file` as a PNG. False on a failed write,
// with errno saying why; libpng itself prints nothing.
bool encodePng(std::FILE *file, int width, int height,
               const std::vector<std::uint8_t> &rgb);
