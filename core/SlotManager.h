#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zu::dsp
{
class EffectChain;
class GraphicEQ;
class MultibandSaturator;
} // namespace zu::dsp

namespace zu::modulation
{
class zuModulationManager;
}

namespace zu::core
{
// Placeholder for the six comparison slots: stays on slot A and never fades.
class SlotManager
{
public:
    void attachToParameters (juce::AudioProcessorValueTreeState* tree) noexcept { parameters = tree; }
    void setEffectChain (dsp::EffectChain* chain) noexcept { effectChain = chain; }
    void setProcessor (juce::AudioProcessor* p) noexcept { processor = p; }
    void setGraphicEQs (dsp::GraphicEQ* slot2, dsp::GraphicEQ* slot1) noexcept { graphicEq2 = slot2; graphicEq1 = slot1; }
    void setAmplifier (dsp::MultibandSaturator* amp) noexcept { amplifier = amp; }
    void setModulationManager (modulation::zuModulationManager* manager) noexcept { modulationManager = manager; }

    void requestSlot (int) {}
    void processFade (juce::AudioBuffer<float>&, int, int) noexcept {}
    void applyFadeGain (juce::AudioBuffer<float>&, int, int) noexcept {}
    void waitForPendingSwitch (int) {}
    int getCurrentSlot() const noexcept { return 0; }
    int getPendingSlot() const noexcept { return -1; }

private:
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    dsp::EffectChain* effectChain = nullptr;
    juce::AudioProcessor* processor = nullptr;
    dsp::GraphicEQ* graphicEq2 = nullptr;
    dsp::GraphicEQ* graphicEq1 = nullptr;
    dsp::MultibandSaturator* amplifier = nullptr;
    modulation::zuModulationManager* modulationManager = nullptr;
};
} // namespace zu::core
