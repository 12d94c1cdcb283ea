/*
 * Parses typed seeds, ticks and looks. Each parser fills a local first and writes the caller's
 * value only once the text is accepted, so a refusal leaves it untouched.
 */
#include "plasma/typed_settings.h"

#include "cli/arguments.h"
#include "field/seed.h"

std::string takeSeed(const std::string &text, std::uint32_t &seed) {
  long value = 0;
  if (!parseWhole(text, long(lastSeed), value))
    return "a seed is a whole number from 1 to 2147483647, not \"" +
           printable(text) + "\"";
  seed = std::uint32_t(value);
  return {};
}

std::string takeTicks(const std::string &text, long &ticks) {
  long value = 0;
  // Zero, for ever, is matched as exact text before parseWhole sees anything.
  if (text == "0")
    value = 0;
  else if (!parseWhole(text, 2147483647L, value))
    return "ticks are a whole number from 0 (for ever) to 2147483647, not \"" +
           printable(text) + "\"";
  ticks = value;
  return {};
}

std::string takeLook(const std::string &text, TypedLook &look) {
  TypedLook taken;
  if (text.empty())
    taken.kind = TypedLook::Kind::own;
  else if (text == "logical")
    taken.kind = TypedLook::Kind::logical;
  else if (parseSize(text, taken.width, taken.height))
    taken.kind = TypedLook::Kind::size;
  else
    return "a look is WIDTHxHEIGHT (both above 0), logical, or empty, not \"" +
           printable(text) + "\"";
  // Replaced whole: after "logical" or an empty text, width and height are 0, not left over from
  // an earlier size.
  look = taken;
  return {};
}
