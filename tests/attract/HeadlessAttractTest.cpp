// quarzo-headless through the attract sequence: the page cycle in both
// builds' traces, and the high-score page showing the table of score.dat.

#include "graphics/soft/Bitmap.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& arguments) {
    FILE* pipe = popen((std::string(QUARZO_HEADLESS) + " " + arguments + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    return out;
}

// The frames at which the trace's titlePage changes, with the new page.
std::vector<std::pair<int, int>> pageChanges(const std::string& trace) {
    std::vector<std::pair<int, int>> changes;
    int page = -1;
    for (size_t at = trace.find("{\"frame\":"); at != std::string::npos; at = trace.find("{\"frame\":", at + 1)) {
        const int frame = std::stoi(trace.substr(at + 9));
        const int now = std::stoi(trace.substr(trace.find("\"titlePage\":", at) + 12));
        if (now != page) changes.emplace_back(frame, page = now);
    }
    return changes;
}

class HeadlessAttract : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("quarzo-attract");
        ASSERT_TRUE(writeTestAssets(dir));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

}  // namespace

// Quarter-second frames: credits, symbols, scores, greetings, credits, symbols.
TEST_F(HeadlessAttract, CyclesThroughThePagesInBothBuilds) {
    const std::vector<std::pair<int, int>> expected = {{0, 6}, {65, 1}, {134, 2}, {246, 3}, {315, 6}, {384, 1}};
    for (const char* build : {"gdi", "ddraw"})
        EXPECT_EQ(
            pageChanges(run(std::string("--build ") + build + " --dir " + dir + " --dt 0.25 --frames 400 --trace")),
            expected)
            << build;
}

// Row 0's line drawn from the file: an upper-case name has no glyphs, so the
// line ends after "01  "; the default name runs on across the panel.
TEST_F(HeadlessAttract, ShowsTheTableOfTheScoreFile) {
    const std::string shot = dir + "/scores.bmp";
    auto rowZeroRunsOn = [&] {
        // Page 2 from frame 1980; row 0 is on the panel 95 frames later.
        run("--build ddraw --dir " + dir + " --frames 2101 --shot 2100=" + shot);
        Image image;
        EXPECT_TRUE(readBitmap(shot, image));
        const ColorRef ink = image.at(165 + 3, 213);  // the "0" of "01"
        return image.at(165 + 7 * 10 + 3, 213) == ink;
    };
    EXPECT_TRUE(rowZeroRunsOn());
    std::string file = std::string("KITE") + std::string(22, '\0') +
                       std::string(
                           "500\0\0\0"
                           "3\0",
                           8);
    for (int i = 1; i < 10; ++i)
        file += std::string(26, 'a') + std::string(
                                           "1\0\0\0\0\0"
                                           "1\0",
                                           8);
    std::ofstream(dir + "/score.dat", std::ios::binary) << file;
    EXPECT_FALSE(rowZeroRunsOn());
}
