/*
 * Paints cave scenery straight into an image the caller already holds. The larger pieces are built
 * from smaller ones: a ragged rock edge is a row of one-pixel-wide rock fills, and a cluster is
 * five single crystals. Shapes vary only through coordinates and seeds, so a repeated call draws
 * the same shape. Light rays and most plankton specks mix their colour with the pixels already
 * there, so the background has to be painted first, and later pieces cover earlier ones.
 */
#include "tools/assetgen/Scenery.h"

#include "tools/assetgen/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Noise is sampled at image coordinates, not relative to x and y, so neighbouring fills with one
// seed and shade join without a seam. rockEdge depends on this when it fills column by column.
void rockFill(Image& image, int x, int y, int width, int height, uint32_t seed, double shade) {
    for (int row = y; row < y + height; ++row)
        for (int col = x; col < x + width; ++col) {
            const double lumps = smoothNoise(col, row, 11, seed) - 0.5;
            const double grain = smoothNoise(col, row, 3, seed + 1) - 0.5;
            // Light falls on lumps from the upper left: compare with the neighbour below right.
            const double slope = smoothNoise(col, row, 11, seed) - smoothNoise(col + 2, row + 2, 11, seed);
            plot(image, col, row, rampAt(palette::ROCK, shade + 0.3 * lumps + 0.15 * grain + 1.3 * slope, col, row));
        }
}

void rockEdge(Image& image, int baseY, int amplitude, uint32_t seed, double shade, bool fromBottom) {
    for (int x = 0; x < image.width; ++x) {
        // Coarse noise makes the outline and fine noise roughens it. With noise in 0..1 the factor
        // reaches 1.2, so the edge can pass the amplitude by a fifth: base 14 and amplitude 9 give
        // 4 to 24.
        const int edge = baseY + static_cast<int>(amplitude * (2 * smoothNoise(x, 0, 24, seed) - 1 +
                                                               0.4 * (smoothNoise(x, 0, 6, seed + 5) - 0.5)));
        const int from = fromBottom ? edge : 0, to = fromBottom ? image.height : edge;
        // An edge above the picture would give a negative start or height; the clamps turn that
        // into a start at row 0 or an empty column.
        rockFill(image, x, std::max(0, from), 1, std::max(0, to - std::max(0, from)), seed, shade);
        plot(image, x, fromBottom ? edge : edge - 1, fromBottom ? palette::ROCK[4] : palette::ROCK[0]);
    }
}

void crystal(Image& image, int centreX, int tipY, int baseY, int halfWidth, const Ramp& ramp, double lean) {
    const int direction = baseY > tipY ? 1 : -1;
    const int length = std::abs(baseY - tipY);
    // The point widens over this many rows. A half width of 4 gives 6 rows with halves 0, 0, 1, 2,
    // 2, 3, and the full 4 from there on.
    const int point = std::max(2, halfWidth * 3 / 2);
    for (int step = 0; step <= length; ++step) {
        const int y = tipY + direction * step;
        const int half = step < point ? halfWidth * step / point : halfWidth;
        // The root stays at centreX and the tip moves furthest: lean -0.45 over a length of 20
        // puts the tip 9 pixels to the left.
        const int middle = centreX + static_cast<int>(std::lround(lean * (length - step)));
        for (int dx = -half; dx <= half; ++dx) {
            // Left face lit, right face in shade, a bright ridge down the middle.
            double shade = dx < 0 ? 0.72 : 0.38;
            if (dx == 0) shade = 0.95;
            // Tested after the ridge, so the dark outline wins where the crystal is one pixel
            // wide.
            if (dx == -half || dx == half) shade = 0.12;
            if (step < point && dx < 0) shade += 0.15;
            plot(image, middle + dx, y, rampAt(ramp, shade - 0.3 * step / std::max(1, length), middle + dx, y));
        }
    }
    // The tip row is a single pixel that the outline rule has just darkened, so the highlight must
    // come after the loop.
    plot(image, centreX + static_cast<int>(std::lround(lean * length)), tipY, ramp.back());
}

void crystalCluster(Image& image, int x, int baseY, int height, const Ramp& ramp, bool hanging) {
    // Height 35 gives width 5 and shards 19, 24, 35, 11 and 9 pixels long, in drawing order. The
    // tall one covers the roots of the two beside it, and the two small ones stand in front.
    const int width = std::max(2, height / 7);
    auto shard = [&](int dx, double scale, int half, double lean) {
        const int length = static_cast<int>(height * scale);
        crystal(image, x + dx, hanging ? baseY + length : baseY - length, baseY, half, ramp, lean);
    };
    shard(-width, 0.55, std::max(1, width - 1), -0.45);
    shard(width, 0.7, std::max(1, width - 1), 0.35);
    shard(0, 1.0, width, 0.05);
    shard(-width / 2 - 1, 0.32, std::max(1, width / 2), -0.8);
    shard(width + 1, 0.28, std::max(1, width / 2), 0.9);
}

void seaweed(Image& image, int x, int baseY, int height, uint32_t seed) {
    const double phase = noise(static_cast<int>(seed), 0, 3) * 6.28;
    for (int step = 0; step < height; ++step) {
        const int y = baseY - step;
        // The sway grows from nothing at the root to 4 pixels near the tip, so the frond stays
        // anchored at x.
        const int middle = x + static_cast<int>(std::lround(4.0 * std::sin(phase + step * 0.15) * step / height));
        // Integer division thins the stem in steps: at height 20 it is 4, 3, 2 and 1 pixels wide
        // for five rows each.
        const int width = std::max(1, 4 - 4 * step / height);
        for (int dx = 0; dx < width; ++dx) {
            const double shade = 0.3 + 0.25 * step / height + (dx == 0 ? 0.3 : 0.0) - (dx == width - 1 ? 0.15 : 0.0);
            plot(image, middle + dx, y, rampAt(palette::WEED, shade, middle + dx, y));
        }
        if (step % 6 == 3 && step < height - 3) {  // a leaf, left and right in turn
            const int side = (step / 6) % 2 ? 1 : -1;
            for (int k = 1; k <= 4; ++k) {
                // Leaves start just outside the stem, which is why the right side adds the width.
                // They rise one row for two pixels outwards.
                const int px = middle + (side > 0 ? width - 1 + k : -k);
                plot(image, px, y - k / 2, rampAt(palette::WEED, 0.6, px, y));
                plot(image, px, y - k / 2 + 1, rampAt(palette::WEED, 0.3, px, y));
            }
        }
    }
}

void lightRays(Image& image, int top, int bottom, double strength) {
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Points with equal u lie on one slanted line, moving 0.45 pixels left per row down.
            const double u = x + (y - top) * 0.45;
            // Light appears where both sines have the same sign; the cube narrows it to thin
            // beams. The unequal frequencies keep the spacing irregular.
            const double beam = std::pow(std::max(0.0, std::sin(u * 0.021) * std::sin(u * 0.047 + 1.0)), 3.0);
            const double fade = 1.0 - static_cast<double>(y - top) / (bottom - top);
            if (ditherUp(x, y, beam * fade * strength)) image.at(x, y) = mix(image.at(x, y), palette::SEA[6], 70);
        }
}

void plankton(Image& image, int top, int bottom, int count, uint32_t seed) {
    for (int i = 0; i < count; ++i) {
        // A speck's place depends only on its index and the seed, so raising count adds specks
        // without moving the earlier ones.
        const int x = static_cast<int>(noise(i, 0, seed) * image.width);
        const int y = top + static_cast<int>(noise(i, 1, seed) * (bottom - top));
        const ColorRef speck =
            i % 5 == 0 ? palette::CYAN[3] : mix(image.at(x, std::min(y, image.height - 1)), palette::CYAN[4], 90);
        plot(image, x, y, speck);
    }
}
