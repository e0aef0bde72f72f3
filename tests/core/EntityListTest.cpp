/*
 * Checks a doubly linked list of entities through adding, removing, looking up by kind and
 * clearing. The helper filled builds a list with add, and walk reads it back from the head,
 * comparing each prev link with the node just visited, so a broken back link fails even where the
 * order is right.
 */
#include "game/EntityList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The surfaces from head to tail, checking the back links on the way.
std::vector<SurfaceHandle> walk(const EntityList& list) {
    std::vector<SurfaceHandle> surfaces;
    const Entity* previous = nullptr;
    for (const Entity* node = list.head; node; node = node->next) {
        EXPECT_EQ(node->prev, previous);
        surfaces.push_back(node->surface);
        previous = node;
    }
    return surfaces;
}

EntityList& filled(EntityList& list, std::initializer_list<SurfaceHandle> surfaces) {
    for (SurfaceHandle s : surfaces) {
        EXPECT_EQ(list.add(s), 1);
        // The last digit of the handle becomes the kind, so 32 gets kind 2.
        list.head->kind = s % 10;
    }
    return list;
}

}  // namespace

TEST(EntityList, AddsAtTheHead) {
    EntityList list;
    filled(list, {1, 2, 3});
    EXPECT_EQ(walk(list), (std::vector<SurfaceHandle>{3, 2, 1}));
    EXPECT_EQ(list.head->points, 0);
}

TEST(EntityList, RemovesFromEveryPosition) {
    struct Case {
        int index;  // from the head
        std::vector<SurfaceHandle> left;
    };
    // The list runs 3, 2, 1, so removing index 1 must join 3 and 1 in both directions.
    for (const Case& c : {Case{0, {2, 1}}, Case{1, {3, 1}}, Case{2, {3, 2}}}) {
        EntityList list;
        filled(list, {1, 2, 3});
        Entity* node = list.head;
        for (int i = 0; i < c.index; ++i) node = node->next;
        list.remove(node);
        EXPECT_EQ(walk(list), c.left) << "removing position " << c.index;
    }
    EntityList single;
    filled(single, {7});
    single.remove(single.head);
    EXPECT_EQ(single.head, nullptr);
}

TEST(EntityList, FindsTheNewestSurfaceOfAKind) {
    EntityList list;
    // 0 means no surface, for an empty list and for an absent kind alike.
    EXPECT_EQ(list.surfaceOf(1), 0);
    filled(list, {11, 21, 32});  // kinds 1, 1, 2
    EXPECT_EQ(list.surfaceOf(1), 21);
    EXPECT_EQ(list.surfaceOf(2), 32);
    EXPECT_EQ(list.surfaceOf(5), 0);
}

TEST(EntityList, ClearEmptiesTheList) {
    EntityList list;
    list.clear();
    filled(list, {1, 2});
    list.clear();
    EXPECT_EQ(list.head, nullptr);
}
