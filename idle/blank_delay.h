// When GNOME blanks the screen, and so when the idle screen starts.
#pragma once

#include <optional>

// GSettings' org.gnome.desktop.session idle-delay, in seconds (0: never);
// nothing where the schema or its key is not installed.
std::optional<unsigned> gnomeBlankDelay();

// The seconds of idleness before the idle screen starts, for a blank delay:
// a minute before GNOME blanks the screen, or halfway to it when the delay
// is two minutes or less, so that the picture is seen before the screen goes
// dark; never under 1 s. With no delay, or one of 0 (never), 300.
long startAfter(std::optional<unsigned> blankDelay);
