#include "BandLimitedTone.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace zu
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double twoPi = 2.0 * pi;

    // The tail converges fast only while |v / (1 - v)| stays well below a: near the tone's jumps
    // and corners the partials are summed instead.
    constexpr double tailReach = 32.0;

    struct Complex
    {
        double re = 0.0, im = 0.0;
    };

    Complex operator* (Complex x, Complex y) noexcept { return { x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re }; }

    Complex unitAt (double turns) noexcept
    {
        const auto angle = twoPi * (turns - std::floor (turns));
        return { std::cos (angle), std::sin (angle) };
    }

    // Sum over j >= 0 of v^j / (a + j)^power (|v| = 1) by Euler's transform:
    // (1 / (1 - v)) x the sum over n of q^n x (the n-th forward difference at 0), q = v / (1 - v).
    bool tailSum (Complex v, const BandLimitedTone::TailWeights& weights, Complex& sum) noexcept
    {
        const Complex d { 1.0 - v.re, -v.im };
        const auto d2 = d.re * d.re + d.im * d.im;
        if (d2 * weights.a * weights.a < tailReach * tailReach)
            return false;

        const Complex c { d.re / d2, -d.im / d2 };
        const auto q = v * c;
        Complex qn { 1.0, 0.0 }, acc;
        const auto tiny = 1.0e-22 * weights.values[0] * weights.values[0];
        for (const auto w : weights.values)
        {
            const Complex term { qn.re * w, qn.im * w };
            acc.re += term.re;
            acc.im += term.im;
            if (term.re * term.re + term.im * term.im < tiny)
                break;
            qn = qn * q;
        }
        sum = c * acc;
        return true;
    }
} // namespace

BandLimitedTone::BandLimitedTone()
{
    // Index m is the m-th partial the shape uses: k = m + 1 for the saw, k = 2m + 1 for the others.
    for (int m = 0; m < maxPartials; ++m)
    {
        const auto sign = (m % 2 == 0) ? 1.0 : -1.0;
        const auto odd = (double) (2 * m + 1);
        sawWeights[(size_t) m] = 2.0 / pi * sign / (m + 1);
        squareWeights[(size_t) m] = 4.0 / pi / odd;
        triangleWeights[(size_t) m] = 8.0 / (pi * pi) * sign / (odd * odd);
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

// The partial sum is the infinite series (the ideal wave, in closed form) minus its tail above the
// last partial; the tail is a short, rapidly converging series away from the wave's discontinuities.
// The forward differences of 1 / (a + j) at 0 are (-1)^n n! / (a (a + 1) ... (a + n)); those of
// 1 / (a + j)^2 carry the extra factor 1 / a + ... + 1 / (a + n).
const BandLimitedTone::TailWeights& BandLimitedTone::tailWeights (double a, int power) const noexcept
{
    auto& weights = power == 1 ? linearTail : squaredTail;
    if (weights.a == a)
        return weights;
    weights.a = a;
    double difference = 1.0 / a, harmonic = 1.0 / a;
    for (size_t n = 0; n < weights.values.size(); ++n)
    {
        weights.values[n] = power == 1 ? difference : difference * harmonic;
        const auto next = 1.0 / (a + (double) n + 1.0);
        difference *= -(double) (n + 1) * next;
        harmonic += next;
    }
    return weights;
}

bool BandLimitedTone::closedForm (Shape shape, double phase, int partials, double& value) const noexcept
{
    const auto p = phase - std::floor (phase);
    const auto theta = twoPi * p;
    Complex sum;
    switch (shape)
    {
        case Shape::saw:
        {
            // sum of (-1)^(k+1) sin (k theta) / k = sum of sin (k phi) / k with phi = pi - theta.
            const auto n1 = (double) partials + 1.0;
            if (! tailSum ({ -std::cos (theta), std::sin (theta) }, tailWeights (n1, 1), sum))
                return false;
            auto lead = unitAt (-n1 * p);
            if (partials % 2 == 0)
                lead = { -lead.re, -lead.im };
            const auto ideal = p < 0.5 ? 2.0 * p : 2.0 * p - 2.0;
            value = ideal - 2.0 / pi * (lead * sum).im;
            return true;
        }
        case Shape::square:
        {
            if (! tailSum (unitAt (2.0 * p), tailWeights (partials + 0.5, 1), sum))
                return false;
            const auto lead = unitAt ((2.0 * partials + 1.0) * p);
            value = (p < 0.5 ? 1.0 : -1.0) - 2.0 / pi * (lead * sum).im;
            return true;
        }
        case Shape::triangle:
        {
            const auto z2 = unitAt (2.0 * p);
            if (! tailSum ({ -z2.re, -z2.im }, tailWeights (partials + 0.5, 2), sum))
                return false;
            auto lead = unitAt ((2.0 * partials + 1.0) * p);
            if (partials % 2 == 1)
                lead = { -lead.re, -lead.im };
            const auto ideal = p < 0.25 ? 4.0 * p : p < 0.75 ? 2.0 - 4.0 * p
                                                             : 4.0 * p - 4.0;
            value = ideal - 2.0 / (pi * pi) * (lead * sum).im;
            return true;
        }
    }
    return false;
}

float BandLimitedTone::evaluate (Shape shape, double phase, int partials) const noexcept
{
    partials = std::clamp (partials, 0, maxPartials);
    if (partials == 0)
        return 0.0f;

    if (double value = 0.0; closedForm (shape, phase, partials, value))
        return (float) value;
    return sumPartials (shape, phase, partials);
}

float BandLimitedTone::sumPartials (Shape shape, double phase, int partials) const noexcept
{
    const auto& weights = shape == Shape::saw ? sawWeights : shape == Shape::square ? squareWeights
                                                                                    : triangleWeights;
    const auto theta = 2.0 * pi * phase;
    const auto first = std::polar (1.0, theta);
    const auto step = shape == Shape::saw ? first : std::polar (1.0, 2.0 * theta);

    // Partial m sits at angle theta + m x stepAngle; lane j holds the block offset j.
    std::array<double, lanes> laneRe {}, laneIm {};
    auto lanePhasor = first;
    for (int j = 0; j < lanes; ++j)
    {
        laneRe[(size_t) j] = lanePhasor.real();
        laneIm[(size_t) j] = lanePhasor.imag();
        lanePhasor *= step;
    }
    const auto blockStep = lanePhasor / first; // step^lanes

    std::array<double, lanes> sums {};
    std::complex<double> block (1.0, 0.0);
    const auto fullBlocks = partials / lanes;
    const double* w = weights.data();

    for (int b = 0; b < fullBlocks; ++b, w += lanes)
    {
        const auto br = block.real();
        const auto bi = block.imag();
        for (int j = 0; j < lanes; ++j)
            sums[(size_t) j] += w[j] * (br * laneIm[(size_t) j] + bi * laneRe[(size_t) j]);
        block *= blockStep;
    }

    const auto br = block.real();
    const auto bi = block.imag();
    for (int j = 0; j < partials - fullBlocks * lanes; ++j)
        sums[(size_t) j] += w[j] * (br * laneIm[(size_t) j] + bi * laneRe[(size_t) j]);

    double total = 0.0;
    for (auto s : sums)
        total += s;
    return (float) total;
}
} // namespace zu
