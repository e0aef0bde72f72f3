#pragma once

// The collision rule every surface table shares: the first corner of the first
// surface that lies inside the second decides which region is examined, and
// the pixels are tried column by column inside it. The tables differ only in
// how they read a pixel.

#include "graphics/SurfaceSlots.h"

struct CollisionRegion {
    int width = 0;
    int height = 0;
    int firstX = 0;  // offset of the region in the first surface
    int firstY = 0;
    int secondX = 0;  // offset of the region in the second surface
    int secondY = 0;
};

// False when no corner of the first surface lies inside the second (bounds
// inclusive), even if the rectangles overlap.
inline bool findCollisionRegion(const SurfaceRecordBase& a, const SurfaceRecordBase& b, CollisionRegion& r) {
    const int xA = a.x, yA = a.y, wA = a.width, hA = a.height;
    const int xB = b.x, yB = b.y, wB = b.width, hB = b.height;
    auto insideB = [&](int px, int py) { return xB <= px && px <= xB + wB && yB <= py && py <= yB + hB; };
    if (insideB(xA, yA))
        r = {xB + wB - xA, yB + hB - yA, 0, 0, xA - xB, yA - yB};
    else if (insideB(xA + wA, yA + hA))
        r = {xA + wA - xB, yA + hA - yB, xB - xA, yB - yA, 0, 0};
    else if (insideB(xA + wA, yA))
        r = {xA + wA - xB, yB + hB - yA, xB - xA, 0, 0, yA - yB};
    else if (insideB(xA, yA + hA))
        r = {xB + wB - xA, yA + hA - yB, 0, yB - yA, xA - xB, 0};
    else
        return false;
    return true;
}

// 1 at the first position where both surfaces are opaque, else 0.
// opaqueInFirst(x, y) and opaqueInSecond(x, y) take surface coordinates; the
// region may leave the first surface, whose caller then answers "opaque".
template <class OpaqueInFirst, class OpaqueInSecond>
int scanCollisionRegion(const CollisionRegion& r, OpaqueInFirst opaqueInFirst, OpaqueInSecond opaqueInSecond) {
    for (int i = 0; i < r.width; ++i)
        for (int j = 0; j < r.height; ++j)
            if (opaqueInFirst(r.firstX + i, r.firstY + j) && opaqueInSecond(r.secondX + i, r.secondY + j)) return 1;
    return 0;
}
