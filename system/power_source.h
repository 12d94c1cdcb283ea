// Whether the machine runs on its battery, as UPower tells on the system bus,
// for the programs that grow the picture for as long as they run (the saver,
// the wallpaper): on battery they may rest until mains power returns.
#pragma once

#include <memory>

// What a program does while the machine runs on its battery.
enum class OnBattery {
  grow, // as on mains
  rest, // stop growing, and use no processor time, until mains returns
};

// UPower's OnBattery, followed from a thread of its own so that neither the
// first answer nor a bus that stops answering ever holds up the caller's
// loop. Until an answer comes, and with no system bus, no UPower, or a
// UPower gone away, the machine counts as on mains. Nothing is said either
// way: a desktop without UPower is an ordinary one.
class PowerSource {
public:
  // With OnBattery::grow, or under a limit of fewer than 64 descriptors,
  // nothing is watched, and no thread started.
  explicit PowerSource(OnBattery choice);
  ~PowerSource();
  PowerSource(const PowerSource &) = delete;
  PowerSource &operator=(const PowerSource &) = delete;

  // Readable when onBattery() may have changed: for the caller's poll(),
  // which ignores the -1 given when nothing is watched.
  int fd() const;
  // To be called once fd() was readable: takes what it holds, so that the
  // next poll() sleeps again.
  void heard();
  // Whether the picture should rest now.
  bool onBattery() const;

private:
  struct Watch;
  std::unique_ptr<Watch> watch_;
};
