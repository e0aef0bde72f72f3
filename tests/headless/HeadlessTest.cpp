// quarzo-headless as a user runs it: start, trace, screenshots, a failed start,
// and two runs that share a folder.

#include "graphics/soft/Bitmap.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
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

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The first frame of a trace whose name entry is open on the title.
long long nameEntryFrame(const std::string& trace) {
    const size_t at = trace.find("\"entryRow\":1}");
    if (at == std::string::npos) return -1;
    return std::stoll(trace.substr(trace.rfind("{\"frame\":", at) + 9));
}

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

// The issue a player met: two copies in one folder, started together, both
// enter the table and confirm a name at about the same moment. Each copy read
// the table when it started; both rows must be in the file all the same.
TEST_F(Headless, TwoCopiesInOneFolderKeepBothNewRows) {
    const std::string game = readFile(std::string(PLAY_SCRIPTS_DIR) + "/game.txt");
    const std::string common = "--build ddraw --dt 0.0333333333333 --dir " + dir;
    std::ofstream(dir + "/game.txt") << game;
    const long long nameFrom =
        nameEntryFrame(headless(common + " --frames 12000 --trace --input " + dir + "/game.txt").out);
    ASSERT_GT(nameFrom, 0) << "the game did not end";
    fs::remove(dir + "/score.dat");  // the run ended during the entry and saved the row

    FILE* copies[2];
    for (const char* name : {"aa", "bb"}) {
        const std::string input = dir + "/" + name + ".txt";
        std::ofstream script(input);
        script << game;
        // The new row needs about 95 frames to slide onto the panel.
        script << nameFrom + 120 << " press " << name[0] << "\n" << nameFrom + 124 << " press " << name[1] << "\n";
        script << nameFrom + 150 << " press enter\n";
        script.close();
        const std::string command = std::string(QUARZO_HEADLESS) + " " + common + " --frames " +
                                    std::to_string(nameFrom + 200) + " --input " + input + " > /dev/null 2>&1";
        copies[name[0] - 'a'] = popen(command.c_str(), "r");
    }
    for (FILE* copy : copies) EXPECT_EQ(pclose(copy), 0);

    const std::string scores = readFile(dir + "/score.dat");
    ASSERT_EQ(scores.size(), 340u);
    std::string names;
    int previous = 999999;
    for (int row = 0; row < 10; ++row) {
        const std::string record = scores.substr(row * 34, 34);
        const int score = std::atoi(record.substr(26, 6).c_str());
        EXPECT_LE(score, previous) << "row " << row;
        previous = score;
        if (row < 2) {
            names += record.substr(0, 2);
            EXPECT_GT(score, 0) << "row " << row;
        }
    }
    EXPECT_TRUE(names == "aabb" || names == "bbaa") << names;
}

// A recording made by --record plays back by --replay; what cannot be played
// is refused with exit code 2 and a reason, and other pictures are another game.
TEST_F(Headless, RecordsAndPlaysBackAReplay) {
    const std::string script = dir + "/start.txt";
    std::ofstream(script) << "15 down space\n16 up space\n100 down shift\n120 down left\n180 up left\n";
    const std::string replay = dir + "/game.qzr";
    ASSERT_EQ(headless("--dir " + dir + " --frames 600 --input " + script + " --record " + replay).exitCode, 0);

    const Outcome played = headless("--dir " + dir + " --replay " + replay);
    EXPECT_EQ(played.exitCode, 0) << played.out;
    EXPECT_NE(played.out.find("\"matched\":true"), std::string::npos) << played.out;
    EXPECT_NE(played.out.find("\"firstDifference\":null"), std::string::npos) << played.out;

    std::ofstream(dir + "/broken.qzr") << "QZRP\x01";
    const Outcome broken = headless("--dir " + dir + " --replay " + dir + "/broken.qzr");
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_NE(broken.out.find("cut short"), std::string::npos) << broken.out;

    const std::string otherArt = dir + "/other";
    ASSERT_TRUE(writeTestAssets(otherArt));
    std::ofstream(otherArt + "/gfx/dust.bmp", std::ios::app) << "x";
    const Outcome other = headless("--dir " + otherArt + " --replay " + replay);
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_NE(other.out.find("other pictures"), std::string::npos) << other.out;

    EXPECT_EQ(headless("--build ddraw --replay " + replay).exitCode, 2) << "a replay plays by its own rules";
}

// A recording run ends with its game, however many frames it was given.
TEST_F(Headless, ARecordingEndsWithItsGame) {
    const std::string replay = dir + "/whole.qzr";
    const Outcome recorded = headless("--dt 0.0333333333333 --dir " + dir + " --frames 100000 --trace --input " +
                                      std::string(PLAY_SCRIPTS_DIR) + "/game.txt --record " + replay);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.out;
    const std::string frameField = "{\"frame\":";
    const size_t last = recorded.out.rfind(frameField);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(std::stoll(recorded.out.substr(last + frameField.size())), 20000)
        << "the run went on past the game's end";
    const Outcome played = headless("--dir " + dir + " --replay " + replay);
    EXPECT_NE(played.out.find("\"matched\":true"), std::string::npos) << played.out;
}

// --build gdi records by the gdi program's rules, its level timer's ticks on
// the tape, and --replay plays it back by them.
TEST_F(Headless, RecordsAndPlaysBackAGdiGame) {
    const std::string script = dir + "/start.txt";
    std::ofstream(script) << "15 down space\n16 up space\n100 down shift\n120 down left\n180 up left\n";
    const std::string replay = dir + "/gdi.qzr";
    ASSERT_EQ(headless("--build gdi --dir " + dir + " --frames 600 --input " + script + " --record " + replay).exitCode,
              0);
    const Outcome played = headless("--dir " + dir + " --replay " + replay);
    EXPECT_EQ(played.exitCode, 0) << played.out;
    EXPECT_NE(played.out.find("\"matched\":true"), std::string::npos) << played.out;
    EXPECT_NE(played.out.find("\"frames\":399,"), std::string::npos) << "every recorded frame: " << played.out;
}
