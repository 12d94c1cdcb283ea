// The still tool's temporary files and the signals that could leave one
// behind. A file that replaces another is written beside it under a
// temporary name and renamed over it at the end; a signal that ends the
// tool first removes it. The signals that arrive from outside are held back
// while the render's threads start, so that only the main thread takes them.
#pragma once

#include <signal.h>

// Called at start, before any thread exists: the signals that can end the
// tool remove its temporary file first; SIGPIPE and SIGXFSZ are ignored, so
// a reader that leaves and a file-size limit fail the write instead. Also
// blocks the asynchronous ones in the calling thread, so threads started
// later leave them to it.
void guardTemporaryFiles();
// Lets the calling thread take those signals again.
void takeSignals();
// The asynchronous signals guardTemporaryFiles() holds back: a thread of the
// tool's own that starts later blocks them too.
sigset_t heldSignals();

// A new file in the folder open as `folder`, recorded for the signal
// handler in a free slot, whose number is left in `slot`; -1 on failure.
int openTemporary(int folder, int &slot);
// Renames the temporary file of `slot` to `name` in its folder, where it
// stays: 0, or the errno of the failed rename (the file is kept as it was).
int placeTemporary(int slot, const char *name);
// Removes the temporary file of `slot`, if it is still there.
void removeTemporary(int slot);

// Lets the held signals in while a call that may wait for good (a FIFO's
// reader, a socket's accept) runs: no thread exists yet and no temporary
// file, so a stop ends the tool at once, as it would the render.
class Stoppable {
public:
  Stoppable();
  ~Stoppable();
  Stoppable(const Stoppable &) = delete;
  Stoppable &operator=(const Stoppable &) = delete;

private:
  sigset_t previous_;
};
