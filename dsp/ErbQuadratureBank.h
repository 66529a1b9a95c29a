#pragma once

#include <array>

namespace zu::dsp
{
// 32 analytic band-pass filters spaced on the ERB scale. Each band's complex output z is raised to
// the second or third power and normalised, which doubles or triples the band's frequency.
class ErbQuadratureBank
{
public:
    static constexpr int numBands = 32;

    // Band i lands at ERB number start + 4i/density after the frequency is multiplied by divisor.
    void design (double divisor, double start, double density, double sampleRate);

    // Mode 1 sums Re(z^2)/|z|, mode 2 sums Re(z^3)/|z|^2; any other mode gives 0.
    float process (float x, int mode) noexcept;

private:
    enum Row
    {
        a1,
        a2,
        b0,
        b1,
        b2,
        c1,
        c2,
        d1,
        d2,
        s1,
        s2,
        s3,
        s4,
        s5,
        s6,
        numRows
    };

    template <int mode>
    float processBands (float x) noexcept;

    // Row-major (every band's a1, then every band's a2, ...) so that the bands run side by side.
    alignas (16) std::array<std::array<float, numBands>, numRows> rows {};
};
} // namespace zu::dsp
