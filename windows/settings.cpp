/*
 * Keeps the saver's settings in one registry key of the current user, and draws random seeds.
 * Reading starts from the defaults and replaces one only where the stored value passes the type,
 * size and range checks, so a missing key simply gives the defaults. Both writers go through
 * writeDwords, which creates the key if needed and checks no range: that is the caller's part.
 * LastSeed is read and written apart from the rest, so saving the settings leaves it as it was.
 */
#include "windows/settings.h"

#include <windows.h>

#include <bcrypt.h>

#include <initializer_list>
#include <utility>

#include "field/seed.h"

namespace {
constexpr const wchar_t *key = L"Software\\Orbelane";
// The most an int or a long holds on Windows, so the casts in readSettings cannot turn a large
// DWORD negative.
constexpr DWORD largest = 2147483647;

std::optional<DWORD> readDword(HKEY opened, const wchar_t *name) {
  DWORD value = 0, type = 0, size = sizeof value;
  // `size` goes in as the room in `value`, so longer data fails the call instead of overrunning
  // it, and comes back as the bytes stored, so shorter data is refused too.
  if (RegQueryValueExW(opened, name, nullptr, &type,
                       reinterpret_cast<BYTE *>(&value),
                       &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  return value;
}

// The value when it lies in [low, high], else nothing.
std::optional<DWORD> inRange(std::optional<DWORD> value, DWORD low,
                             DWORD high) {
  if (value && *value >= low && *value <= high)
    return value;
  return std::nullopt;
}
} // namespace

Settings readSettings() {
  Settings settings;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS)
    return settings;
  if (const auto seed =
          inRange(readDword(opened, L"Seed"), firstSeed, lastSeed))
    settings.seed = *seed;
  if (const auto random = inRange(readDword(opened, L"RandomSeed"), 0, 1))
    settings.randomSeed = *random == 1;
  if (const auto ticks = inRange(readDword(opened, L"Ticks"), 0, largest))
    settings.ticks = long(*ticks);
  const auto width = inRange(readDword(opened, L"LookWidth"), 1, largest);
  const auto height = inRange(readDword(opened, L"LookHeight"), 1, largest);
  // The look counts only as a pair: 1920 with a height of 0 or none leaves both at 0.
  if (width && height) {
    settings.lookWidth = int(*width);
    settings.lookHeight = int(*height);
  }
  RegCloseKey(opened);
  return settings;
}

std::optional<std::uint32_t> drawSeed() {
  return drawSeedFrom([]() -> std::optional<std::uint32_t> {
    std::uint32_t word = 0;
    // The null algorithm handle is what BCRYPT_USE_SYSTEM_PREFERRED_RNG calls for.
    if (!BCRYPT_SUCCESS(
            BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&word),
                            sizeof word, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return std::nullopt;
    return word;
  });
}

namespace {
bool writeDwords(
    std::initializer_list<std::pair<const wchar_t *, DWORD>> values) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE,
                      nullptr, &opened, nullptr) != ERROR_SUCCESS)
    return false;
  bool written = true;
  // After the first failure the rest are skipped, and those already written stay.
  for (const auto &[name, value] : values)
    written = written && RegSetValueExW(opened, name, 0, REG_DWORD,
                                        reinterpret_cast<const BYTE *>(&value),
                                        sizeof value) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return written;
}
} // namespace

bool writeSettings(const Settings &settings) {
  // Ticks and the look must not be negative: -1 would be stored as 4294967295, which readSettings
  // drops as out of range.
  return writeDwords({{L"Seed", settings.seed},
                      {L"RandomSeed", settings.randomSeed ? 1u : 0u},
                      {L"Ticks", DWORD(settings.ticks)},
                      {L"LookWidth", DWORD(settings.lookWidth)},
                      {L"LookHeight", DWORD(settings.lookHeight)}});
}

std::optional<std::uint32_t> readLastSeed() {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS)
    return std::nullopt;
  const auto seed =
      inRange(readDword(opened, L"LastSeed"), firstSeed, lastSeed);
  RegCloseKey(opened);
  if (!seed)
    return std::nullopt;
  return *seed;
}

bool writeLastSeed(std::uint32_t seed) {
  return writeDwords({{L"LastSeed", seed}});
}
