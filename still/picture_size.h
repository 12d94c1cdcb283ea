// How large a picture can be made, and how many bytes its PNG takes, for
// the checks made before a render starts.
#pragma once

#include <cstdint>
#include <string>

// The longest side drawn in pixels. GL places a tile's lines through a
// projection held in single-precision floats, whose offset grows with the
// tile's distance from the picture's left or bottom edge: at 2^24 pixels
// that offset rounds a line up to half a pixel from where it belongs (a
// pixel at 2^25), and the tiles' lines stop meeting at their seams.
constexpr int longestSide = 1 << 24;

// An upper bound on the bytes of the PNG of a width x height picture after
// `ticks` ticks (see picture_size.cpp for the figures it rests on).
std::uint64_t pngBytesAtMost(int width, int height, long ticks);

// A number of bytes as a person reads it: "730 KB", "3.4 GB".
std::string bytesText(std::uint64_t bytes);
