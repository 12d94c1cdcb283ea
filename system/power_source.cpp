#include "system/power_source.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
// GLib's calls, looked up by the watch's thread once the program runs:
// linked in, GIO and the ten libraries it brings would cost every start
// 2.5 ms more in the dynamic loader (measured), UPower or not.
#define GIO_CALLS(X)                                                           \
  X(g_main_context_new)                                                        \
  X(g_main_context_unref)                                                      \
  X(g_main_context_push_thread_default)                                        \
  X(g_main_context_pop_thread_default)                                         \
  X(g_main_context_iteration)                                                  \
  X(g_main_context_wakeup)                                                     \
  X(g_bus_get)                                                                 \
  X(g_bus_get_finish)                                                          \
  X(g_dbus_connection_set_exit_on_close)                                       \
  X(g_dbus_proxy_new)                                                          \
  X(g_dbus_proxy_new_finish)                                                   \
  X(g_dbus_proxy_get_cached_property)                                          \
  X(g_signal_connect_data)                                                     \
  X(g_signal_handlers_disconnect_matched)                                      \
  X(g_object_unref)                                                            \
  X(g_variant_is_of_type)                                                      \
  X(g_variant_get_boolean)                                                     \
  X(g_variant_unref)                                                           \
  X(g_error_free)

struct Gio {
#define GIO_DECLARE(name) decltype(&::name) name = nullptr;
  GIO_CALLS(GIO_DECLARE)
#undef GIO_DECLARE

  // False, and nothing watched, where GIO cannot be had.
  bool load() {
    // Never closed: GLib cannot be unloaded.
    void *library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
      return false;
#define GIO_LOOK_UP(name)                                                      \
  name = reinterpret_cast<decltype(name)>(dlsym(library, #name));              \
  if (!name)                                                                   \
    return false;
    GIO_CALLS(GIO_LOOK_UP)
#undef GIO_LOOK_UP
    return true;
  }
};
} // namespace

// Everything of GLib lives on the watch's thread, in a main context of its
// own; the owner's thread sees only `battery` and the descriptor `wake`.
struct PowerSource::Watch {
  int wake = -1;
  std::atomic<bool> battery{false};
  std::atomic<bool> stopping{false};
  // Guards `context` while it is made, against the owner stopping then.
  std::mutex starting;
  GMainContext *context = nullptr;
  std::thread thread;

  // The watch's thread alone touches these.
  Gio gio;
  GDBusConnection *bus = nullptr;
  GDBusProxy *upower = nullptr;
  bool busClosed = false;

  void run() {
    {
      const std::lock_guard lock(starting);
      if (stopping || !gio.load())
        return; // mains for the whole run, as with no UPower
      context = gio.g_main_context_new();
    }
    gio.g_main_context_push_thread_default(context);
    // Each step asynchronous, so the loop below is never held by a bus
    // that does not answer, and ends as soon as it is told to.
    gio.g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, gotBus, this);
    while (!stopping.load())
      gio.g_main_context_iteration(context, TRUE);
    // What has not come by now never will: nothing iterates the context
    // again, so no callback can reach this watch once it is gone.
    for (gpointer object : {gpointer(upower), gpointer(bus)})
      if (object) {
        gio.g_signal_handlers_disconnect_matched(object, G_SIGNAL_MATCH_DATA, 0,
                                                 0, nullptr, nullptr, this);
        gio.g_object_unref(object);
      }
    gio.g_main_context_pop_thread_default(context);
  }

  static void gotBus(GObject *, GAsyncResult *result, gpointer data) {
    auto *watch = static_cast<Watch *>(data);
    const Gio &gio = watch->gio;
    GError *error = nullptr;
    watch->bus = gio.g_bus_get_finish(result, &error);
    if (!watch->bus) { // no system bus: mains, and nothing to say
      gio.g_error_free(error);
      return;
    }
    // GLib's shared system bus would end the process when the bus goes;
    // here it only means no more is heard of the battery.
    gio.g_dbus_connection_set_exit_on_close(watch->bus, FALSE);
    gio.g_signal_connect_data(watch->bus, "closed",
                              G_CALLBACK(+[](Watch *watch) {
                                watch->busClosed = true;
                                watch->look();
                              }),
                              watch, nullptr, G_CONNECT_SWAPPED);
    // Not started for the saver's sake: a UPower that comes later is
    // heard of all the same, through its name's new owner.
    gio.g_dbus_proxy_new(
        watch->bus,
        GDBusProxyFlags(G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START |
                        G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS),
        nullptr, "org.freedesktop.UPower", "/org/freedesktop/UPower",
        "org.freedesktop.UPower", nullptr, gotProxy, watch);
  }

  static void gotProxy(GObject *, GAsyncResult *result, gpointer data) {
    auto *watch = static_cast<Watch *>(data);
    const Gio &gio = watch->gio;
    GError *error = nullptr;
    watch->upower = gio.g_dbus_proxy_new_finish(result, &error);
    if (!watch->upower) {
      gio.g_error_free(error);
      return;
    }
    // The proxy keeps OnBattery up to date from PropertiesChanged, and
    // drops it when UPower's name loses its owner.
    for (const char *signal : {"g-properties-changed", "notify::g-name-owner"})
      gio.g_signal_connect_data(
          watch->upower, signal,
          G_CALLBACK(+[](Watch *watch) { watch->look(); }), watch, nullptr,
          G_CONNECT_SWAPPED);
    watch->look();
  }

  // OnBattery as the proxy has it now; the owner woken if it changed.
  void look() {
    bool now = false;
    // The proxy holds no properties while the name has no owner.
    if (upower && !busClosed) {
      if (GVariant *value =
              gio.g_dbus_proxy_get_cached_property(upower, "OnBattery")) {
        now = gio.g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
              gio.g_variant_get_boolean(value);
        gio.g_variant_unref(value);
      }
    }
    if (battery.exchange(now) != now) {
      const std::uint64_t one = 1;
      const ssize_t written = write(wake, &one, sizeof one);
      (void)written; // only full after 2^64 - 1 changes unheard
    }
  }
};

namespace {
// GLib ends the whole process when it cannot make a descriptor it needs
// (its main contexts' wake-ups), so under a tight limit (ulimit -n) on
// descriptors, which the program's own drawing needs, nothing is watched.
constexpr rlim_t leastDescriptors = 64;

bool descriptorsToSpare() {
  rlimit limit{};
  return getrlimit(RLIMIT_NOFILE, &limit) != 0 ||
         limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= leastDescriptors;
}
} // namespace

PowerSource::PowerSource(OnBattery choice) {
  if (choice == OnBattery::grow || !descriptorsToSpare())
    return;
  auto watch = std::make_unique<Watch>();
  watch->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (watch->wake < 0)
    return; // mains for the whole run, as with no UPower
  try {
    watch->thread = std::thread([w = watch.get()] { w->run(); });
  } catch (const std::system_error &) {
    close(watch->wake);
    return;
  }
  watch_ = std::move(watch);
}

PowerSource::~PowerSource() {
  if (!watch_)
    return;
  {
    const std::lock_guard lock(watch_->starting);
    watch_->stopping = true;
    if (watch_->context)
      watch_->gio.g_main_context_wakeup(watch_->context);
  }
  watch_->thread.join();
  if (watch_->context)
    watch_->gio.g_main_context_unref(watch_->context);
  close(watch_->wake);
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
