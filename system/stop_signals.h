// The signals that stop a program that runs until it is told to (the saver,
// the wallpaper): a session's end, a daemon's kill, an interrupt from a
// terminal. Held back and read from a descriptor, they end the loop between
// two ticks, never inside GL or a display library.
#pragma once

#include <signal.h>

// SIGTERM, SIGINT and SIGHUP.
sigset_t stopSignals();

// Every signal from outside whose default ends the process and that can be
// held back: the stop signals, SIGQUIT, SIGUSR1 and SIGUSR2, the timers'
// (SIGALRM, SIGVTALRM, SIGPROF), SIGXCPU, SIGPOLL, SIGPWR and the real-time
// ones. SIGXFSZ and SIGPIPE are not among them: a program that writes files
// ignores them, so a write fails instead (EFBIG, EPIPE).
sigset_t endingSignals();
// The signals a fault raises, which end the process and cannot be held back.
inline constexpr int faultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                                       SIGILL,  SIGTRAP, SIGSYS};

// Holds them back for the whole process; from main's first line, so one that
// comes early waits for the loop and ends it quietly.
void holdStopSignals();

// A descriptor the held stop signals are read from; -1 with errno set, and
// the signals let through again so that they still end the program, when
// none can be made.
int watchStopSignals();

// A thread that ends the process with status 0 `graceMs` after a stop
// signal comes, if it has not ended by then: a display server that stops
// answering (frozen, or a compositor that never replies) holds the main
// thread inside its library, where the signal descriptor is never looked
// at. Does nothing if it cannot watch.
void endOnStopWithin(int graceMs);

// Whether a stop signal is waiting: a window or a connection lost with one
// waiting is a stop, as when a daemon stops its program and then takes the
// window away. Safe inside a signal or X error handler.
bool stopPending();

// The same, also waiting up to `milliseconds` for one to come: a daemon may
// take the window away first and stop its program a moment later
// (XScreenSaver does, as it unblanks). Safe inside an X error handler.
bool stopComesWithin(int milliseconds);
