// The idle screen's loop: GNOME Shell's idle monitor (mutter's
// org.gnome.Mutter.IdleMonitor) and its screen shield (org.gnome.ScreenSaver)
// followed over GDBus on a GLib main loop, and the child started and ended as
// they say.
#pragma once

#include <string>
#include <vector>

#include "idle/options.h"

// Runs until a stop signal (status 0), or until the idle monitor is not
// there or goes away (one line, status 1). `path` and `argv` are the child's
// program and command line.
int runIdleScreen(const IdleOptions &options, const std::string &path,
                  const std::vector<std::string> &argv);
