/*
 * Lets a seed be given as a number or drawn from the kernel. Parsing only records that "random"
 * was asked for; the program then calls drawAndTellSeed, which draws the seed, stores it and
 * reports it on one line.
 */
#include "cli/random_seed.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/arguments.h"
#include "field/seed.h"
#include "system/say.h"

Option seedOrRandomOption(std::uint32_t &seed, bool &random,
                          const std::string &help) {
  Option option = seedOption(seed, help);
  option.valueName = "N|random";
  // The plain seed option's own handler moves into `whole` before this one replaces it, so numbers
  // are still checked there.
  option.take = [&random,
                 whole = std::move(option.take)](const std::string &value) {
    // Set on every call, so in "--seed random --seed 7" the later number clears it.
    random = value == "random";
    if (random)
      return std::string();
    // The plain option's error is dropped for one that also offers random.
    if (!whole(value).empty())
      return "--seed takes a whole number from 1 to " +
             std::to_string(maxSeed) + " or random, not '" + printable(value) +
             "'";
    return std::string();
  };
  return option;
}

std::optional<std::uint32_t> drawSeed() {
  return drawSeedFrom([]() -> std::optional<std::uint32_t> {
    for (;;) {
      std::uint32_t word = 0;
      const ssize_t got = getrandom(&word, sizeof word, 0);
      // A signal cut the call short before any bytes came; ask again.
      if (got < 0 && errno == EINTR)
        continue;
      if (got != ssize_t(sizeof word))
        return std::nullopt;
      return word;
    }
  });
}

bool drawAndTellSeed(const char *program, std::uint32_t &seed) {
  return drawAndTellSeed(program, seed, "", "--seed ");
}

bool drawAndTellSeed(const char *program, std::uint32_t &seed,
                     const std::string &subject, const std::string &again) {
  const std::optional<std::uint32_t> drawn = drawSeed();
  // On failure `seed` keeps the value it had.
  if (!drawn) {
    say(program, std::string("cannot read the system's random source: ") +
                     std::strerror(errno));
    return false;
  }
  seed = *drawn;
  // One line where a daemon or a compositor keeps its programs' output, so
  // a picture someone liked can be drawn again.
  const std::string of = subject.empty() ? "" : " for " + subject;
  say(program, "seed " + std::to_string(seed) + of + " (" + again +
                   std::to_string(seed) + " draws it again)");
  return true;
}
