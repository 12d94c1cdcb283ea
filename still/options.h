// The command line of orbelane-still.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "still/formats/film_format.h"
#include "still/formats/plot.h"

struct StillOptions {
  long ticks = 2000; // about a minute of the animation
  int width = 1024;
  int height = 768;
  std::string output = "orbelane.png";    // empty: a film alone
  std::uint32_t seed = 1;                 // where the random source starts
  int lookWidth = 0;                      // the canvas whose look is drawn; 0
  int lookHeight = 0;                     // for the plain one-pixel lines
  int dpi = 0;                            // recorded for print; 0 for none
  std::string film;                       // the film to write, if any
  long frameEvery = 10;                   // ticks a film frame
  bool outputGiven = false;               // --output named, beside a film
  std::string filmFormatName;             // --film-format, if given
  const FilmFormat *filmFormat = nullptr; // set by checkStillOptions
  bool plot = false;                      // the SVG for a pen plotter
  long plotEvery = 50;                    // ticks between plotted ticks
  bool plotEveryGiven = false;
  Paper paper;             // the plot's sheet: A4 landscape, 10 mm margins
  bool paperGiven = false; // --paper or --margin named
  bool mergePairs = false; // the SVG writes each tick's doubled chord once
  int tileWidth = 0;       // the render's tiles; 0 for the whole canvas at
  int tileHeight = 0;      // once, or tiles of GL's largest size past it

  // The picture as vector lines (an SVG, gzipped for .svgz) rather than a
  // PNG, from the --output name's extension.
  bool vector() const;
  bool gzipped() const;

  // The width of a line in pixels: 1, or as much more as the picture is
  // larger than the canvas whose look it draws.
  float lineWidth() const;
};

// The still tool's options, each filling its field of `options`.
OptionTable stillOptionTable(StillOptions &options);

// What no single option can see: the options together. Returns an error
// message, or empty.
std::string checkStillOptions(StillOptions &options);

// Both, as main does them; returns an error message, or empty.
std::string parseStillOptions(const std::vector<std::string> &args,
                              StillOptions &options);
