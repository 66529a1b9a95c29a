#pragma once

#include <cstdint>
#include <vector>

namespace zu::dsp
{
// A 60 ms delay line read by a head slower than the write head, faded by a Hann-shaped window of
// the head distance so that the jump when the heads meet is silent. Two taps half a cycle apart
// sum to a continuous signal at speed times the input frequency.
class FractionalDelayTap
{
public:
    void prepare (double sampleRate, float startPhase);
    void setSpeed (float newSpeed) noexcept { speed = newSpeed; }
    void reset() noexcept;
    float process (float x) noexcept;

private:
    // Every sample is stored twice, at w and at w + N, so reading index k + 1 never wraps.
    std::vector<float> buffer;
    std::uint64_t writeIndex = 0;
    float readPosition = 0.0f;
    std::uint64_t length = 0;
    float speed = 1.0f;
    float phase = 0.0f;
    float lengthAsFloat = 0.0f;
};
} // namespace zu::dsp
