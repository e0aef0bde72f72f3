/*
 * Builds sample data from two sources: looping cycles are summed harmonic by harmonic, and drums
 * are stepped sample by sample with a running phase and exponential decays. The cycle builders
 * differ only in the amplitude and phase they hand to a shared summing routine, and the snare
 * layers the noise generator over a tone. Sine and exponential come from the local series, and
 * phases are counted in turns, not radians. No state is kept between calls, so equal arguments
 * give equal samples.
 */
#include "tools/assetgen/music/Synth.h"

#include <cmath>

namespace synth {

namespace {

const double PI = 3.14159265358979323846;

// Scales so that the largest magnitude becomes `peak`. An empty or silent wave is left alone,
// which avoids dividing by zero.
void normalise(std::vector<float>& wave, double peak) {
    double largest = 0;
    for (float v : wave) largest = std::fabs(v) > largest ? std::fabs(v) : largest;
    if (largest == 0) return;
    for (float& v : wave) v = static_cast<float>(v * peak / largest);
}

// Sum of cosine harmonics with amplitudes amp(k), softened by the Lanczos factor so the
// band-limited edges ring less.
template <typename Amplitude>
std::vector<float> additive(int n, Amplitude amp) {
    // Stops one short of n / 2, the highest frequency n samples can hold: 64 samples carry
    // harmonics 1 to 31.
    const int top = n / 2 - 1;
    std::vector<float> wave(n);
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (int k = 1; k <= top; ++k) {
            const double x = static_cast<double>(k) / (top + 1);
            // sin(pi x) / (pi x), close to 1 for low harmonics and near 0 at the top one. k starts
            // at 1, so x is never zero.
            const double sigma = sineTurns(x / 2) / (PI * x);
            double a = 0, phase = 0;
            amp(k, a, phase);
            sum += a * sigma * sineTurns(static_cast<double>(k) * i / n + phase);
        }
        wave[i] = static_cast<float>(sum);
    }
    normalise(wave, 1.0);
    return wave;
}

std::vector<float> pulseWithWidth(int n, double width) {
    // A pulse high for `width` of the cycle: sine series of the rectangle centred on width/2.
    return additive(n, [width](int k, double& a, double& phase) {
        // The amplitude vanishes where k * width is whole: at width 0.5 the even harmonics drop
        // out, leaving a square wave. The constant term is left out, so the pulse carries no
        // offset.
        a = 2.0 / (PI * k) * sineTurns(k * width / 2);
        phase = 0.25 - k * width / 2;  // cosine centred on the middle of the high part
    });
}

}  // namespace

// Folds the angle into a quarter turn, where ten series terms suffice. For 0.8 turns, t becomes
// 0.3 with the sign flipped, then 0.2, giving about -0.951. Using floor makes negative turns wrap
// correctly too.
double sineTurns(double turns) {
    double t = turns - std::floor(turns);  // 0..1
    double sign = 1;
    if (t >= 0.5) {
        t -= 0.5;
        sign = -1;
    }
    if (t > 0.25) t = 0.5 - t;  // 0..0.25
    const double x = t * 2 * PI;
    const double x2 = x * x;
    double term = x, sum = x;
    for (int i = 1; i <= 9; ++i) {
        term *= -x2 / ((2 * i) * (2 * i + 1));
        sum += term;
    }
    return sign * sum;
}

// Halves x until the series converges fast, then squares the result once per halving, as exp(x) =
// exp(x/2)^2. For -3 it sums at -0.375 and squares three times.
double exponential(double x) {
    int halvings = 0;
    while (std::fabs(x) > 0.5) {
        x /= 2;
        ++halvings;
    }
    double term = 1, sum = 1;
    for (int i = 1; i <= 12; ++i) {
        term *= x / i;
        sum += term;
    }
    while (halvings-- > 0) sum *= sum;
    return sum;
}

std::vector<float> pulseCycle(int n, double width) { return pulseWithWidth(n, width); }

std::vector<float> triangleCycle(int n) {
    return additive(n, [](int k, double& a, double& phase) {
        // Odd harmonics only, falling with k squared; the quarter-turn phase puts the crest at
        // sample 0.
        a = (k % 2) ? 8.0 / (PI * PI * k * k) : 0.0;
        phase = 0.25;
    });
}

std::vector<float> sawCycle(int n) {
    return additive(n, [](int k, double& a, double& phase) {
        a = 2.0 / (PI * k);
        phase = 0;
    });
}

std::vector<float> pulseSweep(int n, int cycles, double minWidth, double maxWidth) {
    std::vector<float> wave;
    for (int c = 0; c < cycles; ++c) {
        // With 8 cycles, rise runs 0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25. The narrowest width is
        // not repeated at the end, because the loop returns to it.
        const double along = 2.0 * c / cycles;  // 0..2: up, then down
        const double rise = along < 1 ? along : 2 - along;
        const std::vector<float> cycle = pulseWithWidth(n, minWidth + (maxWidth - minWidth) * rise);
        wave.insert(wave.end(), cycle.begin(), cycle.end());
    }
    return wave;
}

std::vector<float> noise(int length) {
    std::vector<float> wave(length);
    // The start value must not be zero: the feedback would then stay zero for good.
    unsigned reg = 0x7FFFF8;
    float previous = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned bit = ((reg >> 22) ^ (reg >> 17)) & 1;
        reg = ((reg << 1) | bit) & 0x7FFFFF;
        const float white = static_cast<float>(reg & 0xFF) / 127.5f - 1.0f;
        wave[i] = white - 0.6f * previous;
        previous = white;
    }
    normalise(wave, 1.0);
    return wave;
}

std::vector<float> kick(double rate) {
    const int length = static_cast<int>(rate * 0.28);
    std::vector<float> wave(length);
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        const double t = i / rate;
        // Pitch drops from 198 Hz towards 48 Hz. Adding freq / rate each sample keeps the phase
        // continuous while the frequency moves.
        const double freq = 48 + 150 * exponential(-t / 0.028);
        phase += freq / rate;
        const double body = sineTurns(phase) * exponential(-t / 0.11);
        const double click = (t < 0.004) ? (1 - t / 0.004) * 0.5 : 0;
        wave[i] = static_cast<float>(body + click);
    }
    normalise(wave, 1.0);
    return wave;
}

std::vector<float> snare(double rate) {
    const int length = static_cast<int>(rate * 0.22);
    const std::vector<float> hiss = noise(length);
    std::vector<float> wave(length);
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        const double t = i / rate;
        phase += (185 + 60 * exponential(-t / 0.01)) / rate;
        const double tone = sineTurns(phase) * exponential(-t / 0.045);
        // The hiss fades more slowly than the tone, so the tail is mostly noise.
        wave[i] = static_cast<float>(0.55 * tone + 0.8 * hiss[i] * exponential(-t / 0.065));
    }
    normalise(wave, 1.0);
    return wave;
}

std::vector<float> tom(double rate) {
    const int length = static_cast<int>(rate * 0.3);
    std::vector<float> wave(length);
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        const double t = i / rate;
        phase += (95 + 70 * exponential(-t / 0.06)) / rate;
        const double p = phase - std::floor(phase);
        // Maps the fraction of a turn to a triangle: -1 at 0, 1 at 0.5, back to -1 at 1.
        const double tri = p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
        wave[i] = static_cast<float>(tri * exponential(-t / 0.12));
    }
    normalise(wave, 1.0);
    return wave;
}

}  // namespace synth
