// gnome_shot, for the tests' GNOME Shell session, on its session bus:
//   gnome_shot screenshot FILE  a PNG of the whole screen, written to FILE by
//                               GNOME Shell (org.gnome.Shell.Screenshot);
//   gnome_shot pointer DX DY    the pointer moved by DX, DY as a mouse would,
//                               through a remote-desktop session of mutter's
//                               (org.gnome.Mutter.RemoteDesktop);
//   gnome_shot overview-off     the overview left (GNOME Shell starts in
//                               it); status 0 once the shell says it is.
// GNOME Shell gives screenshots only to a few callers, known by the bus
// names they own: this program takes GNOME Screenshot's name first. One
// line on standard error and status 1 if it fails.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr int callMs = 10000;

int fail(const std::string &why) {
  std::fprintf(stderr, "gnome_shot: %s\n", why.c_str());
  return 1;
}

// The reply, or nothing with `why` set.
GVariant *call(GDBusConnection *bus, const char *name, const char *path,
               const char *interface, const char *method, GVariant *args,
               const char *replyType, std::string &why) {
  GError *error = nullptr;
  GVariant *reply = g_dbus_connection_call_sync(
      bus, name, path, interface, method, args,
      replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE,
      callMs, nullptr, &error);
  if (!reply) {
    why = std::string(method) + ": " + error->message;
    g_error_free(error);
  }
  return reply;
}

int screenshot(GDBusConnection *bus, const char *file) {
  std::string why;
  // 4: DBUS_NAME_FLAG_DO_NOT_QUEUE; 1 in the reply: the primary owner now.
  GVariant *owned =
      call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
           "org.freedesktop.DBus", "RequestName",
           g_variant_new("(su)", "org.gnome.Screenshot", 4u), "(u)", why);
  if (!owned)
    return fail(why);
  guint32 answer = 0;
  g_variant_get(owned, "(u)", &answer);
  g_variant_unref(owned);
  if (answer != 1)
    return fail("the name org.gnome.Screenshot is owned by another (" +
                std::to_string(answer) + ")");
  // No cursor, no flash.
  GVariant *reply =
      call(bus, "org.gnome.Shell", "/org/gnome/Shell/Screenshot",
           "org.gnome.Shell.Screenshot", "Screenshot",
           g_variant_new("(bbs)", FALSE, FALSE, file), "(bs)", why);
  if (!reply)
    return fail(why);
  gboolean success = FALSE;
  const char *written = nullptr;
  g_variant_get(reply, "(b&s)", &success, &written);
  const std::string where = written ? written : "";
  g_variant_unref(reply);
  if (!success)
    return fail("GNOME Shell took no screenshot");
  if (where != file)
    return fail("GNOME Shell wrote " + where + ", not " + file);
  return 0;
}

int overviewOff(GDBusConnection *bus) {
  std::string why;
  GVariant *set =
      call(bus, "org.gnome.Shell", "/org/gnome/Shell",
           "org.freedesktop.DBus.Properties", "Set",
           g_variant_new("(ssv)", "org.gnome.Shell", "OverviewActive",
                         g_variant_new_boolean(FALSE)),
           nullptr, why);
  if (!set)
    return fail(why);
  g_variant_unref(set);
  GVariant *got = call(
      bus, "org.gnome.Shell", "/org/gnome/Shell",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.gnome.Shell", "OverviewActive"), "(v)", why);
  if (!got)
    return fail(why);
  GVariant *value = nullptr;
  g_variant_get(got, "(v)", &value);
  const bool active = !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) ||
                      g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(got);
  return active ? fail("the overview is still shown") : 0;
}

int pointer(GDBusConnection *bus, double dx, double dy) {
  std::string why;
  GVariant *made = call(
      bus, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
      "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, "(o)", why);
  if (!made)
    return fail(why);
  const char *session = nullptr;
  g_variant_get(made, "(&o)", &session);
  const char *interface = "org.gnome.Mutter.RemoteDesktop.Session";
  const char *name = "org.gnome.Mutter.RemoteDesktop";
  int status = 0;
  GVariant *reply =
      call(bus, name, session, interface, "Start", nullptr, nullptr, why);
  if (reply) {
    g_variant_unref(reply);
    reply = call(bus, name, session, interface, "NotifyPointerMotionRelative",
                 g_variant_new("(dd)", dx, dy), nullptr, why);
  }
  if (reply)
    g_variant_unref(reply);
  else
    status = fail(why);
  // Ended by mutter anyway once this program has left the bus.
  GVariant *stopped =
      call(bus, name, session, interface, "Stop", nullptr, nullptr, why);
  if (stopped)
    g_variant_unref(stopped);
  g_variant_unref(made);
  return status;
}
} // namespace

int main(int argc, char **argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (!(command == "screenshot" && argc == 3) &&
      !(command == "pointer" && argc == 4) &&
      !(command == "overview-off" && argc == 2))
    return fail("usage: gnome_shot screenshot FILE | pointer DX DY | "
                "overview-off");
  GError *error = nullptr;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus)
    return fail(std::string("no session bus: ") + error->message);
  int status = 0;
  if (command == "screenshot") {
    status = screenshot(bus, argv[2]);
  } else if (command == "overview-off") {
    status = overviewOff(bus);
  } else {
    char *end1 = nullptr, *end2 = nullptr;
    const double dx = std::strtod(argv[2], &end1);
    const double dy = std::strtod(argv[3], &end2);
    status =
        *end1 || *end2 || end1 == argv[2] || end2 == argv[3]
            ? fail("not a distance: " + std::string(argv[2]) + " " + argv[3])
            : pointer(bus, dx, dy);
  }
  g_object_unref(bus);
  return status;
}
