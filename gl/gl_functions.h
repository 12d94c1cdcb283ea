// The GL entry points beyond GL 1.1's that the programs draw with:
// framebuffer objects and the blit out of one, loaded once per context
// through the get-proc-address function of whatever made the context (EGL
// or GLX).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// eglGetProcAddress has this type; GLX's, which takes GLubyte names, is
// passed through a lambda. (Not named GetProcAddress: <windows.h> declares
// a function of that name.)
using GlProc = void (*)();
using ProcLookup = GlProc (*)(const char *name);

struct GlFunctions {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
  // Mesa reads rows top row first with GL_MESA_pack_invert; elsewhere the
  // rows are turned over on the CPU.
  bool packInvert = false;

  // Loads every entry point above through `getProcAddress`, with the
  // context current; false if any is missing.
  bool load(ProcLookup getProcAddress);
};

// Whether the current context offers framebuffer objects at all: GL 3.0 or
// later, or GL_ARB_framebuffer_object. A get-proc-address function that
// answers for any name (GLX's does) cannot say so by itself.
bool glHasFramebufferObjects();
