#include "modplayer/Mixer.h"
#include "modplayer/PlayState.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// One voice over a hand-made sample, as the sequencer would leave it.
struct MixerBench {
    PlayState state;
    Sample sample;
    Voice& voice;

    MixerBench(std::vector<int16_t> pcm, uint8_t loopType, uint32_t loopStart, uint32_t loopLength)
        : voice(state.voices[0]) {
        clearVoices(state, 44100);
        sample.length = uint32_t(pcm.size());
        sample.data = pcm;
        sample.data.resize(pcm.size() + 8, 0);
        sample.loopType = loopType;
        sample.loopStart = loopStart;
        sample.loopLength = loopLength;
        sample.bits = 16;
        voice.sample = &sample;
        voice.direction = VOICE_FORWARD;
        settle(255, 255);
    }
    // Gains already at their targets: no ramp.
    void settle(int left, int right) {
        voice.targetLeft = voice.lastTargetLeft = left;
        voice.targetRight = voice.lastTargetRight = right;
        voice.currentLeft = left * 256;
        voice.currentRight = right * 256;
    }
    std::vector<float> mix(int frames) {
        std::vector<float> out(size_t(frames) * 2, 0.0f);
        mixVoices(state, out.data(), frames);
        return out;
    }
    double position() const { return voice.positionInt + voice.positionFrac / 4294967296.0; }
    void place(uint32_t whole, uint32_t fraction, uint32_t stepInt, uint32_t stepFrac) {
        voice.positionInt = whole;
        voice.positionFrac = fraction;
        voice.stepInt = stepInt;
        voice.stepFrac = stepFrac;
    }
};

std::vector<int16_t> ramp(int n) {
    std::vector<int16_t> pcm;
    for (int i = 0; i < n; ++i) pcm.push_back(int16_t(100 * (i + 1)));
    return pcm;
}

// Steady gains have two paths, the default single-precision one and the plain double-precision one.
class MixerPath : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Mixer, MixerPath, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Plain" : "Single"; });

TEST_P(MixerPath, ANonLoopingSampleRendersItsFramesThenStops) {
    MixerBench b(ramp(10), 1, 0, 10);
    b.state.plainMix = GetParam();
    std::vector<float> out = b.mix(16);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[size_t(2 * i)], 100.0f * float(i + 1)) << i;
    for (int i = 10; i < 16; ++i) EXPECT_EQ(out[size_t(2 * i)], 0.0f) << i;
    EXPECT_EQ(b.voice.sample, nullptr);
    EXPECT_EQ(b.voice.positionInt, 0u);
}

TEST_P(MixerPath, ConstantGainScalesByTargetOver255) {
    MixerBench b(std::vector<int16_t>(64, 1000), 2, 0, 64);
    b.state.plainMix = GetParam();
    b.settle(255, 0);
    std::vector<float> out = b.mix(4);
    EXPECT_EQ(out[0], 1000.0f);
    EXPECT_EQ(out[1], 0.0f);
    b.settle(51, 102);
    out = b.mix(2);
    EXPECT_FLOAT_EQ(out[0], 200.0f);
    EXPECT_FLOAT_EQ(out[1], 400.0f);
}

TEST_P(MixerPath, InterpolatesBetweenNeighbours) {
    MixerBench b({0, 1000, 0, 0}, 2, 0, 4);
    b.state.plainMix = GetParam();
    b.place(0, 0x40000000, 0, 0x80000000);  // from 0.25 in steps of 0.5
    std::vector<float> out = b.mix(3);
    EXPECT_FLOAT_EQ(out[0], 250.0f);
    EXPECT_FLOAT_EQ(out[2], 750.0f);
    EXPECT_FLOAT_EQ(out[4], 750.0f);
}

// The single-precision path renders four frames a pass and the rest one by one; both parts must
// follow the plain path, forward and backward, through ramps and loop turns.
TEST(Mixer, SinglePrecisionPathFollowsThePlainPath) {
    std::vector<int16_t> noise;
    uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) noise.push_back(int16_t((seed = seed * 1103515245u + 12345u) >> 16));
    struct Case {
        uint8_t loopType;
        uint32_t stepInt, stepFrac;
        int targetLeft, targetRight;
    };
    const Case cases[] = {{2, 1, 0, 255, 255},        {2, 0, 0x12345678, 200, 17}, {4, 0, 0x9E3779B9, 64, 255},
                          {4, 3, 0x80000001, 255, 0}, {2, 7, 0xFFFFFF7F, 1, 128},  {4, 1, 0x00000007, 127, 127}};
    for (const Case& c : cases) {
        std::vector<float> rendered[2];
        for (bool plain : {false, true}) {
            MixerBench b(noise, c.loopType, 500, 1999);
            b.state.plainMix = plain;
            b.place(700, 0x2468ACE0, c.stepInt, c.stepFrac);
            b.settle(c.targetLeft / 2, c.targetRight);
            b.voice.targetLeft = c.targetLeft;  // a ramp on the left first
            for (int block : {1, 3, 130, 883, 884, 5, 2000}) {
                std::vector<float> out = b.mix(block);
                rendered[plain].insert(rendered[plain].end(), out.begin(), out.end());
            }
        }
        for (size_t i = 0; i < rendered[0].size(); ++i)
            ASSERT_NEAR(rendered[0][i], rendered[1][i], 0.02) << "step " << c.stepInt << ", value " << i;
    }
}

TEST(Mixer, AVolumeChangeRampsLinearlyOver128Frames) {
    MixerBench b(std::vector<int16_t>(512, 1000), 2, 0, 512);
    b.settle(0, 0);
    b.voice.targetLeft = 255;
    std::vector<float> out = b.mix(200);
    for (int i = 0; i < 128; ++i) EXPECT_NEAR(out[size_t(2 * i)], 1000.0 * i / 128, 0.05) << i;
    EXPECT_EQ(out[2 * 128], 1000.0f);
    EXPECT_EQ(b.voice.currentLeft, 65280);
    EXPECT_EQ(b.voice.rampFramesLeft, 0);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(Mixer, ForwardLoopWrapsToTheLoopStart) {
    MixerBench b(ramp(160), 2, 100, 50);
    b.place(149, 0x40000000, 1, 0);  // 149.25, one sample a frame
    b.mix(1);
    EXPECT_DOUBLE_EQ(b.position(), 100.25);
}

TEST(Mixer, PingPongLoopTurnsAtItsEnd) {
    MixerBench b(ramp(160), 4, 100, 50);
    b.place(149, 0x80000000, 1, 0);  // 149.5: the next step passes the end by 0.5
    b.mix(1);
    EXPECT_EQ(b.voice.direction, VOICE_BACKWARD);
    EXPECT_EQ(b.voice.positionInt, 149u);
    EXPECT_EQ(b.voice.positionFrac, 0x7FFFFFFFu);  // end - 0.5 - 2^-32
    b.mix(50);
    EXPECT_EQ(b.voice.direction, VOICE_FORWARD);
    EXPECT_GE(b.voice.positionInt, 100u);
}

TEST(Mixer, TheEmptySampleStopsWithoutReadingData) {
    PlayState state;
    clearVoices(state, 44100);
    Sample empty;
    state.voices[5].sample = &empty;
    state.voices[5].targetLeft = 100;
    std::vector<float> out(64, 0.0f);
    mixVoices(state, out.data(), 32);
    EXPECT_EQ(state.voices[5].sample, nullptr);
    for (float value : out) EXPECT_EQ(value, 0.0f);
}

TEST(Mixer, RampLengthAndClearedVoicesFollowTheRate) {
    PlayState state;
    clearVoices(state, 48000);
    EXPECT_EQ(state.rampLength, 139);
    EXPECT_FLOAT_EQ(state.rampReciprocal, 1.0f / 139);
    for (int i = 0; i < MIX_VOICES; ++i) {
        EXPECT_EQ(state.voices[size_t(i)].index, i);
        EXPECT_EQ(state.voices[size_t(i)].stepInt, 1u);
        EXPECT_EQ(state.voices[size_t(i)].sample, nullptr);
    }
}

TEST(Mixer, FadedPartnersRestWhileAChannelsSilentVoiceMoves) {
    MixerBench b(ramp(100), 2, 0, 100);
    b.settle(0, 0);
    b.mix(10);
    EXPECT_EQ(b.voice.positionInt, 0u);  // no channel's voice, nothing to hear: skipped
    b.state.channels[3].voice = &b.voice;
    b.mix(10);
    EXPECT_EQ(b.voice.positionInt, 10u);  // a channel's voice at volume 0 keeps its place
}

TEST(Mixer, ConvertBlockRoundsToEvenAndClamps) {
    // Seven frames: the first eight values take the vector path where there is one, the rest the
    // scalar loop after it.
    const float in[] = {32767.5f, -40000.0f, 2.5f,      3.5f, -2.5f, 0.49f, NAN,
                        40000.0f, 32767.5f,  -40000.0f, 2.5f, 3.5f,  -2.5f, NAN};
    const std::vector<int16_t> expected = {32767, -32768, 2, 4, -2, 0, -32768, 32767, 32767, -32768, 2, 4, -2, -32768};
    int16_t out[14];
    convertBlock(out, in, 7);
    EXPECT_EQ(std::vector<int16_t>(out, out + 14), expected);
    int16_t untouched = 7;
    convertBlock(&untouched, in, 0);
    EXPECT_EQ(untouched, 7);
}

// Loop ends hit exactly: the position must stay inside the sample data.
TEST(MixerHardening, PingPongFromLoopStartZeroStaysInTheData) {
    MixerBench b(ramp(8), 4, 0, 8);
    b.voice.direction = VOICE_BACKWARD;
    b.place(4, 0, 1, 0);
    b.mix(20);
    EXPECT_LT(b.voice.positionInt, 8u);
}

TEST(MixerHardening, ARestartWhileMovingBackwardTurnsAtTheLoop) {
    MixerBench b(ramp(300), 4, 200, 50);
    b.voice.direction = VOICE_BACKWARD;
    b.place(0, 0, 3, 0);  // a restart put the voice at 0, before the loop, moving backward
    b.mix(100);
    EXPECT_GE(b.voice.positionInt, 200u - 3);
    EXPECT_LT(b.voice.positionInt, 250u);
}

TEST(MixerHardening, BoundaryFramesAreExactForAwkwardSteps) {
    // A step whose low fraction bits the 24-bit shortcut would drop: the loop end must be met
    // on the right frame every time, never passed by a whole step.
    MixerBench b(ramp(1000), 2, 0, 997);
    b.place(0, 0, 7, 0xFFFFFF7F);
    for (int block = 0; block < 2000; ++block) {
        b.mix(13);
        ASSERT_LT(b.voice.positionInt, 997u);
    }
}

}  // namespace
