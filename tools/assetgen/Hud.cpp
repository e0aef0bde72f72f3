/*
 * Paints the head-up display: two bars, the pieces laid over them and the separate game-over
 * lettering. The bars are built from back to front, with the metal plate first, then grooves,
 * slots, labels and rivets, because later steps overwrite earlier pixels. The overlaid pieces
 * share data with the bars: the light line reads the same GROOVE colours, and the lit LED comes
 * from the same routine as its sockets. A change to a slot, a groove or a piece's size therefore
 * has to be carried through to its partner.
 */
#include "tools/assetgen/Hud.h"

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Font.h"
#include "tools/assetgen/Lettering.h"
#include "tools/assetgen/Palette.h"

#include <cmath>

namespace {

constexpr int LED_SIZE = 11;
constexpr int LIGHT_LINE_ROWS = 4;

// The grooves the light lines run in: their rows, top to bottom, so the ends
// of the line melt into the groove it is drawn over.
const ColorRef GROOVE[LIGHT_LINE_ROWS] = {palette::ROCK[0], palette::ROCK[1], palette::ROCK[1], palette::ROCK[2]};

const TextStyle LABEL = {palette::GOLD[5], palette::GOLD[3], palette::TEXT_SHADOW};
const ColorRef SLOT = palette::SEA[1];

void groove(Image& bar, int y) {
    for (int row = 0; row < LIGHT_LINE_ROWS; ++row) fillRect(bar, 0, y + row, bar.width, 1, GROOVE[row]);
}

// Brushed dark metal with a little grain.
void metalPlate(Image& bar, int y, int height) {
    for (int row = y; row < y + height; ++row)
        for (int x = 0; x < bar.width; ++x) {
            // Before the noise, shade falls from 0.62 on the top row to just above 0.32 on the
            // last. Sampling the noise at x / 3 holds each value for three pixels, which stretches
            // the grain sideways.
            const double shade = 0.62 - 0.3 * (row - y) / height + 0.08 * noise(x / 3, row, 21);
            bar.at(x, row) = rampAt(palette::ROCK, shade, x, row);
        }
    fillRect(bar, 0, y, bar.width, 1, palette::ROCK[5]);
}

void slot(Image& bar, int x, int y, int width, int height) {
    inset(bar, x, y, width, height, SLOT, palette::ROCK[4], palette::ROCK[0]);
}

void rivet(Image& bar, int x, int y) {
    stamp(bar, x, y, {"lm", "md"}, {{'l', palette::ROCK[6]}, {'m', palette::ROCK[4]}, {'d', palette::ROCK[1]}});
}

// Unlit sockets and the lit LED share this drawing, so the LED fits its socket.
void led(Image& image, int x, int y, bool lit) {
    // The whole square is painted first, so a lit LED is an opaque tile that hides the unlit
    // socket under it.
    fillRect(image, x, y, LED_SIZE, LED_SIZE, SLOT);
    if (lit) {
        shadedEllipse(image, x + 5.5, y + 5.5, 5.0, 5.0, palette::WEED);
        shadedEllipse(image, x + 5.0, y + 5.0, 2.6, 2.6, {palette::WEED[4], palette::WEED[5], palette::WEED[6]});
        plot(image, x + 3, y + 3, palette::TEXT_WHITE);
    } else {
        shadedEllipse(image, x + 5.5, y + 5.5, 4.5, 4.5, {palette::SEA[0], palette::WEED[0], palette::WEED[1]});
    }
}

}  // namespace

// Top bar: score at 60, best at 190, time at 360, the energy bar at 536.
Image drawHud() {
    Image hud(640, 20);
    metalPlate(hud, 0, 20);
    groove(hud, 0);
    // Covers rows 14 to 17, which leaves rows 18 and 19 for the two closing lines.
    groove(hud, 14);
    fillRect(hud, 0, 18, 640, 1, palette::ROCK[3]);
    fillRect(hud, 0, 19, 640, 1, palette::ROCK[0]);
    slot(hud, 57, 3, 55, 12);
    slot(hud, 187, 3, 55, 12);
    slot(hud, 357, 3, 36, 12);
    // Leaves a rim round the 100 x 12 energy bar at (536, 2): two pixels left and right, one above
    // and below.
    slot(hud, 534, 1, 104, 14);
    drawFontText(hud, 18, 3, "score", LABEL);
    drawFontText(hud, 154, 3, "best", LABEL);
    drawFontText(hud, 324, 3, "time", LABEL);
    drawFontText(hud, 490, 3, "energy", LABEL);
    for (int x : {4, 262, 296, 420, 452}) rivet(hud, x, 8);
    stamp(hud, 268, 5, {"..*..", ".*#*.", "*###*", ".###.", "..#.."},
          {{'*', palette::QUARTZ[5]}, {'#', palette::QUARTZ[3]}});
    return hud;
}

// Red when low, green when full; segmented like a 1990s power meter.
Image drawEnergy() {
    Image bar(100, 12);
    const Ramp hues = {palette::CORAL[3], palette::GOLD[3], palette::GOLD[4], palette::WEED[4], palette::WEED[3]};
    for (int y = 0; y < 12; ++y) {
        // Shades the bar like a lying cylinder: about 0.13 at rows 0 and 11, about 0.99 at rows 5
        // and 6.
        const double roundness = std::sin(PI * (y + 0.5) / 12.0);
        for (int x = 0; x < 100; ++x) {
            ColorRef colour = rampAt(hues, x / 99.0, x, y);
            // Just rows 4 and 5 pass both tests and become the highlight. The others darken, by
            // 173 at the outer rows and by 1 at row 6.
            colour = roundness > 0.8 && y < 6 ? lighten(colour, 110)
                                              : darken(colour, static_cast<int>(200 * (1 - roundness)));
            // Columns 4, 9 and so on up to 99 go dark, which cuts the bar into twenty segments of
            // four bright pixels each.
            if (x % 5 == 4) colour = darken(colour, 120);
            bar.at(x, y) = colour;
        }
    }
    return bar;
}

// A glow that fades into the groove at both ends.
Image drawLightLine() {
    Image line(64, LIGHT_LINE_ROWS);
    for (int x = 0; x < 64; ++x) {
        // Close to 0 at columns 0 and 63 and close to 1 in the middle; the power of 1.5 makes the
        // ends fade sooner than a plain sine.
        const double glow = std::pow(std::sin(PI * (x + 0.5) / 64.0), 1.5);
        for (int y = 0; y < LIGHT_LINE_ROWS; ++y) {
            const double strength = (y == 1 || y == 2) ? glow : glow * 0.55;
            // The brighter cyan is kept for the core: the two inner rows at columns 23 to 40.
            const ColorRef lit = glow > 0.85 && (y == 1 || y == 2) ? palette::CYAN[6] : palette::CYAN[4];
            // At column 0 the weight is 256 * 0.0038, cut to 0, so no glow is mixed into the
            // groove colour there.
            line.at(x, y) =
                ditherUp(x, y, strength) ? lit : mix(GROOVE[y], palette::CYAN[2], static_cast<int>(256 * strength));
        }
    }
    return line;
}

// Bottom bar: lives from 280, speed LEDs from (496, 6) and fire-rate LEDs from (496, 26).
Image drawHudDown() {
    Image bar(640, 48);
    metalPlate(bar, 0, 48);
    groove(bar, 0);
    fillRect(bar, 0, 47, 640, 1, palette::ROCK[0]);
    slot(bar, 276, 6, 156, 36);
    slot(bar, 492, 4, 84, 15);
    slot(bar, 492, 24, 84, 15);
    // A step of 13 is one 11-pixel LED plus a gap of two. The sixth ends at 572, four pixels short
    // of the slot's right edge, the same margin as on the left.
    for (int i = 0; i < 6; ++i) {
        led(bar, 496 + 13 * i, 6, false);
        led(bar, 496 + 13 * i, 26, false);
    }
    drawFontText(bar, 236, 17, "lives", LABEL);
    drawFontText(bar, 452, 6, "speed", LABEL);
    drawFontText(bar, 459, 26, "fire", LABEL);
    drawFontText(bar, 24, 17, "quarzo", {palette::QUARTZ[5], palette::QUARTZ[3], palette::TEXT_SHADOW});
    for (int x : {6, 92, 200, 596, 626}) {
        rivet(bar, x, 10);
        rivet(bar, x, 34);
    }
    return bar;
}

Image drawLedLight() {
    Image image(LED_SIZE, LED_SIZE);
    led(image, 0, 0, true);
    return image;
}

Image drawGameOver() {
    Image picture = keyedImage(270, 80);
    const Mask letters = letteringMask("game over", 3, 5, 1, 3);
    const Ramp fire = {palette::CORAL[0], palette::CORAL[1], palette::CORAL[2], palette::CORAL[3],
                       palette::GOLD[3],  palette::GOLD[4],  palette::GOLD[5]};
    const EmbossStyle style = {fire, palette::GOLD[6], palette::CORAL[0], palette::INK_OUTLINE, palette::SEA[0], 2, 3};
    // The text is 86 cells wide, 258 pixels at three per cell, so the letters start at x = 5.
    embossMask(picture, (270 - letters.width) / 2 - 1, 4, letters, style);
    return picture;
}
