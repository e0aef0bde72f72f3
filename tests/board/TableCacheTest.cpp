// The table's answers kept in memory: made once while the database's count
// of changes stands, that count read at most once a second, and nothing kept
// past a change seen here or there, or past a count that could not be read.

#include "board/TableCache.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Probe {
    int64_t nowMs = 5000;
    int64_t changes = 7;
    int countReads = 0;
    int made = 0;
    bool unreachable = false;
    TableCache cache{[this] {
                         ++countReads;
                         if (unreachable) throw std::runtime_error("gone");
                         return changes;
                     },
                     [this] { return nowMs; }};
    std::string read(int limit = 100, int offset = 0) {
        return cache.answer(limit, offset, 0, [&] { return "answer " + std::to_string(++made); });
    }
};

TEST(TableCache, AnswersFromMemoryWhileTheCountStands) {
    Probe probe;
    EXPECT_EQ(probe.read(), "answer 1");
    probe.nowMs += 999;
    for (int i = 0; i < 50; ++i) EXPECT_EQ(probe.read(), "answer 1");
    EXPECT_EQ(probe.countReads, 1);
    EXPECT_EQ(probe.read(10, 20), "answer 2");  // each page its own
    probe.nowMs += 1;
    EXPECT_EQ(probe.read(), "answer 1");
    EXPECT_EQ(probe.countReads, 2);
}

TEST(TableCache, AChangeAnywhereIsAnsweredAnew) {
    Probe probe;
    probe.read();
    probe.changes = 8;  // another instance made a row
    probe.nowMs += 500;
    EXPECT_EQ(probe.read(), "answer 1");
    probe.nowMs += 500;
    EXPECT_EQ(probe.read(), "answer 2");
    probe.cache.changed();  // this instance made one
    EXPECT_EQ(probe.read(), "answer 3");
    EXPECT_EQ(probe.countReads, 2);
}

TEST(TableCache, ACountThatCannotBeReadKeepsNothing) {
    Probe probe;
    probe.read();
    probe.unreachable = true;
    probe.nowMs += 1000;
    EXPECT_THROW(probe.read(), std::runtime_error);
    EXPECT_THROW(probe.read(), std::runtime_error);  // tried again at once, not a second later
    probe.unreachable = false;
    EXPECT_EQ(probe.read(), "answer 2");
}

}  // namespace
