#pragma once

#include <array>

namespace zu
{
// A tone's band-limited sum of sine partials, exact to far below -100 dB of the naive sum: the ideal
// wave minus a closed-form tail, a few dozen operations per sample whatever the partial count; near
// the wave's jumps and corners, where the tail converges slowly, the partials are summed from
// products of a few phasors.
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

    // The coefficients of a tail sum over 1 / (a + j)^power, kept for the last a.
    struct TailWeights
    {
        double a = 0.0;
        std::array<double, 32> values {};
    };

private:
    bool closedForm (Shape shape, double phase, int partials, double& value) const noexcept;
    const TailWeights& tailWeights (double a, int power) const noexcept;
    float sumPartials (Shape shape, double phase, int partials) const noexcept;

    static constexpr int lanes = 8;
    std::array<double, maxPartials> sawWeights {}, squareWeights {}, triangleWeights {};
    // Filled on first use of a partial count; only the audio thread evaluates.
    mutable TailWeights linearTail, squaredTail;
};
} // namespace zu
