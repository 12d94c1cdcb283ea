// The wallpaper's settings as typed in Plasma's dialog or found in its
// configuration: each taken exactly as written, or refused with the line
// that says why; never changed into another value.
#pragma once

#include <cstdint>
#include <string>

// The lines' look: none (one-pixel lines), a canvas size's, or the
// screen's size before its scale.
struct TypedLook {
  enum class Kind { own, size, logical } kind = Kind::own;
  int width = 0, height = 0;
};

// Each returns an empty text where `text` is taken and sets the value, or
// says why it is refused and leaves the value as it was.
std::string takeSeed(const std::string &text, std::uint32_t &seed);
// 0 grows for ever; 1 to 2147483647 ticks, then rests.
std::string takeTicks(const std::string &text, long &ticks);
// "", "WxH" or "logical".
std::string takeLook(const std::string &text, TypedLook &look);
