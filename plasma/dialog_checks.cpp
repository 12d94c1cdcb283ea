/*
 * Runs typed text through the parsers in typed_settings, passing on the refusal and dropping the
 * parsed value; also draws a seed from /dev/urandom.
 */
#include "plasma/dialog_checks.h"

#include <fstream>
#include <optional>

#include "field/seed.h"
#include "plasma/typed_settings.h"

QString DialogChecks::seedRefused(const QString &text) const {
  std::uint32_t seed = 0;
  return QString::fromStdString(takeSeed(text.toStdString(), seed));
}

QString DialogChecks::ticksRefused(const QString &text) const {
  long ticks = 0;
  return QString::fromStdString(takeTicks(text.toStdString(), ticks));
}

QString DialogChecks::lookRefused(const QString &text) const {
  TypedLook look;
  return QString::fromStdString(takeLook(text.toStdString(), look));
}

qint64 DialogChecks::drawSeed() const {
  std::ifstream random("/dev/urandom", std::ios::binary);
  const std::optional<std::uint32_t> seed =
      drawSeedFrom([&]() -> std::optional<std::uint32_t> {
        std::uint32_t word = 0;
        // A stream that failed to open fails here too, so one test covers both.
        if (!random.read(reinterpret_cast<char *>(&word), sizeof word))
          return std::nullopt;
        return word;
      });
  // 0 is outside the seeds' range, so it can stand for a failed draw.
  return seed ? qint64(*seed) : 0;
}
