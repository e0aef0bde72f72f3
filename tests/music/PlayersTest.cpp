/*
 * Runs the openmpt123 and xmp command-line players on a written music file and compares what they
 * print with the module composed in memory. The suite setup writes the file and composes the
 * module once, and both tests share them until the teardown removes them. A test runs its player,
 * picks labelled values out of the printout and checks the length against playSeconds.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/music/SongTiming.h"
#include "tools/assetgen/music/Music.h"

// Debian's independent module players, run as black boxes, must accept our file and agree on
// how long it plays.

namespace {

struct CommandResult {
    int status;
    std::string output;
};

// The status starts at -1, so a pipe that cannot be opened fails the tests' check for zero.
// Otherwise it is what pclose returns, a wait status rather than a plain exit code. Error output
// is merged in, so a failed check can show it.
CommandResult runCommand(const std::string& command) {
    CommandResult r{-1, {}};
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) r.output += buffer;
    r.status = pclose(pipe);
    return r;
}

// The text after `label` up to the end of its line.
std::string field(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return "";
    const size_t start = at + label.size();
    // On a last line without a newline, find returns npos; the count is then far longer than the
    // text and substr stops at its end.
    return text.substr(start, text.find('\n', start) - start);
}

class Players : public testing::Test {
protected:
    static void SetUpTestSuite() {
        path_ = new std::string(testing::TempDir() + "players_music.xm");
        ASSERT_TRUE(writeMusic(*path_));
        std::string error;
        module_ = new XmModule;
        ASSERT_TRUE(composeModule(*module_, error)) << error;
    }
    static void TearDownTestSuite() {
        std::remove(path_->c_str());
        delete path_;
        delete module_;
    }
    static std::string* path_;
    static XmModule* module_;
};

std::string* Players::path_ = nullptr;
XmModule* Players::module_ = nullptr;

TEST_F(Players, OpenMptAcceptsTheFileAndItsLength) {
    const CommandResult r = runCommand("openmpt123 --info '" + *path_ + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(std::atoi(field(r.output, "Channels...:").c_str()), module_->channels) << r.output;
    EXPECT_EQ(std::atoi(field(r.output, "Orders.....:").c_str()), static_cast<int>(module_->order.size()));
    EXPECT_EQ(std::atoi(field(r.output, "Patterns...:").c_str()), static_cast<int>(module_->patterns.size()));
    EXPECT_EQ(std::atoi(field(r.output, "Instruments:").c_str()), static_cast<int>(module_->instruments.size()));
    // "Duration...: 01:48.800"
    const std::string duration = field(r.output, "Duration...:");
    const size_t colon = duration.find(':');
    ASSERT_NE(colon, std::string::npos) << r.output;
    // atoi stops at the colon and atof reads on after it: 01:48.800 gives 1 * 60 + 48.8 = 108.8.
    const double seconds = std::atoi(duration.c_str()) * 60 + std::atof(duration.c_str() + colon + 1);
    EXPECT_NEAR(seconds, playSeconds(*module_), 0.05);
}

TEST_F(Players, XmpAcceptsTheFileAndItsLength) {
    const CommandResult r = runCommand("xmp --load-only '" + *path_ + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(std::atoi(field(r.output, "Channels     :").c_str()), module_->channels) << r.output;
    EXPECT_EQ(std::atoi(field(r.output, "Instruments  :").c_str()), static_cast<int>(module_->instruments.size()));
    // "Duration     : 1min49s", rounded to the second.
    const std::string duration = field(r.output, "Duration     :");
    const size_t min = duration.find("min");
    ASSERT_NE(min, std::string::npos) << r.output;
    // The seconds start three characters after "min" begins: 1min49s gives 60 + 49 = 109.
    const double seconds = std::atoi(duration.c_str()) * 60 + std::atoi(duration.c_str() + min + 3);
    EXPECT_NEAR(seconds, playSeconds(*module_), 1.0);
}

}  // namespace
