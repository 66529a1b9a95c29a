#pragma once

#include <array>
#include <atomic>

namespace zu::dsp
{
// Holds the spectral engine's place in the pitch shifter's "Signalsmith" algorithm until that
// engine is built: the same operations, but the block passes through unchanged with no latency.
class SpectralEngineStandIn
{
public:
    void prepare (double, int) noexcept {}
    void process (float*, float*, int) noexcept {}

    void setSemitones (float) noexcept {}
    void setBlockSamples (int) noexcept {}
    void setIntervalSamples (int) noexcept {}
    void setSplitComputation (bool) noexcept {}
    void setTonalityLimit (float) noexcept {}
    void setFormantFactor (float) noexcept {}
    void setFormantCompensate (bool) noexcept {}
    void setFormantBase (float) noexcept {}

    int getLatencySamples() const noexcept { return 0; }

    std::array<std::atomic<float>, 5> voiceGains { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    std::atomic<float> dryGain { 0.0f };
    std::atomic<bool> delayDry { false };
};
} // namespace zu::dsp
