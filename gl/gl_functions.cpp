/*
 * Looks up GL entry points by name and reads the current context's version and extension strings
 * to tell what it supports. The entry points are checked only for null.
 */
#include "gl/gl_functions.h"

#include <string_view>

namespace {
template <typename T>
bool loadOne(T &f, ProcLookup getProcAddress, const char *name) {
  f = reinterpret_cast<T>(getProcAddress(name));
  return f != nullptr;
}

// Matches whole space-separated names, since one name can begin another: for GL_EXT_texture in
// "GL_EXT_texture3D GL_EXT_texture", the hit at 0 is followed by '3', so the search goes on and
// accepts the one at 17.
bool hasExtension(const char *name) {
  const auto *all = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  if (!all)
    return false;
  const std::string_view list(all), wanted(name);
  for (std::size_t at = list.find(wanted); at != std::string_view::npos;
       at = list.find(wanted, at + 1)) {
    const std::size_t end = at + wanted.size();
    if ((at == 0 || list[at - 1] == ' ') &&
        (end == list.size() || list[end] == ' '))
      return true;
  }
  return false;
}
} // namespace

bool GlFunctions::load(ProcLookup g) {
  // The first missing name ends the chain, leaving the later pointers and packInvert as they were.
  if (!loadOne(genFramebuffers, g, "glGenFramebuffers") ||
      !loadOne(bindFramebuffer, g, "glBindFramebuffer") ||
      !loadOne(deleteFramebuffers, g, "glDeleteFramebuffers") ||
      !loadOne(genRenderbuffers, g, "glGenRenderbuffers") ||
      !loadOne(bindRenderbuffer, g, "glBindRenderbuffer") ||
      !loadOne(deleteRenderbuffers, g, "glDeleteRenderbuffers") ||
      !loadOne(renderbufferStorage, g, "glRenderbufferStorage") ||
      !loadOne(framebufferRenderbuffer, g, "glFramebufferRenderbuffer") ||
      !loadOne(checkFramebufferStatus, g, "glCheckFramebufferStatus") ||
      !loadOne(blitFramebuffer, g, "glBlitFramebuffer"))
    return false;
  packInvert = hasExtension("GL_MESA_pack_invert");
  return true;
}

bool glHasFramebufferObjects() {
  const auto *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  // Only the first character counts: "4.6" passes, while "2.1" needs the extension.
  const bool core = version && version[0] >= '3' && version[0] <= '9';
  return core || hasExtension("GL_ARB_framebuffer_object");
}
