/*
 * Plays every XM module of a corpus folder for five minutes each, checking that it makes sound and
 * that the song position stays in range. The global allocation operators are replaced for the
 * whole program, which lets another test prove that filling blocks allocates nothing. The last
 * tests run the xmrender program as a separate process and judge it by its exit code and the WAV
 * file it leaves.
 */
#include "modplayer/ModulePlayer.h"
#include "shell/StdioFiles.h"
#include "modplayer/device/TestWaveDevice.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <new>

// Every allocation of this program is counted, so a test can show that rendering makes none.
// (GCC takes the free() in these replacements for a mismatch once it inlines them.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Atomic because allocations may come from more than one thread, and constant-initialised, so it
// is ready before any static constructor allocates.
static std::atomic<long> allocations{0};

void* operator new(size_t size) {
    ++allocations;
    // malloc(0) may return null, which would be taken for a lack of memory, so an empty request
    // asks for one byte.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

// Memory from the replaced `new` comes from malloc, so both the plain and the sized delete must
// hand it to free.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace {

namespace fs = std::filesystem;

std::vector<std::string> modules() {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(XM_CORPUS_DIR))
        if (entry.path().extension() == ".xm") paths.push_back(entry.path().string());
    // Directory order is unspecified; sorting keeps the test order stable, and with it the module
    // that `front()` picks below.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name. Names must also
// be unique, so two files that differ only in punctuation would clash.
std::string testName(const testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Renders minutes of a module block by block, as the streaming thread would; true when any
// block held sound.
bool rendersWithSound(const std::string& path, int minutes) {
    TestWaveDevice device;
    ModulePlayer player(device);
    player.setFileCallbacks(stdioFileCallbacks());
    EXPECT_TRUE(player.openWaveOut(44100, 0));
    Module* module = player.loadModule(path.c_str());
    EXPECT_NE(module, nullptr) << path;
    // The expectation above does not stop the function, and ASSERT cannot be used where a value is
    // returned.
    if (!module) return false;
    player.cueModule(module);
    const WaveOutput& output = player.output();
    bool sound = false;
    // Counts 50 blocks to the second, so five minutes are 5 * 60 * 50 = 15000 blocks.
    for (int block = 0; block < minutes * 60 * 50; ++block) {
        // The address is taken before `fillBlock`, while the write index still names the block
        // about to be filled.
        const int16_t* samples = output.ringBlock(output.writeBlock());
        player.fillBlock();
        // Two samples per frame, left and right. Once a sample is not zero, later blocks are no
        // longer searched.
        for (int i = 0; i < output.blockFrames() * 2 && !sound; ++i) sound = samples[i] != 0;
        EXPECT_LT(module->orderPosition, module->songLength);
        // The lower limit of 1 lets row 0 pass for a pattern that has no rows.
        EXPECT_LT(module->row, std::max(module->patterns[module->orderTable[size_t(module->orderPosition)]].rows, 1));
    }
    player.freeModule(module);
    return sound;
}

class CorpusModule : public testing::TestWithParam<std::string> {};

TEST_P(CorpusModule, LoadsAndPlaysFiveMinutes) { EXPECT_TRUE(rendersWithSound(GetParam(), 5)); }

INSTANTIATE_TEST_SUITE_P(XmCorpus, CorpusModule, testing::ValuesIn(modules()), testName);

TEST(GameMusic, LoadsAndPlaysFiveMinutes) {
    // The game's music is a build product, so its absence skips the test instead of failing it.
    if (!fs::exists(MUSIC_XM_PATH)) GTEST_SKIP() << "no music.xm built yet at " << MUSIC_XM_PATH;
    EXPECT_TRUE(rendersWithSound(MUSIC_XM_PATH, 5));
}

TEST(Rendering, AllocatesNothingPerBlock) {
    TestWaveDevice device;
    ModulePlayer player(device);
    player.setFileCallbacks(stdioFileCallbacks());
    player.openWaveOut(44100, 0);
    Module* module = player.loadModule((std::string(XM_CORPUS_DIR) + "/bomberclone--cerror-bobmberclone.xm").c_str());
    ASSERT_NE(module, nullptr);
    player.cueModule(module);
    // Read after loading and cueing, which may allocate; only the 1500 blocks that follow are
    // measured. Keep assertions out of that loop, as they could allocate too.
    long before = allocations;
    for (int block = 0; block < 30 * 50; ++block) player.fillBlock();
    EXPECT_EQ(allocations - before, 0);
    player.freeModule(module);
}

std::string temporaryWav(const char* name) { return (fs::temp_directory_path() / name).string(); }

int runXmrender(const std::string& arguments) {
    std::string command = std::string(XMRENDER_PATH) + " " + arguments + " 2>/dev/null";
    int status = std::system(command.c_str());
    // A program ended by a signal gives -1, which no real exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Xmrender, WritesTheRequestedSecondsAsStereoWav) {
    std::string out = temporaryWav("quarzo-xmrender-test.wav");
    std::string in = modules().front();
    ASSERT_EQ(runXmrender("'" + in + "' '" + out + "' --seconds 1.5 --rate 22050"), 0);
    // 1.5 s * 22050 is 33075 frames of 4 bytes, two 16-bit channels, after a 44-byte header.
    EXPECT_EQ(fs::file_size(out), 44u + 33075u * 4);
    std::FILE* file = std::fopen(out.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    unsigned char header[44];
    ASSERT_EQ(std::fread(header, 1, 44, file), 44u);
    std::fclose(file);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 4), "RIFF");
    EXPECT_EQ(header[22], 2);  // channels
    // The rate is stored low byte first, and 22050 fits in its two low bytes.
    EXPECT_EQ(header[24] | header[25] << 8, 22050);
    EXPECT_EQ(header[34], 16);  // bits
    fs::remove(out);
}

TEST(Xmrender, AnUnreadableFileFailsWithoutOutput) {
    std::string out = temporaryWav("quarzo-xmrender-bad.wav");
    // A file left by an earlier run would make the checks for a missing output fail.
    fs::remove(out);
    EXPECT_EQ(runXmrender("/nonexistent.xm '" + out + "'"), 1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(runXmrender("'" + std::string(XMRENDER_PATH) + "' '" + out + "'"), 1);  // not an XM file
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(runXmrender("only-one-argument"), 1);
}

}  // namespace
