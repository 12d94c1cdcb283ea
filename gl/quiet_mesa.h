// Mesa's own lines while a GL context is made. When it cannot load its
// driver (a memory limit, a broken install) its loader prints several lines,
// some whatever LIBGL_DEBUG says, before the program's one line says the
// same; so while the context is made its standard error goes nowhere.
#pragma once

class QuietMesa {
public:
  // Quiet unless LIBGL_DEBUG or EGL_LOG_LEVEL asks to hear Mesa.
  QuietMesa();
  ~QuietMesa();
  QuietMesa(const QuietMesa &) = delete;
  QuietMesa &operator=(const QuietMesa &) = delete;

  // Where the program's own lines go meanwhile: the real standard error.
  // Safe inside a signal or X error handler.
  static int programErrors();

private:
  bool quiet_ = false;
};
