#include "cli/power_source.h"

#include <gio/gio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>

#include "cli/arguments.h"

Option onBatteryOption(OnBattery &choice) {
  return {"--on-battery", "HOW",
          "rest (default): on battery, stop growing and use\n"
          "no processor time until mains power returns;\n"
          "grow: grow on battery as on mains",
          [&choice](const std::string &value) {
            if (value == "grow")
              choice = OnBattery::grow;
            else if (value == "rest")
              choice = OnBattery::rest;
            else
              return "--on-battery takes grow or rest, not '" +
                     printable(value) + "'";
            return std::string();
          }};
}

// Everything of GLib lives on the watch's thread, in a main context of its
// own; the owner's thread sees only `battery` and the descriptor `wake`.
struct PowerSource::Watch {
  int wake = -1;
  std::atomic<bool> battery{false};
  std::atomic<bool> stopping{false};
  GMainContext *context = nullptr;
  std::thread thread;

  // The watch's thread alone touches these.
  GDBusConnection *bus = nullptr;
  GDBusProxy *upower = nullptr;
  bool busClosed = false;

  void run() {
    g_main_context_push_thread_default(context);
    // Each step asynchronous, so the loop below is never held by a bus
    // that does not answer, and ends as soon as it is told to.
    g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, gotBus, this);
    while (!stopping.load())
      g_main_context_iteration(context, TRUE);
    // What has not come by now never will: nothing iterates the context
    // again, so no callback can reach this watch once it is gone.
    if (upower) {
      g_signal_handlers_disconnect_by_data(upower, this);
      g_object_unref(upower);
    }
    if (bus) {
      g_signal_handlers_disconnect_by_data(bus, this);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context);
  }

  static void gotBus(GObject *, GAsyncResult *result, gpointer data) {
    auto *watch = static_cast<Watch *>(data);
    GError *error = nullptr;
    watch->bus = g_bus_get_finish(result, &error);
    if (!watch->bus) { // no system bus: mains, and nothing to say
      g_error_free(error);
      return;
    }
    // GLib's shared system bus would end the process when the bus goes;
    // here it only means no more is heard of the battery.
    g_dbus_connection_set_exit_on_close(watch->bus, FALSE);
    g_signal_connect(
        watch->bus, "closed",
        G_CALLBACK(+[](GDBusConnection *, gboolean, GError *, gpointer data) {
          auto *watch = static_cast<Watch *>(data);
          watch->busClosed = true;
          watch->look();
        }),
        watch);
    // Not started for the saver's sake: a UPower that comes later is
    // heard of all the same, through its name's new owner.
    g_dbus_proxy_new(watch->bus,
                     GDBusProxyFlags(G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START |
                                     G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS),
                     nullptr, "org.freedesktop.UPower",
                     "/org/freedesktop/UPower", "org.freedesktop.UPower",
                     nullptr, gotProxy, watch);
  }

  static void gotProxy(GObject *, GAsyncResult *result, gpointer data) {
    auto *watch = static_cast<Watch *>(data);
    GError *error = nullptr;
    watch->upower = g_dbus_proxy_new_finish(result, &error);
    if (!watch->upower) {
      g_error_free(error);
      return;
    }
    // The proxy keeps OnBattery up to date from PropertiesChanged, and
    // drops it when UPower's name loses its owner.
    g_signal_connect_swapped(watch->upower, "g-properties-changed",
                             G_CALLBACK(+[](Watch *watch) { watch->look(); }),
                             watch);
    g_signal_connect_swapped(watch->upower, "notify::g-name-owner",
                             G_CALLBACK(+[](Watch *watch) { watch->look(); }),
                             watch);
    watch->look();
  }

  // OnBattery as the proxy has it now; the owner woken if it changed.
  void look() {
    bool now = false;
    // The proxy holds no properties while the name has no owner.
    if (upower && !busClosed) {
      if (GVariant *value =
              g_dbus_proxy_get_cached_property(upower, "OnBattery")) {
        now = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
              g_variant_get_boolean(value);
        g_variant_unref(value);
      }
    }
    if (battery.exchange(now) != now) {
      const std::uint64_t one = 1;
      const ssize_t written = write(wake, &one, sizeof one);
      (void)written; // only full after 2^64 - 1 changes unheard
    }
  }
};

PowerSource::PowerSource(OnBattery choice) {
  if (choice == OnBattery::grow)
    return;
  auto watch = std::make_unique<Watch>();
  watch->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (watch->wake < 0)
    return; // mains for the whole run, as with no UPower
  watch->context = g_main_context_new();
  try {
    watch->thread = std::thread([w = watch.get()] { w->run(); });
  } catch (const std::system_error &) {
    close(watch->wake);
    g_main_context_unref(watch->context);
    return;
  }
  watch_ = std::move(watch);
}

PowerSource::~PowerSource() {
  if (!watch_)
    return;
  watch_->stopping = true;
  g_main_context_wakeup(watch_->context);
  watch_->thread.join();
  close(watch_->wake);
  g_main_context_unref(watch_->context);
}

int PowerSource::fd() const { return watch_ ? watch_->wake : -1; }

void PowerSource::heard() {
  std::uint64_t count;
  if (watch_) {
    const ssize_t got = read(watch_->wake, &count, sizeof count);
    (void)got; // EAGAIN: nothing was there, which is as good
  }
}

bool PowerSource::onBattery() const { return watch_ && watch_->battery.load(); }
