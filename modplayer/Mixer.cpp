#include "modplayer/Mixer.h"

#include "modplayer/PlayState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Positions and steps are 32.32 fixed point. While a voice renders they are held as signed 64-bit
// numbers, so a position that passes the loop start moving backward stays comparable.
namespace {

constexpr int PING_PONG_TURNS = 64;

// One output frame, left and right, in the compiler's portable vectors: both sides are added
// with one operation wherever the target has vector registers.
using Stereo = double __attribute__((vector_size(16)));
using StereoFloat = float __attribute__((vector_size(8)));

int64_t positionOf(const Voice& voice) {
    return static_cast<int64_t>((uint64_t(voice.positionInt) << 32) | voice.positionFrac);
}

int64_t stepOf(const Voice& voice) { return static_cast<int64_t>((uint64_t(voice.stepInt) << 32) | voice.stepFrac); }

void storePosition(Voice& voice, int64_t position) {
    voice.positionInt = static_cast<uint32_t>(uint64_t(position) >> 32);
    voice.positionFrac = static_cast<uint32_t>(position);
}

int64_t fixed(uint32_t samples) { return int64_t(samples) << 32; }

// Frames until the position reaches or passes the loop boundary in its direction; -1 when the
// boundary lies 2^24 samples or more away. A position already at or past it gives 0.
int64_t framesToBoundary(const Voice& voice, int64_t position, int64_t step) {
    const Sample& sample = *voice.sample;
    int64_t distance =
        voice.direction == VOICE_BACKWARD ? position - fixed(sample.loopStart) : fixed(sample.loopEnd()) - position;
    if (distance <= 0) return 0;
    if ((distance >> 32) >= (int64_t(1) << 24)) return -1;
    return (distance + step - 1) / step;
}

float rampStep(int target, int current, const PlayState& state) {
    return float((target - current / 256) * (1.0f / 255) * state.rampReciprocal);
}

// Goes on with the running ramp while the targets stay, else starts one towards new targets.
// Returns whether a ramp runs.
bool setUpRamp(Voice& voice, const PlayState& state) {
    if (voice.rampFramesLeft > 0 && voice.targetLeft == voice.lastTargetLeft &&
        voice.targetRight == voice.lastTargetRight)
        return true;
    voice.lastTargetLeft = voice.targetLeft;
    voice.lastTargetRight = voice.targetRight;
    bool left = voice.targetLeft != voice.currentLeft / 256;
    bool right = voice.targetRight != voice.currentRight / 256;
    voice.rampStepLeft = left ? rampStep(voice.targetLeft, voice.currentLeft, state) : 0.0f;
    voice.rampStepRight = right ? rampStep(voice.targetRight, voice.currentRight, state) : 0.0f;
    voice.rampFramesLeft = left || right ? state.rampLength : 0;
    return voice.rampFramesLeft > 0;
}

void settleRamp(Voice& voice) {
    voice.rampStepLeft = 0;
    voice.rampStepRight = 0;
    voice.currentLeft = voice.targetLeft * 256;
    voice.currentRight = voice.targetRight * 256;
}

constexpr int64_t INTERPOLATION_ONE = int64_t(1) << 31;

// Linear interpolation between the sample at the position and the next one, in units of 2^-31,
// in integers: the 31-bit fraction times a 17-bit difference fits 48 bits, so the double of it is
// exactly what interpolating in floating point gives, for one conversion instead of three.
inline int64_t interpolated(const int16_t* data, int64_t position) {
    uint32_t whole = static_cast<uint32_t>(uint64_t(position) >> 32);
    int64_t fraction = static_cast<uint32_t>(position) >> 1;
    int64_t here = data[whole];
    return here * INTERPOLATION_ONE + fraction * (data[whole + 1] - here);
}

inline double sampleAt(const int16_t* data, int64_t position) {
    return double(interpolated(data, position)) * (1.0 / INTERPOLATION_ONE);
}

// The product is formed in double precision and the sum rounded once to float, as a scalar
// out = float(out + value * gain) would.
inline void addFrame(float* out, double value, Stereo gain) {
    StereoFloat frame;
    std::memcpy(&frame, out, sizeof frame);
    frame = __builtin_convertvector(__builtin_convertvector(frame, Stereo) + value * gain, StereoFloat);
    std::memcpy(out, &frame, sizeof frame);
}

int64_t renderSteady(float* out, int frames, const int16_t* data, int64_t position, int64_t step, Stereo gain) {
    int i = 0;
    for (; i + 1 < frames; i += 2) {
        double first = sampleAt(data, position);
        double second = sampleAt(data, position + step);
        addFrame(out + 2 * i, first, gain);
        addFrame(out + 2 * i + 2, second, gain);
        position += 2 * step;
    }
    if (i < frames) {
        addFrame(out + 2 * i, sampleAt(data, position), gain);
        position += step;
    }
    return position;
}

// The single-precision path, four frames a pass: the two neighbours of each position come in one
// 32-bit load, the low 32 bits of the four positions (their fractions) step along in one vector,
// and the interpolation, the gains and the sums are in float. It stays within a rounding step or
// two of the double-precision path.
using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));
using Words = uint32_t __attribute__((vector_size(16)));

constexpr float FRACTION_SCALE = 1.0f / INTERPOLATION_ONE;

// The sample at the position in the low half (on a little-endian host), the next one in the high.
inline int32_t neighbours(const int16_t* data, int64_t position) {
    int32_t pair;
    std::memcpy(&pair, data + (uint64_t(position) >> 32), sizeof pair);
    return pair;
}

inline float sampleAtSingle(const int16_t* data, int64_t position) {
    float here = data[uint64_t(position) >> 32];
    float next = data[(uint64_t(position) >> 32) + 1];
    return here + float(static_cast<uint32_t>(position) >> 1) * FRACTION_SCALE * (next - here);
}

inline void addFour(float* out, Floats values, Floats gain) {
    Floats first, second;
    std::memcpy(&first, out, sizeof first);
    std::memcpy(&second, out + 4, sizeof second);
    first += __builtin_shufflevector(values, values, 0, 0, 1, 1) * gain;
    second += __builtin_shufflevector(values, values, 2, 2, 3, 3) * gain;
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + 4, &second, sizeof second);
}

int64_t renderSteadySingle(float* out, int frames, const int16_t* data, int64_t position, int64_t step, Floats gain) {
    const auto fractionStep = static_cast<uint32_t>(step);
    Words fraction = static_cast<uint32_t>(position) + Words{0, 1, 2, 3} * fractionStep;
    int i = 0;
    for (; i + 3 < frames; i += 4) {
        Ints pairs = {neighbours(data, position), neighbours(data, position + step),
                      neighbours(data, position + 2 * step), neighbours(data, position + 3 * step)};
        Ints low = Ints(Words(pairs) << 16) >> 16, high = pairs >> 16;
        Ints here = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? low : high;
        Ints next = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? high : low;
        Floats weight = __builtin_convertvector(Ints(fraction >> 1), Floats) * FRACTION_SCALE;
        Floats values = __builtin_convertvector(here, Floats) + weight * __builtin_convertvector(next - here, Floats);
        addFour(out + 2 * i, values, gain);
        position += 4 * step;
        fraction += 4 * fractionStep;
    }
    for (; i < frames; ++i) {
        float value = sampleAtSingle(data, position);
        out[2 * i] += value * gain[0];
        out[2 * i + 1] += value * gain[1];
        position += step;
    }
    return position;
}

// The gains move by their steps after every frame; addFrame adds one frame at the gains reached.
template <typename AddFrame>
int64_t renderRamp(Voice& voice, float* out, int frames, int64_t position, int64_t step, AddFrame addFrame) {
    StereoFloat gain = {float(voice.currentLeft) / 256.0f / 255.0f, float(voice.currentRight) / 256.0f / 255.0f};
    const StereoFloat gainStep = {voice.rampStepLeft, voice.rampStepRight};
    for (int i = 0; i < frames; ++i) {
        addFrame(out + 2 * i, position, gain);
        gain += gainStep;
        position += step;
    }
    voice.currentLeft = int(std::lround(double(gain[0]) * 255.0 * 256.0));
    voice.currentRight = int(std::lround(double(gain[1]) * 255.0 * 256.0));
    return position;
}

int64_t renderRampSpan(Voice& voice, const PlayState& state, float* out, int frames, const int16_t* data,
                       int64_t position, int64_t step) {
    if (state.plainMix)
        return renderRamp(voice, out, frames, position, step, [data](float* frame, int64_t at, StereoFloat gain) {
            addFrame(frame, sampleAt(data, at), __builtin_convertvector(gain, Stereo));
        });
    return renderRamp(voice, out, frames, position, step, [data](float* frame, int64_t at, StereoFloat gain) {
        StereoFloat sum;
        std::memcpy(&sum, frame, sizeof sum);
        sum += sampleAtSingle(data, at) * gain;
        std::memcpy(frame, &sum, sizeof sum);
    });
}

int64_t renderSteadySpan(const Voice& voice, const PlayState& state, float* out, int frames, const int16_t* data,
                         int64_t position, int64_t step) {
    if (voice.targetLeft == 0 && voice.targetRight == 0) return position + frames * step;  // silence: nothing to add
    double left = voice.targetLeft / 255.0, right = voice.targetRight / 255.0;
    if (state.plainMix) return renderSteady(out, frames, data, position, step, Stereo{left, right});
    return renderSteadySingle(out, frames, data, position, step,
                              Floats{float(left), float(right), float(left), float(right)});
}

// Ping-pong: mirror the position at the loop ends until it lies inside the loop.
void reflect(Voice& voice, int64_t& position, int64_t start, int64_t end) {
    for (int turn = 0; turn < PING_PONG_TURNS; ++turn) {
        if (voice.direction == VOICE_BACKWARD) {
            position = 2 * start - position - 1;
            voice.direction = VOICE_FORWARD;
            if (position < end) break;
        } else {
            position = 2 * end - position - 1;
            voice.direction = VOICE_BACKWARD;
            if (position >= start) break;
        }
    }
    // A position that hit a loop start of 0 exactly, or folds that never settle: stay in the data.
    if (position < 0 || position >= end) position = position < 0 ? 0 : start;
}

// At the loop boundary: wrap or reflect the position. False when the sample does not loop.
bool turnAtBoundary(Voice& voice, int64_t& position) {
    const Sample& sample = *voice.sample;
    if (sample.loopLength == 0) return false;
    int64_t start = fixed(sample.loopStart);
    int64_t end = fixed(sample.loopEnd());
    if (sample.loopType == 2) {
        if (position >= end) position = start + (position - start) % fixed(sample.loopLength);
        return true;
    }
    if (sample.loopType == 4) {
        reflect(voice, position, start, end);
        return true;
    }
    return false;
}

// Renders one voice in spans that end at a loop boundary or at the end of a volume ramp.
void mixVoice(Voice& voice, const PlayState& state, float* out, int frameCount) {
    int64_t position = positionOf(voice);
    const int64_t step = stepOf(voice);
    const int16_t* data = voice.sample->data.data();
    int done = 0;
    for (;;) {
        int frames = frameCount - done;
        int64_t toBoundary = framesToBoundary(voice, position, step);
        bool boundary = toBoundary >= 0 && toBoundary <= frames;
        if (boundary) frames = int(toBoundary);
        bool ramp = setUpRamp(voice, state);
        bool rampCut = ramp && frames > voice.rampFramesLeft;
        if (rampCut) frames = voice.rampFramesLeft;
        int64_t signedStep = voice.direction == VOICE_BACKWARD ? -step : step;
        float* span = out + 2 * done;
        position = ramp ? renderRampSpan(voice, state, span, frames, data, position, signedStep)
                        : renderSteadySpan(voice, state, span, frames, data, position, signedStep);
        done += frames;
        if (ramp) {
            voice.rampFramesLeft -= frames;
            if (voice.rampFramesLeft == 0) settleRamp(voice);
            if (rampCut) {
                if (done < frameCount) continue;
                break;
            }
        }
        if (!boundary) break;
        if (!turnAtBoundary(voice, position)) {
            voice.sample = nullptr;
            position = 0;
            break;
        }
        if (done >= frameCount) break;
    }
    storePosition(voice, position);
}

// A voice that has faded out after handing its channel to its partner adds nothing, and
// its position is never heard again: the next note on the channel overwrites it whole.
// (A channel's own voice keeps moving even when silent: its volume may come back.)
bool audible(const Voice& voice) {
    return voice.targetLeft || voice.targetRight || voice.currentLeft || voice.currentRight || voice.rampFramesLeft;
}

}  // namespace

void clearVoices(PlayState& state, int outputRate) {
    state.rampLength = outputRate * 128 / 44100;
    if (state.rampLength < 1) state.rampLength = 1;
    state.rampReciprocal = 1.0f / float(state.rampLength);
    for (int i = 0; i < MIX_VOICES; ++i) {
        state.voices[i] = Voice{};
        state.voices[i].index = i;
        state.voices[i].stepInt = 1;
    }
}

void mixVoices(PlayState& state, float* out, int frameCount) {
    if (frameCount < 1) return;
    uint64_t channelVoices = 0;
    for (const Channel& channel : state.channels)
        if (channel.voice) channelVoices |= uint64_t(1) << channel.voice->index;
    for (Voice& voice : state.voices)
        if (voice.sample && (audible(voice) || (channelVoices >> voice.index & 1)))
            mixVoice(voice, state, out, frameCount);
}

void convertBlock(int16_t* dst, const float* src, int frameCount) {
    if (frameCount < 1 || !dst || !src) return;
    int count = 2 * frameCount, i = 0;
#ifdef __SSE2__
    // Eight values a pass: clamp (maxps keeps its second operand for NaN, which gives -32768 as
    // below), round in the current rounding mode and pack.
    const __m128 low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    for (; i + 7 < count; i += 8) {
        __m128 first = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(src + i), low), high);
        __m128 second = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(src + i + 4), low), high);
        __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(first), _mm_cvtps_epi32(second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), packed);
    }
#endif
    // Adding and taking away 1.5 * 2^23 rounds a float below 2^22 in magnitude to an integer in the
    // current rounding mode, as lrint does, without a call.
    constexpr float ROUNDER = 12582912.0f;
    for (; i < count; ++i) {
        float value = std::min(32767.0f, std::max(-32768.0f, src[i]));  // NaN gives -32768
        dst[i] = int16_t(int32_t((value + ROUNDER) - ROUNDER));
    }
}
