// The GL state the picture is drawn with, shared by every program that draws
// it: the full-screen window, the saver and the still renderer.
#pragma once

// Translucent lines blended over a white canvas, flat shaded.
void setUpCanvas();

// Viewport over the whole drawable and the field's fixed projection: the
// whole field is stretched over the drawable, whatever its aspect ratio.
void projectField(int width, int height);

// The first display's white canvas.
void startCanvas();

// A change of the drawable's size: the projection over the new size, and
// the canvas wiped to white there.
void resizeCanvas(int width, int height);

// Back to white after a change of size, on the buffer of the new size.
void wipeCanvas();
