#pragma once

#include <vector>

// Waveforms in the spirit of a 1980s sound chip, as floats in -1..1. Everything is computed
// with basic arithmetic only, so the bytes come out the same on every compiler and library.

namespace synth {

// sin(2 pi turns) and exp(x), from series rather than the maths library.
double sineTurns(double turns);
double exponential(double x);

// One cycle of n samples, band-limited to the harmonics the cycle can hold.
std::vector<float> pulseCycle(int n, double width);
std::vector<float> triangleCycle(int n);
std::vector<float> sawCycle(int n);

// `cycles` pulse cycles whose width sweeps from minWidth to maxWidth and back: a loop that
// plays as pulse-width modulation.
std::vector<float> pulseSweep(int n, int cycles, double minWidth, double maxWidth);

// Noise from a 23-bit shift register, brightened by a first-order high-pass; loops cleanly.
std::vector<float> noise(int length);

// One-shot drums at the given sample rate.
std::vector<float> kick(double rate);
std::vector<float> snare(double rate);
std::vector<float> tom(double rate);

}  // namespace synth
