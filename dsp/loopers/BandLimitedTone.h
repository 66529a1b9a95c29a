#pragma once

#include <array>

namespace zu
{
// Sums a tone's sine partials exactly, without a sine call per partial: every partial comes from
// products of a few phasors (double precision across blocks, single within one), so a 20 Hz saw at
// 96 kHz costs a fraction of the naive sum while staying far below -100 dB of it.
class BandLimitedTone
{
public:
    enum class Shape
    {
        saw,
        square,
        triangle
    };

    static constexpr int maxPartials = 8192;

    BandLimitedTone();

    // The number of partials below half the sample rate for the shape at frequency f.
    static int partialCount (Shape shape, double frequency, double sampleRate) noexcept;

    // The shape's band-limited value at phase 0..1 with the given partial count.
    float evaluate (Shape shape, double phase, int partials) const noexcept;

private:
    static constexpr int lanes = 8;
    std::array<float, maxPartials> sawWeights {}, squareWeights {}, triangleWeights {};
};
} // namespace zu
