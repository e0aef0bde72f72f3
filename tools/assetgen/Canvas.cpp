/*
 * Turns shapes, gradients and ASCII art into pixels of an Image, with the colour key standing for
 * transparency. Gradients pass through rampAt, which picks one of two neighbouring shades with a
 * fixed threshold pattern, so a smooth slope needs only the few colours of a ramp. Fills, stamps,
 * blits and embossing write through plot and may hang over the image edge, while outlineInk,
 * mirrored and cut address pixels directly. Big lettering takes two steps: maskRows first builds a
 * stencil, then embossMask shades it into the picture. Nothing is kept between calls.
 */
#include "tools/assetgen/Canvas.h"

#include <algorithm>
#include <cmath>

namespace {

// Each threshold from 0 to 15 occurs once, so a 4 x 4 tile switches its pixels to the upper shade
// one at a time as the fraction grows.
const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The casts to unsigned make negative coordinates and overflowing products wrap in a defined way,
// so the result is the same on each run.
uint32_t hash(int x, int y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

}  // namespace

Image keyedImage(int width, int height) { return Image(width, height, COLOR_KEY); }

bool isKey(ColorRef colour) { return colour == COLOR_KEY; }

ColorRef mix(ColorRef a, ColorRef b, int weight) {
    weight = std::clamp(weight, 0, 256);
    // The difference is signed and the division truncates towards zero: from 200 to 100 at weight
    // 128 gives 200 - 50 = 150. Weight 256 lands exactly on the target.
    auto channel = [weight](int from, int to) { return from + ((to - from) * weight) / 256; };
    return rgb(channel(redOf(a), redOf(b)), channel(greenOf(a), greenOf(b)), channel(blueOf(a), blueOf(b)));
}

ColorRef lighten(ColorRef colour, int weight) { return mix(colour, rgb(255, 255, 255), weight); }
ColorRef darken(ColorRef colour, int weight) { return mix(colour, rgb(0, 0, 0), weight); }

// The half step keeps both ends pure: fraction 0 lights no pixel and 1 lights all 16, since 16 >
// 15.5. At 0.5, thresholds 0 to 7 pass, which is half the tile. Masking with 3 also maps negative
// coordinates into the table.
bool ditherUp(int x, int y, double fraction) { return fraction * 16.0 > BAYER[y & 3][x & 3] + 0.5; }

ColorRef rampAt(const Ramp& ramp, double t, int x, int y) {
    // The ramp needs at least one shade, because size() - 1 would wrap on an empty one. With six
    // shades, t = 0.5 gives position 2.5, so half the pixels take shade 3 and the rest shade 2.
    const double position = std::clamp(t, 0.0, 1.0) * static_cast<double>(ramp.size() - 1);
    const size_t low = std::min(static_cast<size_t>(position), ramp.size() - 1);
    // At t = 1 low is already the last shade, so high must stop there too.
    const size_t high = std::min(low + 1, ramp.size() - 1);
    return ditherUp(x, y, position - static_cast<double>(low)) ? ramp[high] : ramp[low];
}

double noise(int x, int y, uint32_t seed) { return (hash(x, y, seed) & 0xFFFF) / 65535.0; }

double smoothNoise(double x, double y, int cell, uint32_t seed) {
    const double fx = x / cell, fy = y / cell;
    // Rounding down instead of towards zero keeps cells equally wide across the origin: -0.25
    // belongs to cell -1 with tx 0.75.
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    // The easing curve is flat at both ends, so neighbouring cells join without a visible crease;
    // 0.25 becomes about 0.156.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double top = noise(ix, iy, seed) + (noise(ix + 1, iy, seed) - noise(ix, iy, seed)) * tx;
    const double bottom = noise(ix, iy + 1, seed) + (noise(ix + 1, iy + 1, seed) - noise(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

void plot(Image& image, int x, int y, ColorRef colour) {
    if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.at(x, y) = colour;
}

void fillRect(Image& image, int x, int y, int width, int height, ColorRef colour) {
    for (int row = y; row < y + height; ++row)
        for (int col = x; col < x + width; ++col) plot(image, col, row, colour);
}

void verticalRamp(Image& image, int x, int y, int width, int height, const Ramp& ramp, double topShade,
                  double bottomShade) {
    for (int row = 0; row < height; ++row) {
        // A single row would divide by zero without the max, and simply takes topShade. The shades
        // may run either way, as t is interpolated from top to bottom whichever is larger.
        const double t = topShade + (bottomShade - topShade) * row / std::max(1, height - 1);
        // Dithering uses image coordinates, not coordinates inside the box, so the pattern
        // continues unbroken across adjoining fills.
        for (int col = 0; col < width; ++col) plot(image, x + col, y + row, rampAt(ramp, t, x + col, y + row));
    }
}

void horizontalRamp(Image& image, int x, int y, int width, int height, const Ramp& ramp, double leftShade,
                    double rightShade) {
    for (int col = 0; col < width; ++col) {
        const double t = leftShade + (rightShade - leftShade) * col / std::max(1, width - 1);
        for (int row = 0; row < height; ++row) plot(image, x + col, y + row, rampAt(ramp, t, x + col, y + row));
    }
}

void bevel(Image& image, int x, int y, int width, int height, ColorRef light, ColorRef dark) {
    fillRect(image, x, y + height - 1, width, 1, dark);
    fillRect(image, x + width - 1, y, 1, height, dark);
    // The light strips stop one pixel short, which leaves the top right and bottom left corners
    // dark.
    fillRect(image, x, y, width - 1, 1, light);
    fillRect(image, x, y, 1, height - 1, light);
}

void inset(Image& image, int x, int y, int width, int height, ColorRef fill, ColorRef light, ColorRef dark) {
    fillRect(image, x, y, width, height, fill);
    // Swapping light and dark turns the raised edge into a sunken one. It has to follow the fill,
    // which covers the rim pixels as well.
    bevel(image, x, y, width, height, dark, light);
}

void shadedEllipse(Image& image, double cx, double cy, double rx, double ry, const Ramp& ramp) {
    // The casts drop fractions, so the box is widened by a pixel on each side and the distance
    // test below decides what is inside.
    for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y) {
        for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
            // Pixel centres are scaled to a unit circle, so both radii must be nonzero.
            const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
            const double d = nx * nx + ny * ny;
            if (d > 1.0) continue;
            // This is the height of a unit ball above the pixel. At the centre it is 1 and the
            // light comes to 0.5 + 0.125 = 0.625; skipping d > 1 first keeps the root real.
            const double nz = std::sqrt(1.0 - d);
            // Light from above, a little from the left and in front: dark underside, bright crown.
            const double lit = std::clamp(0.5 + 0.45 * (-0.4 * nx - 0.8 * ny) + 0.25 * (nz - 0.5), 0.0, 1.0);
            plot(image, x, y, rampAt(ramp, lit, x, y));
        }
    }
}

void outlineInk(Image& image, ColorRef outline) {
    // Ink is tested on an untouched copy. Testing the image being written would count fresh
    // outline as ink and let it spread across the picture.
    const Image source = image;
    auto ink = [&source](int x, int y) {
        return x >= 0 && y >= 0 && x < source.width && y < source.height && !isKey(source.at(x, y));
    };
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!ink(x, y) && (ink(x - 1, y) || ink(x + 1, y) || ink(x, y - 1) || ink(x, y + 1)))
                image.at(x, y) = outline;
}

// Symbols missing from the key leave the image as it was, which is how '.' works as a gap. Rows
// may differ in length, and if a symbol is listed twice the later colour wins.
void stamp(Image& image, int x, int y, const Rows& rows, const std::vector<InkKey>& key) {
    for (size_t row = 0; row < rows.size(); ++row)
        for (size_t col = 0; col < rows[row].size(); ++col)
            for (const InkKey& ink : key)
                if (ink.symbol == rows[row][col])
                    plot(image, x + static_cast<int>(col), y + static_cast<int>(row), ink.colour);
}

Image mirrored(const Image& image) {
    Image out(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) out.at(image.width - 1 - x, y) = image.at(x, y);
    return out;
}

// There is no clipping here, so the rectangle must lie wholly inside the source.
Image cut(const Image& image, int x, int y, int width, int height) {
    Image out(width, height);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) out.at(col, row) = image.at(x + col, y + row);
    return out;
}

void blit(Image& dst, const Image& src, int x, int y, bool keyed) {
    for (int row = 0; row < src.height; ++row)
        for (int col = 0; col < src.width; ++col) {
            const ColorRef colour = src.at(col, row);
            // Without keyed, transparent pixels are copied too and can punch holes in dst.
            if (!keyed || !isKey(colour)) plot(dst, x + col, y + row, colour);
        }
}

void maskRows(Mask& mask, int x, int y, const Rows& rows, int cellWidth, int cellHeight, int chamfer) {
    // Cells beyond the grid, or past the end of a shorter row, count as off, so shapes at the
    // border have open sides there.
    auto cell = [&rows](int col, int row) {
        return row >= 0 && row < static_cast<int>(rows.size()) && col >= 0 &&
               col < static_cast<int>(rows[static_cast<size_t>(row)].size()) &&
               rows[static_cast<size_t>(row)][static_cast<size_t>(col)] == '#';
    };
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        for (int col = 0; col < static_cast<int>(rows[static_cast<size_t>(row)].size()); ++col) {
            if (!cell(col, row)) continue;
            const bool up = cell(col, row - 1), down = cell(col, row + 1);
            const bool left = cell(col - 1, row), right = cell(col + 1, row);
            for (int py = 0; py < cellHeight; ++py) {
                for (int px = 0; px < cellWidth; ++px) {
                    // With chamfer 2, a corner loses the three pixels whose two distances add up
                    // to less than 2. A corner with a neighbour on either side stays square, so
                    // joined cells meet without a notch.
                    const int fromRight = cellWidth - 1 - px, fromBottom = cellHeight - 1 - py;
                    // Cut the outer corners: a corner is outer when both its sides are open.
                    if ((!up && !left && px + py < chamfer) || (!up && !right && fromRight + py < chamfer) ||
                        (!down && !left && px + fromBottom < chamfer) ||
                        (!down && !right && fromRight + fromBottom < chamfer))
                        continue;
                    mask.set(x + col * cellWidth + px, y + row * cellHeight + py);
                }
            }
        }
    }
}

void embossMask(Image& image, int x, int y, const Mask& mask, const EmbossStyle& style) {
    // Tells whether the shape ends within reach pixels in one direction; a reach of 0 finds
    // nothing, so rimWidth 0 draws no rims.
    auto near = [&mask](int px, int py, int dx, int dy, int reach) {
        for (int k = 1; k <= reach; ++k)
            if (!mask.at(px + dx * k, py + dy * k)) return true;
        return false;
    };
    int top = mask.height, bottom = 0;
    for (int py = 0; py < mask.height; ++py)
        for (int px = 0; px < mask.width; ++px)
            if (mask.at(px, py)) {
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
    // Starts one pixel outside the mask so the outline fits round shapes that touch its edge. A
    // longer shadow is cut off there, so the mask needs an empty margin at the right and bottom to
    // show it whole.
    for (int py = -1; py <= mask.height; ++py) {
        for (int px = -1; px <= mask.width; ++px) {
            if (mask.at(px, py)) continue;
            const bool touches = mask.at(px - 1, py) || mask.at(px + 1, py) || mask.at(px, py - 1) ||
                                 mask.at(px, py + 1) || mask.at(px - 1, py - 1) || mask.at(px + 1, py + 1) ||
                                 mask.at(px + 1, py - 1) || mask.at(px - 1, py + 1);
            const int s = style.shadowOffset;
            // The outline takes precedence over the shadow where both would fall.
            if (touches)
                plot(image, x + px, y + py, style.outline);
            else if (s > 0 && (mask.at(px - s, py - s) || mask.at(px - s + 1, py - s) || mask.at(px - s, py - s + 1)))
                plot(image, x + px, y + py, style.shadow);
        }
    }
    // The gradient spans the rows actually inked, not the mask height, so empty margins do not
    // dull it. A shape one row high would otherwise divide by zero.
    const int span = std::max(1, bottom - top);
    for (int py = 0; py < mask.height; ++py) {
        for (int px = 0; px < mask.width; ++px) {
            if (!mask.at(px, py)) continue;
            const int ix = x + px, iy = y + py;
            ColorRef colour = rampAt(style.body, 1.0 - static_cast<double>(py - top) / span, ix, iy);
            // A diagonal glint runs through every letter like light on a facet.
            const int diagonal = (px + py * 2) % 48;
            // The glint is three pixels wide with a brighter middle, and moves two pixels left
            // with each row down.
            if (diagonal < 3) colour = lighten(colour, diagonal == 1 ? 150 : 80);
            if (near(px, py, 1, 0, style.rimWidth) || near(px, py, 0, 1, style.rimWidth) ||
                near(px, py, 1, 1, style.rimWidth))
                colour = style.rimDark;
            // Tested after the dark rim, so light wins where both apply: across a vertical stroke
            // three pixels wide with rimWidth 2, the columns become light, light, dark. Rims also
            // cover glints.
            if (near(px, py, -1, 0, style.rimWidth) || near(px, py, 0, -1, style.rimWidth) ||
                near(px, py, -1, -1, style.rimWidth))
                colour = style.rimLight;
            plot(image, ix, iy, colour);
        }
    }
}
