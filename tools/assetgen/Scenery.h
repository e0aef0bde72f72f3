#pragma once

// Pieces of the crystal cave shared by the playfield, the title and its frame.

#include "tools/assetgen/Canvas.h"

// Cave rock with a lumpy light, shade 0..1 on average.
void rockFill(Image& image, int x, int y, int width, int height, uint32_t seed, double shade);
// Rock below (or above) a ragged edge: edgeY(x) = base +- amplitude; fromBottom fills under the edge.
void rockEdge(Image& image, int baseY, int amplitude, uint32_t seed, double shade, bool fromBottom);
// A six-sided crystal standing on (or hanging from) baseY, pointed at tipY;
// lean moves the tip sideways by that many pixels per pixel of length.
void crystal(Image& image, int centreX, int tipY, int baseY, int halfWidth, const Ramp& ramp, double lean = 0);
// A spray of crystals from one root: a tall one in the middle, shorter ones leaning out.
void crystalCluster(Image& image, int x, int baseY, int height, const Ramp& ramp, bool hanging);
// A frond of sea weed growing up from (x, baseY).
void seaweed(Image& image, int x, int baseY, int height, uint32_t seed);
// Soft slanted beams of light, dithered over what is already there.
void lightRays(Image& image, int top, int bottom, double strength);
// Small drifting specks and bubbles in the water.
void plankton(Image& image, int top, int bottom, int count, uint32_t seed);
