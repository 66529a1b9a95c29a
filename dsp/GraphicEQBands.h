#pragma once

#include <array>

namespace zu::dsp
{
// The band counts a graphic EQ offers, as its "Bands" choice lists them.
inline constexpr std::array<int, 5> graphicBandCounts { 10, 15, 31, 61, 121 };
inline constexpr std::array<const char*, 5> graphicBandCountNames { "10", "15", "31", "61", "121" };

// The offered count nearest to any count (the lower one on a tie).
constexpr int nearestGraphicBandCount (int count) noexcept
{
    int best = graphicBandCounts[0];
    for (auto c : graphicBandCounts)
        if ((c > count ? c - count : count - c) < (best > count ? best - count : count - best))
            best = c;
    return best;
}
} // namespace zu::dsp
