#include "modulation/LfoOscillator.h"

namespace zu::modulation
{
void LfoOscillator::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
    {
        sampleRate = (float) newSampleRate;
        radiansPerHz = twoPi / sampleRate;
    }
    reset();
}

void LfoOscillator::reset() noexcept
{
    phase = 0.0f;
    frequency.reset (sampleRate, 0.05);
    increment = frequency.getCurrentValue() * radiansPerHz;
}

void LfoOscillator::setShape (int newWaveform, float phaseOffsetRadians) noexcept
{
    waveform = newWaveform;
    phaseOffset = std::isfinite (phaseOffsetRadians) ? wrapToCycle (phaseOffsetRadians) : 0.0f;
}
} // namespace zu::modulation
