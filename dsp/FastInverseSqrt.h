#pragma once

#include <bit>
#include <cstdint>

namespace zu::dsp
{
// Bit-level estimate of 1/sqrt(x) refined by one Newton step (relative error below 0.2 %), for
// positive x; cheap enough for per-band and per-lag normalisation.
inline float fastInverseSqrt (float x) noexcept
{
    const auto estimate = std::bit_cast<float> (std::uint32_t { 1597463007u } - (std::bit_cast<std::uint32_t> (x) >> 1));
    return estimate * (1.5f - 0.5f * x * estimate * estimate);
}
} // namespace zu::dsp
