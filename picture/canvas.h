// The GL state the picture is drawn with, shared by every program that draws
// it: the full-screen window, the saver and the still renderer.
#pragma once

// Translucent lines blended over a white canvas, flat shaded.
void setUpCanvas();

// Viewport over the whole drawable and the field's fixed projection: the
// whole field is stretched over the drawable, whatever its aspect ratio.
void projectField(int width, int height);

// One tile of a width x height picture too large, or asked, to be drawn at
// once: the part of the picture from (x, y) (bottom-left, in pixels) the
// size of the drawable. Up to `maxViewport` pixels a side the viewport of the
// whole picture is shifted, so the tile's pixels are exactly the whole's;
// past it the projection covers only the tile's part of the field.
void projectFieldTile(int width, int height, int x, int y, int tileWidth,
                      int tileHeight, int maxViewport);

// The first display's white canvas.
void startCanvas();

// A change of the drawable's size: the projection over the new size, and
// the canvas wiped to white there.
void resizeCanvas(int width, int height);

// Back to white after a change of size, on the buffer of the new size.
void wipeCanvas();
