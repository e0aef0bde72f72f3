#pragma once

#include "graphics/SurfaceTable.h"

// One general record for everything the game draws or moves; each use
// reads only its own fields.
struct Entity {
    Entity* next = nullptr;  // toward the tail
    Entity* prev = nullptr;  // toward the head
    int direction = 0;       // shots: 1 flies left; bubbles: wobble; debris: animation direction
    int removed = 0;         // marked for removal at the next update
    int blinking = 0;        // ship: blinks and cannot be hurt
    double blinkTime = 0;
    SurfaceHandle surface = 0;
    int kind = 0;  // block kind, image number, stone frame number
    int points = 0;
    double life = 0;
    int counter = 0;  // bubbles: 1 = ambient; debris: animation frame
    int row = 0;
    int column = 0;
    double speed = 0;
    double x = 0;
    double y = 0;
    double originX = 0;  // bubbles: wobble centre
    double phase = 0;    // raster bars: index into the cosine table
    double frameInterval = 0;
    double frameTime = 0;
};

// A doubly linked list that owns its nodes; insertion is always at the head,
// so a list runs in reverse order of insertion.
class EntityList {
public:
    EntityList() = default;
    ~EntityList() { clear(); }
    EntityList(const EntityList&) = delete;
    EntityList& operator=(const EntityList&) = delete;

    // Returns 1, or 0 when no memory could be had (the list is unchanged).
    // The new node is head; the caller sets what its use needs.
    int add(SurfaceHandle surface);
    void remove(Entity* node);
    // The surface of the most recently added node of that kind, or 0.
    SurfaceHandle surfaceOf(int kind) const;
    void clear();

    Entity* head = nullptr;
    int facingLeft = 0;  // player: the ship faces left
    int count = 0;       // fallingBlocks: number of falling blocks
    double velX = 0;     // player: ship velocity and position
    double velY = 0;
    double posX = 0;
    double posY = 0;
};
