/*
 * Writes a file of a hundred bytes and takes one open handle through reads, seeks and tells, each
 * step going on from the position the last one left.
 */
#include "shell/StdioFiles.h"

#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(StdioFiles, ReadSeekFromEachOriginAndTell) {
    const std::string dir = makeTempDir("quarzo-stdio");
    const std::string path = dir + "/bytes.bin";
    {
        // Each byte equals its offset, so a value read back shows where the read began. The stream
        // closes with this block, before the file is reopened.
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 100; ++i) out.put(static_cast<char>(i));
    }
    EXPECT_EQ(stdioOpen((dir + "/missing.xm").c_str()), nullptr);

    void* file = stdioOpen(path.c_str());
    ASSERT_NE(file, nullptr);
    uint8_t buffer[16] = {};
    EXPECT_EQ(stdioRead(buffer, 10, file), 10);
    EXPECT_EQ(buffer[9], 9);
    EXPECT_EQ(stdioTell(file), 10);

    EXPECT_EQ(stdioSeek(file, -5, 2), 0);  // from the end
    EXPECT_EQ(stdioTell(file), 95);
    EXPECT_EQ(stdioRead(buffer, 10, file), 5);  // only what is left
    EXPECT_EQ(buffer[0], 95);

    EXPECT_EQ(stdioSeek(file, 3, 0), 0);
    // Origin 1 counts from the current position: 3 from the start plus 2 gives 5.
    EXPECT_EQ(stdioSeek(file, 2, 1), 0);
    EXPECT_EQ(stdioTell(file), 5);
    EXPECT_EQ(stdioRead(buffer, 0, file), 0);
    EXPECT_EQ(stdioRead(buffer, -1, file), 0);
    EXPECT_EQ(stdioClose(file), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
