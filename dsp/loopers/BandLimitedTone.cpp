#include "BandLimitedTone.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace zu
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
}

BandLimitedTone::BandLimitedTone()
{
    // Index m is the m-th partial the shape uses: k = m + 1 for the saw, k = 2m + 1 for the others.
    for (int m = 0; m < maxPartials; ++m)
    {
        const auto sign = (m % 2 == 0) ? 1.0 : -1.0;
        const auto odd = (double) (2 * m + 1);
        sawWeights[(size_t) m] = (float) (2.0 / pi * sign / (m + 1));
        squareWeights[(size_t) m] = (float) (4.0 / pi / odd);
        triangleWeights[(size_t) m] = (float) (8.0 / (pi * pi) * sign / (odd * odd));
    }
}

int BandLimitedTone::partialCount (Shape shape, double frequency, double sampleRate) noexcept
{
    if (! (frequency > 0.0))
        return 0;

    // k counts while k x f < rate / 2.
    const auto limit = sampleRate * 0.5 / frequency;
    const auto harmonics = (int) std::ceil (limit) - 1;
    const auto count = shape == Shape::saw ? harmonics : (harmonics + 1) / 2;
    return std::clamp (count, 0, maxPartials);
}

float BandLimitedTone::evaluate (Shape shape, double phase, int partials) const noexcept
{
    partials = std::clamp (partials, 0, maxPartials);
    if (partials == 0)
        return 0.0f;

    const auto& weights = shape == Shape::saw ? sawWeights : shape == Shape::square ? squareWeights
                                                                                    : triangleWeights;
    const auto theta = 2.0 * pi * phase;
    const auto first = std::polar (1.0, theta);
    const auto step = shape == Shape::saw ? first : std::polar (1.0, 2.0 * theta);

    // Partial m sits at angle theta + m x stepAngle; lane j holds the block offset j.
    std::array<float, lanes> laneRe {}, laneIm {};
    auto lanePhasor = first;
    for (int j = 0; j < lanes; ++j)
    {
        laneRe[(size_t) j] = (float) lanePhasor.real();
        laneIm[(size_t) j] = (float) lanePhasor.imag();
        lanePhasor *= step;
    }
    const auto blockStep = lanePhasor / first; // step^lanes

    std::array<float, lanes> sums {};
    std::complex<double> block (1.0, 0.0);
    const auto fullBlocks = partials / lanes;
    const float* w = weights.data();

    for (int b = 0; b < fullBlocks; ++b, w += lanes)
    {
        const auto br = (float) block.real();
        const auto bi = (float) block.imag();
        for (int j = 0; j < lanes; ++j)
            sums[(size_t) j] += w[j] * (br * laneIm[(size_t) j] + bi * laneRe[(size_t) j]);
        block *= blockStep;
    }

    const auto br = (float) block.real();
    const auto bi = (float) block.imag();
    for (int j = 0; j < partials - fullBlocks * lanes; ++j)
        sums[(size_t) j] += w[j] * (br * laneIm[(size_t) j] + bi * laneRe[(size_t) j]);

    float total = 0.0f;
    for (auto s : sums)
        total += s;
    return total;
}
} // namespace zu
