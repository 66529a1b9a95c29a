#pragma once

#include <atomic>
#include <vector>

namespace zu::dsp
{
// The 256-sample crossfade between an effect's dry input and its output, used by the enable switch
// and by the panels' restart around a randomise or reset.
class EnableCrossfade
{
public:
    static constexpr float step = 1.0f / 256.0f;

    std::atomic<bool> enabled { false };
    std::atomic<bool> restartRequested { false };
    bool active = false;
    int rampState = 0; // 0 steady, 1 fading in, 2 fading out
    float mix = 0.0f;
    bool restartPending = false;
    std::vector<float> dryLeft, dryRight;

    // Sizes the dry copies and snaps to the enabled state without a ramp (called from prepare).
    void prepare (int maximumBlockSize);
    void snapToEnabled() noexcept;

    bool beginBlock (const float* left, int numSamples, const float* right) noexcept;
    void endBlock (float* left, int numSamples, float* right) noexcept;
};
} // namespace zu::dsp
