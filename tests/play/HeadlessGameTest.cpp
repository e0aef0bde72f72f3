// A whole game played by quarzo-headless from an input script, in each build:
// Space on the title, two levels or more, lost lives, game over and a name in
// score.dat. The first run finds when the name can be typed and ends during the
// entry; the second replays the same game with the name typed then.

#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char FRAME_SECONDS[] = "0.0333333333333";
constexpr int MAX_FRAMES = 12000;

struct TraceFrame {
    long long frame;
    int state, level, score, lives, entryRow;
    double energy;
    int timeLeft;  // seconds
    std::string line;
};

double field(const std::string& line, const char* key) {
    const std::string pattern = std::string("\"") + key + "\":";
    const size_t at = line.find(pattern);
    if (at == std::string::npos) return -1;
    const char* start = line.c_str() + at + pattern.size();
    return std::strtod(*start == '"' ? start + 1 : start, nullptr);
}

int timeOf(const std::string& line) {
    const size_t at = line.find("\"time\":\"");
    if (at == std::string::npos) return -1;
    int minutes = 0, seconds = 0;
    std::sscanf(line.c_str() + at + 8, "%d:%d", &minutes, &seconds);
    return minutes * 60 + seconds;
}

std::vector<TraceFrame> readTrace(const std::string& path) {
    std::vector<TraceFrame> trace;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        trace.push_back({static_cast<long long>(field(line, "frame")), static_cast<int>(field(line, "state")),
                         static_cast<int>(field(line, "level")), static_cast<int>(field(line, "score")),
                         static_cast<int>(field(line, "lives")), static_cast<int>(field(line, "entryRow")),
                         field(line, "energy"), timeOf(line), line});
    }
    return trace;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The name script's frames are counted from the given frame.
std::string shifted(const std::string& script, long long by) {
    std::istringstream lines(script);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        long long frame = 0;
        char rest[64] = {};
        if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%lld %63[^\n]", &frame, rest) != 2) continue;
        out += std::to_string(frame + by) + " " + rest + "\n";
    }
    return out;
}

bool isScoreStep(int step, int level) {
    const int values[] = {level + 24, 50, 100};
    for (int a : values) {
        if (step == a) return true;
        for (int b : values)
            if (step == a + b) return true;  // two shots in one step
    }
    return false;
}

class HeadlessGame : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        dir = makeTempDir("quarzo-headless-game");
        ASSERT_TRUE(writeTestAssets(dir));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::vector<TraceFrame> play(const std::string& script, int frames) {
        const std::string input = dir + "/input.txt", trace = dir + "/trace.jsonl";
        std::ofstream(input) << script;
        const std::string command = std::string("\"") + QUARZO_HEADLESS + "\" --build " + GetParam() + " --dir \"" +
                                    dir + "\" --dt " + FRAME_SECONDS + " --frames " + std::to_string(frames) +
                                    " --trace --input \"" + input + "\" > \"" + trace + "\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return readTrace(trace);
    }

    std::string dir;
};

// Between two frames of play in one level, what may change and how.
void expectPlayRules(const TraceFrame& before, const TraceFrame& now) {
    SCOPED_TRACE(now.line);
    EXPECT_LE(now.timeLeft, before.timeLeft);
    EXPECT_GE(now.score, before.score);
    if (now.score > before.score) {
        EXPECT_TRUE(isScoreStep(now.score - before.score, now.level));
    }
    if (now.lives != before.lives) {
        EXPECT_EQ(now.lives, before.lives - 1);
        EXPECT_EQ(now.energy, 0.0);  // no energy left: the ship explodes
    }
    // Energy comes back whole with a new ship, or 25 at a time from an energy block.
    if (now.energy > before.energy && now.energy != 100.0) {
        EXPECT_NEAR(now.energy - before.energy, 25, 0.011);
    }
}

}  // namespace

TEST_P(HeadlessGame, PlaysFromSpaceToANameInTheScoreFile) {
    const std::string game = readFile(std::string(PLAY_SCRIPTS_DIR) + "/game.txt");
    const std::vector<TraceFrame> first = play(game, MAX_FRAMES);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().state, 2);  // the title

    long long nameFrom = -1, pauseGap = 0;
    int levelStarts = 0, livesLost = 0, gameOvers = 0;
    for (size_t i = 1; i < first.size() && nameFrom < 0; ++i) {
        const TraceFrame &before = first[i - 1], &now = first[i];
        pauseGap = std::max(pauseGap, now.frame - before.frame);
        if (now.state == 1 && before.state == 4) {
            ++levelStarts;
            EXPECT_EQ(now.level, levelStarts);
            EXPECT_EQ(now.timeLeft, 119);
            EXPECT_EQ(now.energy, 100.0);
            if (levelStarts == 1) {
                EXPECT_EQ(now.lives, 3);
            }
        }
        if (now.state == 4 && before.state == 1) {
            EXPECT_EQ(now.timeLeft, 0) << now.line;
        }
        if (now.state == 1 && before.state == 1 && now.level == before.level) {
            expectPlayRules(before, now);
            livesLost += before.lives - now.lives;
        }
        if (now.state == 3) {
            ++gameOvers;
            EXPECT_EQ(before.lives, 0);
        }
        if (now.state == 2 && now.entryRow > 0) nameFrom = now.frame;
    }
    EXPECT_GE(levelStarts, 2);
    EXPECT_EQ(livesLost, 3);
    EXPECT_EQ(gameOvers, 1);
    EXPECT_GE(pauseGap, 55);  // the pause holds one frame step for two seconds
    ASSERT_GE(nameFrom, 0) << "the game did not end in " << MAX_FRAMES << " frames";
    const auto untilName =
        std::find_if(first.begin(), first.end(), [&](const TraceFrame& f) { return f.frame > nameFrom; });
    const std::vector<TraceFrame> played(first.begin(), untilName);
    const int finalScore = played.back().score;
    EXPECT_GT(finalScore, 0);
    // The first run ended during the name entry, nothing typed: the row is saved.
    const std::string unfinished = readFile(dir + "/score.dat");
    ASSERT_EQ(unfinished.size(), 340u);
    EXPECT_EQ(unfinished.substr(0, 26), std::string(25, ' ') + '\0');
    EXPECT_EQ(std::atoi(unfinished.substr(26, 6).c_str()), finalScore);
    fs::remove(dir + "/score.dat");

    // The same game again, with the name typed once the page is up.
    const std::string name = readFile(std::string(PLAY_SCRIPTS_DIR) + "/name.txt");
    const std::vector<TraceFrame> second = play(game + shifted(name, nameFrom), static_cast<int>(nameFrom) + 300);
    ASSERT_GE(second.size(), played.size());
    for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(second[i].line, played[i].line) << "the replay differs";
    EXPECT_EQ(second.back().entryRow, 0);

    const std::string scores = readFile(dir + "/score.dat");
    ASSERT_EQ(scores.size(), 340u);
    EXPECT_EQ(scores.substr(0, 7), "quarzo7");
    EXPECT_EQ(std::atoi(scores.substr(26, 6).c_str()), finalScore);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, HeadlessGame, ::testing::Values("gdi", "ddraw"));
