// quarzo-headless as a user runs it: start, trace, screenshots, a failed start.

#include "graphics/soft/Bitmap.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode;
    std::string out;
};

// Runs the tool with arguments; stderr is folded into out.
Outcome headless(const std::string& arguments) {
    const std::string command = std::string(QUARZO_HEADLESS) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("quarzo-headless");
        ASSERT_TRUE(writeTestAssets(dir));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

int lineCount(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

}  // namespace

TEST_F(Headless, TracesEachFrameOfTheTitle) {
    for (const char* build : {"gdi", "ddraw"}) {
        const Outcome run = headless(std::string("--build ") + build + " --dir " + dir + " --frames 3 --trace");
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(lineCount(run.out, "\"state\":2,"), 3) << run.out;
        EXPECT_NE(run.out.find("{\"frame\":0,"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"time\":\"0:00\""), std::string::npos) << run.out;
    }
}

TEST_F(Headless, WritesTheScreenOfAFrame) {
    const std::string shot = dir + "/shot.bmp";
    const Outcome run = headless("--dir " + dir + " --frames 2 --shot 1=" + shot);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    Image image;
    ASSERT_TRUE(readBitmap(shot, image));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
}

TEST_F(Headless, ReportsAFailedStartLikeTheShell) {
    fs::remove(fs::path(dir) / "gfx" / "font.bmp");
    const Outcome ddraw = headless("--build ddraw --dir " + dir + " --frames 3");
    EXPECT_EQ(ddraw.exitCode, 21);
    EXPECT_NE(ddraw.out.find("Graphics load-error!\nCant Init the Game. Exitcode: 21"), std::string::npos) << ddraw.out;
    const Outcome gdi = headless("--build gdi --dir " + dir + " --frames 3");
    EXPECT_NE(gdi.exitCode, 0);
    EXPECT_NE(gdi.out.find("Graphics load-error!\nthere is a problem. cant init the game."), std::string::npos)
        << gdi.out;
}

TEST_F(Headless, RejectsBadArgumentsAndScripts) {
    const std::string script = dir + "/input.txt";
    FILE* file = std::fopen(script.c_str(), "w");
    std::fputs("10 down space\n12 hold space\n", file);
    std::fclose(file);
    const Outcome badScript = headless("--dir " + dir + " --input " + script);
    EXPECT_EQ(badScript.exitCode, 2);
    EXPECT_NE(badScript.out.find("line 2"), std::string::npos) << badScript.out;
    EXPECT_EQ(headless("--build vga").exitCode, 2);
    EXPECT_EQ(headless("--dir /nonexistent/quarzo").exitCode, 2);
}
