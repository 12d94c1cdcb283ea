#include "idle/idle_screen.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "cli/arguments.h"
#include "idle/blank_delay.h"
#include "idle/idle_child.h"
#include "system/say.h"
#include "system/stop_signals.h"

namespace {
constexpr const char *monitorName = "org.gnome.Mutter.IdleMonitor";
constexpr const char *monitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char *shieldName = "org.gnome.ScreenSaver";
constexpr const char *shieldPath = "/org/gnome/ScreenSaver";

void say(const std::string &line) { ::say("orbelane-idle", line); }

std::string said(const GError *error) {
  return printable(error ? error->message : "no reason given");
}

class IdleScreen {
public:
  IdleScreen(const IdleOptions &options, const std::string &path,
             const std::vector<std::string> &argv)
      : options_(options), loop_(g_main_loop_new(nullptr, FALSE)),
        child_(path, argv, [this] { childDone(); }) {}
  ~IdleScreen() {
    if (bus_)
      g_object_unref(bus_);
    g_main_loop_unref(loop_);
  }

  int run() {
    const int signals = watchStopSignals();
    if (signals >= 0)
      g_unix_fd_add(signals, G_IO_IN, stopSignal, this);
    // Asynchronous from the first step: a stop signal ends the program
    // even while a bus does not answer.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, gotBus, this);
    g_main_loop_run(loop_);
    return status_;
  }

private:
  static gboolean stopSignal(int fd, GIOCondition, void *data) {
    signalfd_siginfo taken;
    [[maybe_unused]] const ssize_t n = read(fd, &taken, sizeof taken);
    static_cast<IdleScreen *>(data)->stop(0);
    return G_SOURCE_CONTINUE;
  }

  // Ends the child, then the loop with `status`; a stop that comes while
  // another is under way keeps the first status.
  void stop(int status) {
    if (!stopping_) {
      stopping_ = true;
      status_ = status;
    }
    if (child_.busy())
      child_.end();
    else
      g_main_loop_quit(loop_);
  }

  static void gotBus(GObject *, GAsyncResult *result, void *data) {
    auto *screen = static_cast<IdleScreen *>(data);
    GError *error = nullptr;
    screen->bus_ = g_bus_get_finish(result, &error);
    if (!screen->bus_) {
      say(std::string("no idle monitor (") + monitorName +
          "): no session bus: " + said(error));
      g_error_free(error);
      screen->stop(1);
      return;
    }
    // A closed bus is the monitor gone, said as such, not GLib's SIGTERM.
    g_dbus_connection_set_exit_on_close(screen->bus_, FALSE);
    g_bus_watch_name_on_connection(
        screen->bus_, monitorName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        monitorAppeared, monitorVanished, screen, nullptr);
  }

  static void monitorAppeared(GDBusConnection *bus, const char *, const char *,
                              void *data) {
    auto *screen = static_cast<IdleScreen *>(data);
    if (screen->monitorSeen_ || screen->stopping_)
      return;
    screen->monitorSeen_ = true;
    g_dbus_connection_signal_subscribe(
        bus, monitorName, monitorName, "WatchFired", monitorPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, watchFired, screen, nullptr);
    g_dbus_connection_signal_subscribe(
        bus, shieldName, shieldName, "ActiveChanged", shieldPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, shieldChanged, screen, nullptr);
    // Whether the screen is locked already; no screen shield is unlocked.
    g_dbus_connection_call(bus, shieldName, shieldPath, shieldName, "GetActive",
                           nullptr, G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                           gotShield, screen);
    screen->afterMs_ =
        std::uint64_t(screen->options_.after ? screen->options_.after
                                             : startAfter(gnomeBlankDelay())) *
        1000;
    g_dbus_connection_call(
        bus, monitorName, monitorPath, monitorName, "AddIdleWatch",
        g_variant_new("(t)", guint64(screen->afterMs_)), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, gotIdleWatch, screen);
  }

  static void monitorVanished(GDBusConnection *, const char *, void *data) {
    auto *screen = static_cast<IdleScreen *>(data);
    if (screen->stopping_)
      return;
    if (screen->monitorSeen_)
      say(std::string("the idle monitor (") + monitorName +
          ") left the session bus: GNOME Shell ended");
    else
      say(std::string("no idle monitor on the session bus (") + monitorName +
          "): GNOME Shell is not running");
    screen->stop(1);
  }

  static void gotIdleWatch(GObject *bus, GAsyncResult *result, void *data) {
    auto *screen = static_cast<IdleScreen *>(data);
    GError *error = nullptr;
    GVariant *reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply) {
      if (!screen->stopping_) {
        say(std::string("the idle monitor (") + monitorName +
            ") refused an idle watch: " + said(error));
        screen->stop(1);
      }
      g_error_free(error);
      return;
    }
    g_variant_get(reply, "(u)", &screen->idleWatch_);
    g_variant_unref(reply);
  }

  static void gotActiveWatch(GObject *bus, GAsyncResult *result, void *data) {
    auto *screen = static_cast<IdleScreen *>(data);
    screen->activeWatchAsked_ = false;
    GError *error = nullptr;
    GVariant *reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply) {
      // Without it only a lock, a stop or the child itself ends the child.
      if (!screen->stopping_)
        say("the idle monitor refused a watch for activity: " + said(error));
      g_error_free(error);
      return;
    }
    g_variant_get(reply, "(u)", &screen->activeWatch_);
    g_variant_unref(reply);
    // The child may have ended on its own while the watch was asked for.
    if (!screen->child_.running())
      screen->removeActiveWatch();
  }

  static void gotShield(GObject *bus, GAsyncResult *result, void *data) {
    GVariant *reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (!reply)
      return; // no screen shield, or it did not answer: not locked
    gboolean active = FALSE;
    g_variant_get(reply, "(b)", &active);
    g_variant_unref(reply);
    static_cast<IdleScreen *>(data)->locked(active);
  }

  static void gotIdletime(GObject *bus, GAsyncResult *result, void *data) {
    auto *screen = static_cast<IdleScreen *>(data);
    GVariant *reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (!reply)
      return;
    guint64 idle = 0;
    g_variant_get(reply, "(t)", &idle);
    g_variant_unref(reply);
    if (idle >= screen->afterMs_)
      screen->idle();
  }

  static void watchFired(GDBusConnection *, const char *, const char *,
                         const char *, const char *, GVariant *parameters,
                         void *data) {
    auto *screen = static_cast<IdleScreen *>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)")))
      return;
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    if (id == 0)
      return;
    if (id == screen->idleWatch_) {
      screen->idle();
    } else if (id == screen->activeWatch_) {
      // It fires once, and is gone then.
      screen->activeWatch_ = 0;
      screen->child_.end();
    }
  }

  static void shieldChanged(GDBusConnection *, const char *, const char *,
                            const char *, const char *, GVariant *parameters,
                            void *data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
      return;
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    static_cast<IdleScreen *>(data)->locked(active);
  }

  void locked(bool active) {
    locked_ = active;
    if (active)
      child_.end();
  }

  // The session has been idle for --after seconds.
  void idle() {
    if (stopping_ || locked_ || child_.running())
      return;
    if (child_.busy()) {
      // Still ending the last one: looked at again once it is done.
      idleWhileEnding_ = true;
      return;
    }
    leaveOverview();
    if (!child_.start())
      return;
    // Fires at the next key press or pointer move, once.
    activeWatchAsked_ = true;
    g_dbus_connection_call(bus_, monitorName, monitorPath, monitorName,
                           "AddUserActiveWatch", nullptr, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, gotActiveWatch,
                           this);
  }

  // A window that opens while GNOME Shell's overview is shown (as it is
  // after login) stays a thumbnail in it: the overview is left first. A
  // shell without the property is no matter.
  void leaveOverview() {
    g_dbus_connection_call(bus_, "org.gnome.Shell", "/org/gnome/Shell",
                           "org.freedesktop.DBus.Properties", "Set",
                           g_variant_new("(ssv)", "org.gnome.Shell",
                                         "OverviewActive",
                                         g_variant_new_boolean(FALSE)),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           nullptr, nullptr, nullptr);
  }

  void removeActiveWatch() {
    if (!activeWatch_)
      return;
    g_dbus_connection_call(bus_, monitorName, monitorPath, monitorName,
                           "RemoveWatch", g_variant_new("(u)", activeWatch_),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           nullptr, nullptr);
    activeWatch_ = 0;
  }

  void childDone() {
    if (stopping_) {
      g_main_loop_quit(loop_);
      return;
    }
    // Ended on its own or by a lock: the watch for activity is not needed
    // until the next start.
    if (!activeWatchAsked_)
      removeActiveWatch();
    if (idleWhileEnding_) {
      idleWhileEnding_ = false;
      // Started again only if the session is idle still.
      g_dbus_connection_call(bus_, monitorName, monitorPath, monitorName,
                             "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"),
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, gotIdletime,
                             this);
    }
  }

  const IdleOptions &options_;
  GMainLoop *loop_;
  IdleChild child_;
  GDBusConnection *bus_ = nullptr;
  std::uint64_t afterMs_ = 0;
  guint32 idleWatch_ = 0, activeWatch_ = 0;
  bool activeWatchAsked_ = false;
  bool monitorSeen_ = false;
  bool locked_ = false;
  bool idleWhileEnding_ = false;
  bool stopping_ = false;
  int status_ = 0;
};
} // namespace

int runIdleScreen(const IdleOptions &options, const std::string &path,
                  const std::vector<std::string> &argv) {
  IdleScreen screen(options, path, argv);
  return screen.run();
}
