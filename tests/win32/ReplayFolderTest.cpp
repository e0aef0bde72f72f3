// The folder of kept replays: names that sort by time and say which game made
// a row, files written whole, and only the newest of the games without a row
// kept.

#include "shell/win32/ReplayFolder.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

ReplayHeader headerOf(uint8_t program, int32_t score) {
    ReplayHeader header;
    header.program = program;
    header.score = score;
    return header;
}

TEST(ReplayFolder, NamesSortByTimeAndMarkRows) {
    EXPECT_EQ(replayFileName(headerOf(REPLAY_PROGRAM_GDI, 1234), false, 1'766'000'000), "20251217-193320-gdi-1234.qzr");
    EXPECT_EQ(replayFileName(headerOf(REPLAY_PROGRAM_DDRAW, 5), true, 1'766'000'000, 2),
              "20251217-193320-ddraw-5-2-row.qzr");
}

TEST(ReplayFolder, KeepsRowsAndTheNewestOthers) {
    const std::string folder = makeTempDir("quarzo-replays") + "/replays";
    const std::vector<uint8_t> bytes = {'Q', 'Z', 'R', 'P'};
    std::string path;
    // The folder is made on first need; a name taken gets a number of its own.
    for (int game = 0; game < 6; ++game)
        ASSERT_TRUE(writeReplayFile(folder, headerOf(REPLAY_PROGRAM_GDI, game), game % 3 == 0, 1'766'000'000 + game / 2,
                                    bytes, path));
    ASSERT_TRUE(writeReplayFile(folder, headerOf(REPLAY_PROGRAM_GDI, 5), false, 1'766'000'002, bytes, path));
    EXPECT_EQ(fs::path(path).filename().string(), "20251217-193322-gdi-5-2.qzr");
    std::ofstream(folder + "/notes.txt") << "mine";
    EXPECT_EQ(namesIn(folder).size(), 8u);
    {
        std::ifstream last(path, std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(last), {}), bytes);
    }

    pruneReplays(folder, 2);
    const std::set<std::string> expected = {"20251217-193320-gdi-0-row.qzr", "20251217-193321-gdi-3-row.qzr",
                                            "20251217-193322-gdi-5-2.qzr", "20251217-193322-gdi-5.qzr", "notes.txt"};
    EXPECT_EQ(namesIn(folder), expected);
}

}  // namespace
