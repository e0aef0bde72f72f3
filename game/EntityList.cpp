/*
 * Keeps the links and head consistent while nodes come and go; a null prev marks the first node.
 */
#include "game/EntityList.h"

#include <new>

int EntityList::add(SurfaceHandle surface) {
    Entity* node = new (std::nothrow) Entity();
    if (!node) return 0;
    node->surface = surface;
    node->next = head;
    if (head) head->prev = node;
    head = node;
    return 1;
}

// The node must belong to this list and is freed here, so a walking caller reads next beforehand.
void EntityList::remove(Entity* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next) node->next->prev = node->prev;
    delete node;
}

SurfaceHandle EntityList::surfaceOf(int kind) const {
    for (const Entity* node = head; node; node = node->next)
        if (node->kind == kind) return node->surface;
    return 0;
}

void EntityList::clear() {
    while (head) {
        Entity* next = head->next;
        delete head;
        head = next;
    }
}
