#pragma once

#include "gui/shell/TabContentBase.h"

namespace zu::gui
{
// The Pre tab: noise gate, pre compressor, pre flanger, phaser and wah, the pitch shifter, and the
// test player and generator above them.
class PreTabContent : public TabContentBase
{
public:
    enum Panel
    {
        noiseGate,
        preCompressor,
        preFlanger,
        prePhaser,
        preWah,
        pitchShifter,
        testPlayer,
        testGenerator
    };

    explicit PreTabContent (zuCustomLookAndFeel&);

    void setModulationManager (modulation::zuModulationManager*);
    void setHostParameterMenuCallback (ParameterMenuCallback);

private:
    std::vector<juce::Rectangle<int>> computeAreas() const override;
    void panelSetUp (int index) override;
    void passMenuTo (int index);

    ParameterMenuCallback hostParameterMenuCallback;
};
} // namespace zu::gui
