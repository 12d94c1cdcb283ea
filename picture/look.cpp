/*
 * Derives a line width from the ratio of two canvas areas and clamps it to what the GL draws.
 */
#include "picture/look.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

float lookLineWidth(int width, int height, int lookWidth, int lookHeight) {
  if (!lookWidth)
    return 1.0f;
  // In double, so large areas cannot overflow int; 2048x1536 with a 1024x768 look gives sqrt(4) =
  // 2.
  return float(
      std::sqrt(double(width) * height / (double(lookWidth) * lookHeight)));
}

float widestLine() {
  GLfloat range[2] = {1.0f, 1.0f};
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
  return range[1];
}

float fittedLineWidth(float width, float widest) {
  return std::clamp(width, 1.0f, std::max(1.0f, widest));
}

float canvasLineWidth(int width, int height, int lookWidth, int lookHeight,
                      float widest) {
  return fittedLineWidth(lookLineWidth(width, height, lookWidth, lookHeight),
                         widest);
}
