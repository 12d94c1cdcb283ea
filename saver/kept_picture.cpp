#include "saver/kept_picture.h"

#include <GL/glx.h>

KeptPicture::KeptPicture() {
  // glXGetProcAddress answers for any name; only the extension's presence
  // says the entry points work.
  loaded_ =
      glHasFramebufferObjects() && gl_.load([](const char *name) -> GlProc {
        return glXGetProcAddress(reinterpret_cast<const GLubyte *>(name));
      });
}

bool KeptPicture::resize(int width, int height) {
  return loaded_ && canvas_.resize(width, height);
}
