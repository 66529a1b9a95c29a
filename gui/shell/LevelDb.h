#pragma once

#include <cmath>

namespace zu::gui
{
// A linear peak as the meters show it: 20 log10, with anything not above 0 (or below -100 dB) at -100.
inline float peakToMeterDb (float linear) noexcept
{
    if (! (linear > 0.0f))
        return -100.0f;
    const auto dB = 20.0f * std::log10 (linear);
    return dB < -100.0f ? -100.0f : dB;
}
} // namespace zu::gui
