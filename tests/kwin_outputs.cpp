// kwin_outputs NAME on|off: turns one of KWin's outputs on or off through
// its output management protocol (kde_output_management_v2), as Plasma's
// display settings do; the output's wl_output comes and goes with it.
// Status 0 once KWin has applied it; one line on standard error and status
// 1 if it did not within 10 s, or failed.
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

namespace {
struct Device {
  kde_output_device_v2 *proxy = nullptr;
  std::string name;
};

// Filled by the listeners as events are dispatched and read by main between dispatches. Devices
// are held by pointer because each one's address is handed to its listener: a vector of plain
// Devices would move them as it grows and leave those addresses dangling.
struct State {
  kde_output_management_v2 *management = nullptr;
  std::vector<std::unique_ptr<Device>> devices;
  int outcome = -1; // 1 applied, 0 failed
};

// Every event must have a function; only the name is of use here.
constexpr auto ignore = [](auto...) {};

// Entries are matched to events by position, so the fourteen placeholders put the name handler in
// fifteenth place. Entries after it stay null, which holds only while devices are bound at version
// 2, since later events are then never sent.
const kde_output_device_v2_listener deviceListener{
    ignore,
    ignore,
    ignore,
    ignore,
    ignore,
    ignore,
    ignore,
    ignore,
    ignore,
    ignore,
    ignore,
    ignore,
    ignore,
    ignore,
    [](void *data, kde_output_device_v2 *, const char *name) {
      static_cast<Device *>(data)->name = name;
    }};

// Runs once for each global during the first roundtrip in main. A device announced below version 2
// is passed over, as it could never be matched by name.
void onGlobal(void *data, wl_registry *registry, std::uint32_t name,
              const char *interface, std::uint32_t version) {
  auto &state = *static_cast<State *>(data);
  if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0) {
    state.management = static_cast<kde_output_management_v2 *>(wl_registry_bind(
        registry, name, &kde_output_management_v2_interface, 1));
  } else if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0 &&
             version >= 2) { // names since version 2
    auto device = std::make_unique<Device>();
    device->proxy = static_cast<kde_output_device_v2 *>(
        wl_registry_bind(registry, name, &kde_output_device_v2_interface, 2));
    // The listener has to be in place before the next dispatch, as events that arrive for a proxy
    // without one are dropped.
    kde_output_device_v2_add_listener(device->proxy, &deviceListener,
                                      device.get());
    state.devices.push_back(std::move(device));
  }
}

const wl_registry_listener registryListener{onGlobal, ignore};

// The order is the protocol's: applied first, failed second. Either one ends the wait loop in main
// by making outcome non-negative.
const kde_output_configuration_v2_listener configurationListener{
    [](void *data, kde_output_configuration_v2 *) {
      static_cast<State *>(data)->outcome = 1;
    },
    [](void *data, kde_output_configuration_v2 *) {
      static_cast<State *>(data)->outcome = 0;
    }};

int fail(const std::string &why) {
  std::fprintf(stderr, "kwin_outputs: %s\n", why.c_str());
  return 1;
}
} // namespace

int main(int argc, char **argv) {
  // A wrong argument count leaves this empty, so the one test below catches both that and a bad
  // second word.
  const std::string on = argc == 3 ? argv[2] : "";
  if (on != "on" && on != "off")
    return fail("usage: kwin_outputs NAME on|off");
  wl_display *display = wl_display_connect(nullptr);
  if (!display)
    return fail("no Wayland display");
  State state;
  wl_registry *registry = wl_display_get_registry(display);
  // Two roundtrips are needed because onGlobal sends its bind requests only while the first is
  // being dispatched; the devices' names can arrive in the second at the earliest.
  wl_registry_add_listener(registry, &registryListener, &state);
  // The globals, then each device's first events.
  if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0)
    return fail("the compositor went away");
  if (!state.management)
    return fail("no kde_output_management_v2");
  kde_output_device_v2 *chosen = nullptr;
  std::string names;
  // The names are gathered along the way for the error message. If two devices shared a name, the
  // last would be chosen.
  for (const auto &device : state.devices) {
    names += " " + device->name;
    if (device->name == argv[1])
      chosen = device->proxy;
  }
  if (!chosen)
    return fail(std::string("no output ") + argv[1] + "; there are:" + names);
  kde_output_configuration_v2 *configuration =
      kde_output_management_v2_create_configuration(state.management);
  kde_output_configuration_v2_add_listener(configuration,
                                           &configurationListener, &state);
  // This only records the change in the configuration; KWin acts on it at the apply request.
  kde_output_configuration_v2_enable(configuration, chosen, on == "on");
  kde_output_configuration_v2_apply(configuration);
  wl_display_flush(display);

  // One deadline covers the whole wait, however many unrelated events wake the loop: after 3 s of
  // them, the next poll gets about 7000 ms, not a fresh 10 s.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (state.outcome < 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0)
      return fail("KWin neither applied nor refused it within 10 s");
    // A read can be prepared only when the queue is empty, so events already queued are dispatched
    // first. Once it succeeds, it must be paired with either wl_display_read_events or
    // wl_display_cancel_read, as the two branches below do.
    while (wl_display_prepare_read(display) != 0)
      wl_display_dispatch_pending(display);
    wl_display_flush(display);
    pollfd p{wl_display_get_fd(display), POLLIN, 0};
    const int ready = poll(&p, 1, int(left));
    if (ready > 0) {
      if (wl_display_read_events(display) < 0)
        return fail("the compositor went away");
    } else {
      // Timeout or signal: the prepared read is given up. An interrupted poll is no failure; the
      // loop goes round and works out the time left again.
      wl_display_cancel_read(display);
      if (ready < 0 && errno != EINTR)
        return fail(std::string("poll: ") + std::strerror(errno));
    }
    // Reading only queues the events; the listeners run here, and so this is where outcome gets
    // set.
    if (wl_display_dispatch_pending(display) < 0)
      return fail("the compositor went away");
  }
  if (state.outcome == 0)
    return fail(std::string("KWin refused to turn ") + argv[1] + " " + on);
  wl_display_disconnect(display);
  return 0;
}
