// Given to the shared picture sources ahead of their own lines: Windows'
// <GL/gl.h> stops at OpenGL 1.1, and they name what came in 1.2 (such as
// GL_ALIASED_LINE_WIDTH_RANGE), which Linux's <GL/gl.h> declares.
#pragma once

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>
