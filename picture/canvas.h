// The GL state the picture is drawn with, shared by the window and by
// anything else that renders the same picture.
#pragma once

// Translucent lines blended over a white canvas, flat shaded.
void setUpCanvas();

// Viewport over the whole drawable and the field's fixed projection: the
// whole field is stretched over the drawable, whatever its aspect ratio.
void projectField(int width, int height);
