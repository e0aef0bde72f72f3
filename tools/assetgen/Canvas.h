#pragma once

// Drawing helpers shared by every picture: colour mixing, ordered dithering,
// ramps, boxes with bevels, outlines, ASCII-art stamps and embossed masks.
// Everything is integer- or hash-driven so each run gives the same bytes.

#include "graphics/soft/Bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr double PI = 3.14159265358979323846;

// Shades of one colour, darkest first.
using Ramp = std::vector<ColorRef>;

// Rows of ASCII art; each character names a colour through an InkKey list.
using Rows = std::vector<std::string>;
struct InkKey {
    char symbol;
    ColorRef colour;
};

// A picture that starts fully transparent (colour key everywhere).
Image keyedImage(int width, int height);
bool isKey(ColorRef colour);

// weight 0 gives a, 256 gives b.
ColorRef mix(ColorRef a, ColorRef b, int weight);
ColorRef lighten(ColorRef colour, int weight);
ColorRef darken(ColorRef colour, int weight);

// True where a pixel takes the upper of two shades for the given fraction (4x4 Bayer order).
bool ditherUp(int x, int y, double fraction);
// The ramp at t (0 darkest, 1 lightest), dithered between its neighbouring steps.
ColorRef rampAt(const Ramp& ramp, double t, int x, int y);

// Repeatable hash noise in 0..1 for a pixel and a seed.
double noise(int x, int y, uint32_t seed);
// Smooth value noise in 0..1 over cells of the given size.
double smoothNoise(double x, double y, int cell, uint32_t seed);

void plot(Image& image, int x, int y, ColorRef colour);  // ignores pixels outside
void fillRect(Image& image, int x, int y, int width, int height, ColorRef colour);
void verticalRamp(Image& image, int x, int y, int width, int height, const Ramp& ramp, double topShade,
                  double bottomShade);
void horizontalRamp(Image& image, int x, int y, int width, int height, const Ramp& ramp, double leftShade,
                    double rightShade);
// One-pixel light edge on top and left, dark edge on bottom and right.
void bevel(Image& image, int x, int y, int width, int height, ColorRef light, ColorRef dark);
// A sunken slot: dark rim above and left, light rim below and right, filled inside.
void inset(Image& image, int x, int y, int width, int height, ColorRef fill, ColorRef light, ColorRef dark);
// A lit ellipse, shaded as a ball lit from the upper left, dithered from the ramp.
void shadedEllipse(Image& image, double cx, double cy, double rx, double ry, const Ramp& ramp);

// Colours keyed pixels that touch ink (4-neighbours) with the outline colour.
void outlineInk(Image& image, ColorRef outline);
void stamp(Image& image, int x, int y, const Rows& rows, const std::vector<InkKey>& key);
Image mirrored(const Image& image);
Image cut(const Image& image, int x, int y, int width, int height);
// Copies src over dst at (x, y); keyed pixels of src are skipped when keyed is set.
void blit(Image& dst, const Image& src, int x, int y, bool keyed);

// An on/off shape, drawn by embossLetters and used as a stencil.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> on;
    Mask(int w, int h) : width(w), height(h), on(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {}
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && on[static_cast<size_t>(y * width + x)];
    }
    void set(int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) on[static_cast<size_t>(y * width + x)] = 1;
    }
};

// Scales ASCII art ('#' is on) up by whole cells; outer corners lose a
// triangle of chamfer pixels so big letters read as cut stones, not bricks.
void maskRows(Mask& mask, int x, int y, const Rows& rows, int cellWidth, int cellHeight, int chamfer);

// How embossMask shades a shape.
struct EmbossStyle {
    Ramp body;          // vertical gradient, light at the top
    ColorRef rimLight;  // edges facing the upper left
    ColorRef rimDark;   // edges facing the lower right
    ColorRef outline;   // one pixel round the shape
    ColorRef shadow;    // the drop shadow
    int rimWidth = 2;
    int shadowOffset = 3;
};
// Draws the shape at (x, y) of image: drop shadow, outline, body, rims, glints.
void embossMask(Image& image, int x, int y, const Mask& mask, const EmbossStyle& style);
