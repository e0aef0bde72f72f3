/*
 * Keeps surfaces as pixel arrays in memory and imitates two drawing systems, chosen by the build
 * given at construction: ddraw with 565 pixels and flipped buffers, gdi with RGB values, masks and
 * a tint. A handle is looked up in slots for its record, whose pixels go through blit, scale or
 * one of the keyed blitters into another surface or the back buffer; presenting then brings the
 * back buffer to front, which screenImage reads. Presenting does nothing until openDisplay has
 * succeeded. With screenDrawn off, the drawing calls still check handles and record positions but
 * leave the pixels alone.
 */
#include "graphics/soft/SoftSurfaceTable.h"

#include "graphics/CollisionRegion.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr int MAX_DISPLAY_SIDE = 4096;
constexpr int MAX_SURFACE_SIDE = 8192;
constexpr ColorRef GDI_BACK_BUFFER_COLOR = rgb(4, 0, 0);

// Drops the low bits of each channel: rgb(255, 128, 8) becomes 31, 32 and 1, packed as 64513.
// Colours that differ only in those bits become the same pixel, so a near match of the colour key
// turns transparent too.
uint32_t to565(ColorRef c) {
    return static_cast<uint32_t>(((redOf(c) >> 3) << 11) | ((greenOf(c) >> 2) << 5) | (blueOf(c) >> 3));
}

// Repeats the top bits in the freed low ones, so full intensity survives: 31 gives 248 | 7 = 255.
// Other values may shift; a red of 128 is stored as 16 and comes back as 132.
ColorRef from565(uint32_t p) {
    const int r = static_cast<int>((p >> 11) & 0x1F), g = static_cast<int>((p >> 5) & 0x3F),
              b = static_cast<int>(p & 0x1F);
    return rgb((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}

// Pixels a row loop takes at once: steps of a fixed size, which the compiler
// turns into vector operations even where it vectorises no loop (-O2).
constexpr int PIXELS_A_STEP = 8;

// to[i] = mix(from[i], to[i], i) along a row; from and to do not overlap.
template <class Mix>
void mixRow(const uint32_t* from, uint32_t* to, int count, Mix mix) {
    // A row of 20 pixels takes two steps for 0 to 15, and the last loop does 16 to 19. The mix is
    // given the index within the row, not within the step, because the gdi blitter looks up its
    // mask by it.
    int i = 0;
    for (; i + PIXELS_A_STEP <= count; i += PIXELS_A_STEP) {
        uint32_t in[PIXELS_A_STEP], out[PIXELS_A_STEP];
        std::memcpy(in, from + i, sizeof in);
        std::memcpy(out, to + i, sizeof out);
        for (int k = 0; k < PIXELS_A_STEP; ++k) out[k] = mix(in[k], out[k], i + k);
        std::memcpy(to + i, out, sizeof out);
    }
    for (; i < count; ++i) to[i] = mix(from[i], to[i], i);
}

}  // namespace

// The key is held in the build's own pixel form, so drawing, masks and collisions compare stored
// pixels directly. A change to native must keep the key and the pixels converted alike.
SoftSurfaceTable::SoftSurfaceTable(Build b) : build(b), colorKey(0) { colorKey = native(COLOR_KEY); }

SoftSurfaceTable::~SoftSurfaceTable() { releaseAll(); }

uint32_t SoftSurfaceTable::native(ColorRef color) const { return isDdraw() ? to565(color) : color; }

ColorRef SoftSurfaceTable::toRgb(uint32_t pixel) const { return isDdraw() ? from565(pixel) : pixel; }

int SoftSurfaceTable::openDisplay(void*, int width, int height, int) {
    // A refused size leaves the buffers and isOpen as they were; an accepted one replaces both
    // buffers, even if a display was open already.
    if (width < 1 || height < 1 || width > MAX_DISPLAY_SIDE || height > MAX_DISPLAY_SIDE) return 0;
    const uint32_t start = isDdraw() ? 0 : native(GDI_BACK_BUFFER_COLOR);
    backBuffer = Picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, start)};
    front = Picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0)};
    isOpen = true;
    return 1;
}

// Frees the records and both buffers, but tint, gamma and the lost state carry over to the next
// openDisplay.
void SoftSurfaceTable::releaseAll() {
    slots.takeAll([](Record* record) { delete record; });
    backBuffer = Picture{};
    front = Picture{};
    isOpen = false;
}

SurfaceHandle SoftSurfaceTable::newSurface(Picture picture) {
    // The size is read first because the callback moves the picture into the record.
    const int width = picture.width, height = picture.height;
    if (width < 1 || height < 1 || width > MAX_SURFACE_SIDE || height > MAX_SURFACE_SIDE) return 0;
    return slots.allocate(width, height, [&](Record& record) {
        record.picture = std::move(picture);
        return true;
    });
}

SurfaceHandle SoftSurfaceTable::createSurface(int width, int height, int) {
    // Checked here as well as in newSurface, since the pixel array is built before that call: a
    // negative side would turn into a huge size_t.
    if (width < 1 || height < 1 || width > MAX_SURFACE_SIDE || height > MAX_SURFACE_SIDE) return 0;
    return newSurface(Picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0)});
}

SurfaceHandle SoftSurfaceTable::loadBitmap(const char* path, int) {
    Image image;
    if (!path || !readBitmap(path, image)) return 0;
    Picture picture{image.width, image.height, std::vector<uint32_t>(image.pixels.size())};
    std::transform(image.pixels.begin(), image.pixels.end(), picture.pixels.begin(),
                   [this](ColorRef c) { return native(c); });
    const SurfaceHandle handle = newSurface(std::move(picture));
    // The path is remembered so that restoreSurfaces can read the pixels again after a loss.
    if (handle) slots.find(handle)->origin = PictureOrigin{path};
    return handle;
}

SurfaceHandle SoftSurfaceTable::cutSurface(SurfaceHandle source, int left, int top, int width, int height,
                                           int inVideoMemory) {
    // The source record is still read after createSurface has added another, so allocating a slot
    // must not move existing records.
    const Record* from = slots.find(source);
    if (!from || width < 1 || height < 1) return 0;
    const Picture& sheet = from->picture;
    // From a sheet 100 wide, left 80 and width 50 give min(130, 100) - 80 = 20. With left at 120
    // the width becomes -20, and createSurface refuses it.
    if (!isDdraw()) {
        // gdi: a rectangle reaching past the source gives a smaller surface.
        width = std::min(left + width, sheet.width) - left;
        height = std::min(top + height, sheet.height) - top;
    }
    const SurfaceHandle handle = createSurface(width, height, inVideoMemory);
    if (!handle) return 0;
    // Tested after the gdi trimming, so a cut that only ran past the right or bottom edge counts
    // as inside. A negative left or top does not: gdi then copies the overlapping part and leaves
    // the rest 0, while ddraw returns a valid handle to a black surface.
    const bool inside = left >= 0 && top >= 0 && left + width <= sheet.width && top + height <= sheet.height;
    // ddraw: the blitter refuses a rectangle outside the source and copies nothing.
    Record* record = slots.find(handle);
    if (inside || !isDdraw()) blit(sheet, left, top, width, height, record->picture, 0, 0);
    // A cut partly outside gets no origin, so restoreSurfaces will pass over it.
    if (inside && from->origin.known()) record->origin = from->origin.offsetBy(left, top);
    return handle;
}

// Copies the pixels and the origin but not the mask: a gdi duplicate needs its own makeMask before
// drawKeyed shows it.
SurfaceHandle SoftSurfaceTable::duplicateSurface(SurfaceHandle source, int) {
    const Record* from = slots.find(source);
    const SurfaceHandle handle = from ? newSurface(from->picture) : 0;
    if (handle) slots.find(handle)->origin = from->origin;
    return handle;
}

void SoftSurfaceTable::releaseSurface(SurfaceHandle handle) { delete slots.take(handle); }

int SoftSurfaceTable::copySurface(SurfaceHandle destination, SurfaceHandle source) {
    Record* to = slots.find(destination);
    const Record* from = slots.find(source);
    if (!to || !from) return 0;
    Picture& dst = to->picture;
    const Picture& src = from->picture;
    // Both handles are checked first, so the result is the same whether or not pixels are drawn.
    if (!screenDrawn) return 1;
    if (isDdraw())
        scale(src, dst);
    else
        blit(src, 0, 0, std::min(src.width, dst.width), std::min(src.height, dst.height), dst, 0, 0);
    return 1;
}

// ddraw: the blitter scales the source to the destination's size.
void SoftSurfaceTable::scale(const Picture& src, Picture& dst) {
    // Source columns are worked out once for all rows: 4 pixels stretched to 8 read columns 0, 0,
    // 1, 1, 2, 2, 3, 3. Equal widths skip the table and copy whole rows, with memmove because a
    // surface may be copied onto itself.
    std::vector<int> columns(static_cast<size_t>(dst.width));
    for (int x = 0; x < dst.width; ++x) columns[x] = x * src.width / dst.width;
    for (int y = 0; y < dst.height; ++y) {
        const uint32_t* from = src.row(y * src.height / dst.height);
        uint32_t* to = dst.row(y);
        if (src.width == dst.width)
            std::memmove(to, from, static_cast<size_t>(dst.width) * sizeof *to);
        else
            for (int x = 0; x < dst.width; ++x) to[x] = from[columns[x]];
    }
}

void SoftSurfaceTable::drawInto(SurfaceHandle destination, SurfaceHandle source, int x, int y) {
    Record* to = slots.find(destination);
    const Record* from = slots.find(source);
    if (!to || !from) return;
    const Picture& src = from->picture;
    Picture& dst = to->picture;
    // ddraw does not clip: a rectangle leaving the destination is refused.
    if (isDdraw() && (x < 0 || y < 0 || x + src.width > dst.width || y + src.height > dst.height)) return;
    if (screenDrawn) blit(src, 0, 0, src.width, src.height, dst, x, y);
}

void SoftSurfaceTable::fillSurface(SurfaceHandle handle, int red, int green, int blue) {
    Record* record = slots.find(handle);
    if (!record || !screenDrawn) return;
    std::fill(record->picture.pixels.begin(), record->picture.pixels.end(), native(rgb(red, green, blue)));
}

// Marks key-coloured pixels with 1, meaning transparent. The mask is a snapshot: later drawing
// into the surface does not change it, and a second call returns 0 and keeps the first mask.
int SoftSurfaceTable::makeMask(SurfaceHandle handle) {
    Record* record = slots.find(handle);
    if (isDdraw() || !record || !record->mask.empty()) return 0;
    record->mask.resize(record->picture.pixels.size());
    std::transform(record->picture.pixels.begin(), record->picture.pixels.end(), record->mask.begin(),
                   [this](uint32_t p) { return static_cast<uint8_t>(p == colorKey); });
    return 1;
}

void SoftSurfaceTable::drawOpaque(SurfaceHandle handle, int x, int y) {
    Record* record = slots.find(handle);
    if (isDdraw() || !record) return;
    record->x = x;
    record->y = y;
    // The position is recorded before this test, so it stays up to date with drawing off.
    if (screenDrawn) blit(record->picture, 0, 0, record->picture.width, record->picture.height, backBuffer, x, y);
}

void SoftSurfaceTable::drawKeyed(SurfaceHandle handle, int x, int y) {
    Record* record = slots.find(handle);
    if (!record) return;
    if (isDdraw()) {
        blitKeyedDdraw(*record, x, y, record->picture.width, record->picture.height);
        return;
    }
    // Without a mask nothing is drawn and the old position stays.
    if (record->mask.empty()) return;
    blitKeyedGdi(*record, x, y);
    record->x = x;
    record->y = y;
}

// gdi: opaque pixels become (back AND tint) OR (image AND NOT tint); clipped on all sides.
void SoftSurfaceTable::blitKeyedGdi(const Record& record, int x, int y) {
    const Picture& src = record.picture;
    const Span span = backBuffer.inside(x, y, src.width, src.height);
    if (!screenDrawn || span.empty()) return;
    // Tint bits choose what is kept from the back buffer: a tint of 0 replaces the pixel outright,
    // while rgb(255, 0, 0) keeps the red behind and takes green and blue from the image. The
    // 24-bit limit keeps the unused top byte clear, so stored pixels still compare equal to plain
    // RGB values.
    const uint32_t kept = tint, drawn = ~tint & 0xFFFFFFu;
    for (int j = span.top; j < span.bottom; ++j) {
        // Starts at span.left like the two pixel pointers, so index i means the same column in all
        // three.
        const uint8_t* transparent = record.mask.data() + src.index(span.left, j);
        const uint32_t* from = src.row(j) + span.left;
        uint32_t* to = backBuffer.row(y + j) + x + span.left;
        mixRow(from, to, span.width(), [transparent, kept, drawn](uint32_t image, uint32_t back, int i) {
            return transparent[i] ? back : (back & kept) | (image & drawn);
        });
    }
}

// ddraw: clipped horizontally only; a rectangle leaving the screen vertically is refused.
// In 64 bits: a position far off the screen must not wrap around.
void SoftSurfaceTable::blitKeyedDdraw(Record& record, int x, int y, int width, int height) {
    // left and right are source columns. At x = -20 a 64-wide image draws columns 20 to 63 from
    // screen column 0; at x = 620 on a 640-wide screen it draws columns 0 to 19.
    int64_t left = 0, right = width;
    if (x < 0) {
        left = -int64_t{x};
        x = 0;
    } else if (int64_t{x} + width > backBuffer.width) {
        right = int64_t{backBuffer.width} - x;
    }
    // Records x after clipping, so -20 is stored as 0, and does so even when the rectangle is then
    // refused.
    record.x = x;
    record.y = y;
    const Picture& src = record.picture;
    // right > left rejects images wholly off either side. The last test catches what the one-sided
    // clipping leaves: 700 wide at x = -10 still needs 690 columns, too many for a 640-wide
    // screen, and is refused whole.
    const bool accepted = right > left && right <= src.width && height >= 1 && height <= src.height && y >= 0 &&
                          int64_t{y} + height <= backBuffer.height && x + (right - left) <= backBuffer.width;
    if (!accepted || !screenDrawn) return;
    // The key in a local: a store through the row could change the member.
    const uint32_t key = colorKey;
    for (int j = 0; j < height; ++j) {
        const uint32_t* from = src.row(j) + left;
        uint32_t* to = backBuffer.row(y + j) + x;
        mixRow(from, to, static_cast<int>(right - left),
               [key](uint32_t image, uint32_t back, int) { return image != key ? image : back; });
    }
}

void SoftSurfaceTable::drawStretched(SurfaceHandle handle, int x, int y, int width, int height) {
    const Record* record = slots.find(handle);
    if (isDdraw() || !record || width < 1 || height < 1 || !screenDrawn) return;
    const Picture& src = record->picture;
    // The span is relative to the full stretched rectangle, and sampling uses that same offset, so
    // clipping does not shift the image: 32 pixels stretched to 96 at x = -30 start from source
    // column 30 * 32 / 96 = 10. The surface's recorded position is left alone.
    const Span span = backBuffer.inside(x, y, width, height);
    for (int j = span.top; j < span.bottom; ++j) {
        const uint32_t* from = src.row(j * src.height / height);
        uint32_t* to = backBuffer.row(y + j) + x + span.left;
        for (int i = 0; i < span.width(); ++i) to[i] = from[(span.left + i) * src.width / width];
    }
}

void SoftSurfaceTable::drawKeyedPart(SurfaceHandle handle, int x, int y, int width, int height) {
    Record* record = slots.find(handle);
    if (!isDdraw() || !record) return;
    // The part is measured from the surface's top left corner; one larger than the surface is
    // refused by the blitter.
    blitKeyedDdraw(*record, x, y, width, height);
}

void SoftSurfaceTable::setPosition(SurfaceHandle handle, int x, int y) {
    Record* record = slots.find(handle);
    if (!record) return;
    record->x = x;
    record->y = y;
}

int SoftSurfaceTable::collide(SurfaceHandle first, SurfaceHandle second) {
    const Record* a = slots.find(first);
    const Record* b = slots.find(second);
    // Opacity is read from the pixels against the key, so gdi surfaces need no mask to collide.
    CollisionRegion region;
    if (!a || !b || !findCollisionRegion(*a, *b, region)) return 0;
    // Outside A counts as opaque; the region never leaves B, but nothing outside is read.
    return scanCollisionRegion(
        region, [&](int x, int y) { return !a->picture.contains(x, y) || a->picture.at(x, y) != colorKey; },
        [&](int x, int y) { return b->picture.contains(x, y) && b->picture.at(x, y) != colorKey; });
}

void SoftSurfaceTable::present() {
    if (!isOpen) return;
    // Counted even with drawing off. In ddraw the buffers are swapped then as well; in gdi the
    // back buffer is copied and keeps its contents for the next frame.
    ++presents;
    if (isDdraw())
        std::swap(backBuffer, front);  // flip: the back buffer now holds the older frame
    else if (screenDrawn)
        front = backBuffer;
}

void SoftSurfaceTable::presentAt(int x, int y) {
    if (isDdraw() || !isOpen) return;
    ++presents;
    // What the shifted picture does not cover keeps its earlier content: at x = 100, front columns
    // 0 to 99 stay as they were.
    if (screenDrawn) blit(backBuffer, 0, 0, backBuffer.width, backBuffer.height, front, x, y);
}

void SoftSurfaceTable::setGamma(int redPercent, int greenPercent, int bluePercent) {
    if (!isDdraw()) return;
    // Only stored here; screenColor applies it when the screen is read, so buffers and surfaces
    // keep their unscaled pixels.
    gamma[0] = redPercent;
    gamma[1] = greenPercent;
    gamma[2] = bluePercent;
}

// Returns the old tint so a caller can put it back. The tint stays in force for later gdi keyed
// draws, whichever surface they use.
ColorRef SoftSurfaceTable::setKeyedTint(int red, int green, int blue) {
    const ColorRef previous = tint;
    tint = rgb(red, green, blue);
    return previous;
}

// The result is relative to the rectangle, not to the picture. For a picture 640 wide, a 50-wide
// rectangle at x = -10 gives columns 10 to 50, and at x = 600 columns 0 to 40, the right end
// excluded.
SoftSurfaceTable::Span SoftSurfaceTable::Picture::inside(int x, int y, int w, int h) const {
    // In 64 bits: a position far off the picture must not wrap around.
    const int64_t left = std::max<int64_t>(0, -int64_t{x}), top = std::max<int64_t>(0, -int64_t{y});
    const int64_t right = std::min<int64_t>(w, int64_t{width} - x), bottom = std::min<int64_t>(h, int64_t{height} - y);
    if (left >= right || top >= bottom) return Span{};
    return Span{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
}

SoftSurfaceTable::Span SoftSurfaceTable::Span::operator&(const Span& other) const {
    const Span both{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                    std::min(bottom, other.bottom)};
    // Disjoint spans would give negative sizes; they are reduced to the one empty span.
    return both.empty() ? Span{} : both;
}

// The part inside both pictures, a row at a time; within one picture, in
// the order that reads each row before it is overwritten, as a blitter does.
void SoftSurfaceTable::blit(const Picture& source, int srcLeft, int srcTop, int width, int height, Picture& destination,
                            int x, int y) {
    // Both spans count from the corner of the copied rectangle, so they can be intersected:
    // srcLeft = -5 and x = -8 leave columns from 8 on.
    const Span span = source.inside(srcLeft, srcTop, width, height) & destination.inside(x, y, width, height);
    if (span.empty()) return;
    const auto copyRow = [&](int j) {
        std::memmove(destination.row(y + j) + x + span.left, source.row(srcTop + j) + srcLeft + span.left,
                     static_cast<size_t>(span.width()) * sizeof(uint32_t));
    };
    // Moving down by one row from the top would copy row 0 over row 1 and then that copy over row
    // 2, smearing the first row. Overlap within a row is left to memmove.
    if (&source == &destination && y > srcTop)
        for (int j = span.bottom - 1; j >= span.top; --j) copyRow(j);
    else
        for (int j = span.top; j < span.bottom; ++j) copyRow(j);
}

int SoftSurfaceTable::widthOf(SurfaceHandle handle) const {
    const Record* r = slots.find(handle);
    return r ? r->width : 0;
}

int SoftSurfaceTable::heightOf(SurfaceHandle handle) const {
    const Record* r = slots.find(handle);
    return r ? r->height : 0;
}

int SoftSurfaceTable::recordedX(SurfaceHandle handle) const {
    const Record* r = slots.find(handle);
    return r ? r->x : 0;
}

int SoftSurfaceTable::recordedY(SurfaceHandle handle) const {
    const Record* r = slots.find(handle);
    return r ? r->y : 0;
}

ColorRef SoftSurfaceTable::pixelOf(SurfaceHandle handle, int x, int y) const {
    const Record* r = slots.find(handle);
    // An unknown handle or a point outside gives 0, which cannot be told from black. In ddraw the
    // colour has been through 565 and may differ from the one drawn.
    return r && r->picture.contains(x, y) ? toRgb(r->picture.at(x, y)) : 0;
}

ColorRef SoftSurfaceTable::backBufferPixel(int x, int y) const {
    return backBuffer.contains(x, y) ? toRgb(backBuffer.at(x, y)) : 0;
}

// Writes even when screenDrawn is off, unlike fillSurface.
void SoftSurfaceTable::fillBackBuffer(int red, int green, int blue) {
    std::fill(backBuffer.pixels.begin(), backBuffer.pixels.end(), native(rgb(red, green, blue)));
}

Image SoftSurfaceTable::backBufferImage() const {
    Image image(backBuffer.width, backBuffer.height);
    std::transform(backBuffer.pixels.begin(), backBuffer.pixels.end(), image.pixels.begin(),
                   [this](uint32_t p) { return toRgb(p); });
    return image;
}

Image SoftSurfaceTable::screenImage() const {
    Image image(front.width, front.height);
    std::transform(front.pixels.begin(), front.pixels.end(), image.pixels.begin(),
                   [this](uint32_t p) { return screenColor(p); });
    return image;
}

ColorRef SoftSurfaceTable::screenColor(uint32_t pixel) const {
    const ColorRef c = toRgb(pixel);
    // Percentages with the fraction dropped: a red of 200 at 50 gives 100, and 55 at 50 gives 27.
    return rgb(redOf(c) * gamma[0] / 100, greenOf(c) * gamma[1] / 100, blueOf(c) * gamma[2] / 100);
}

// Blacks out the surfaces and the back buffer, but not front, which keeps the last presented
// picture. With refusedRestores at 2, the next two restoreSurfaces calls return 0 and the third
// does the work.
void SoftSurfaceTable::loseSurfaces(int refusedRestores) {
    for (SurfaceHandle handle = 1; handle <= MAX_SURFACES; ++handle)
        if (Record* record = slots.find(handle))
            std::fill(record->picture.pixels.begin(), record->picture.pixels.end(), 0);
    std::fill(backBuffer.pixels.begin(), backBuffer.pixels.end(), 0);
    lost = true;
    restoresToRefuse = refusedRestores;
}

int SoftSurfaceTable::restoreSurfaces() {
    // With nothing lost the pixels are left alone; reloading here would wipe whatever was drawn
    // into the surfaces since they were loaded.
    if (!lost) return 1;
    if (restoresToRefuse > 0) {
        --restoresToRefuse;
        return 0;
    }
    std::map<std::string, Image> files;  // each file read once, however many cuts it gave
    for (SurfaceHandle handle = 1; handle <= MAX_SURFACES; ++handle) {
        Record* record = slots.find(handle);
        // Surfaces with no file behind them stay as they are, and their owner has to draw them
        // again.
        if (!record || !record->origin.known()) continue;
        const PictureOrigin& origin = record->origin;
        auto file = files.find(origin.path);
        if (file == files.end()) {
            Image image;
            if (!readBitmap(origin.path, image)) continue;  // gone since: the surface stays black
            file = files.emplace(origin.path, std::move(image)).first;
        }
        const Image& image = file->second;
        Picture& picture = record->picture;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                // The origin is a position in the file, so a cut finds its own pixels without its
                // source surface, which may have been released.
                const int column = origin.left + x, row = origin.top + y;
                // The file may be smaller than when it was loaded; pixels past its edge are left
                // alone instead of read out of range.
                if (column < image.width && row < image.height) picture.at(x, y) = native(image.at(column, row));
            }
    }
    // Cleared even if some file could not be read, so a return of 1 does not mean that each
    // surface has its picture back.
    lost = false;
    return 1;
}
