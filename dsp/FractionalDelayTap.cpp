/*
 * Writes at one sample per step and reads at speed samples per step, interpolating linearly and
 * fading the output by the distance between the heads. The phase given to prepare fixes where
 * reading starts, and reset returns there but keeps the speed.
 */
#include "dsp/FractionalDelayTap.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
void FractionalDelayTap::prepare (double sampleRate, float startPhase)
{
    // 48 kHz gives 2880 samples; the minimum of one keeps the indices valid at tiny rates.
    length = (std::uint64_t) std::max (1.0, 0.06 * sampleRate);
    buffer.assign ((size_t) (2 * length), 0.0f);
    lengthAsFloat = (float) length;
    phase = startPhase;
    readPosition = phase * lengthAsFloat;
    writeIndex = 0;
    speed = 1.0f;
}

void FractionalDelayTap::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    readPosition = phase * lengthAsFloat;
}

float FractionalDelayTap::process (float x) noexcept
{
    buffer[(size_t) writeIndex] = x;
    buffer[(size_t) (writeIndex + length)] = x;

    const float p = readPosition;
    const auto k = (size_t) p;
    const float f = p - (float) k;
    const float y = (1.0f - f) * buffer[k] + f * buffer[k + 1];

    readPosition = p + speed;
    // One subtraction is enough only while speed lies between zero and the length.
    if (readPosition >= lengthAsFloat)
        readPosition -= lengthAsFloat;

    if (++writeIndex == length)
        writeIndex = 0;

    const auto w = (float) writeIndex;
    const float d = (readPosition >= w ? readPosition - w : readPosition - w + lengthAsFloat) / lengthAsFloat;

    // A parabolic approximation of cos(2 pi d): the gain (1 - cos 2 pi d) / 2 is 0 where the heads meet.
    const float t = d - std::floor (d + 0.25f) - 0.25f;
    // At d = 0, t is -0.25 and v is 1, so the gain is 0; at d = 0.5, v is -1 and the gain is 1.
    const float u = 16.0f * t * (std::abs (t) - 0.5f);
    const float v = u + 0.225f * u * (std::abs (u) - 1.0f);
    return 0.5f * (1.0f - v) * y;
}
} // namespace zu::dsp
