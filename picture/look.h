// The weight of the picture's lines. A canvas larger than the field's
// 1024x768 draws the same one-pixel lines, so the picture looks lighter
// the larger it is; drawing "the look of" a smaller canvas widens the lines
// by as much as the canvas is larger, in area.
#pragma once

// Lines for a width x height canvas with the look of a lookWidth x
// lookHeight one: sqrt of the ratio of their areas; 1 where lookWidth is 0
// (no look asked for). Below 1 where the look is the larger.
float lookLineWidth(int width, int height, int lookWidth, int lookHeight);

// The widest line the current GL context draws, in pixels.
float widestLine();

// A width as the GL can draw it: at least one pixel, at most `widest`.
float fittedLineWidth(float width, float widest);

// The lines a program draws on a width x height canvas for the look of a
// lookWidth x lookHeight one (0: none asked for), as its GL can draw them.
float canvasLineWidth(int width, int height, int lookWidth, int lookHeight,
                      float widest);
