#pragma once

#include "gui/shell/TabContentBase.h"

namespace zu::gui
{
// The Post tab: post compressor, flanger, phaser and wah, tremolo, reverb, delay and the output.
class PostTabContent : public TabContentBase
{
public:
    enum Panel
    {
        postCompressor,
        postFlanger,
        postPhaser,
        postWah,
        tremolo,
        reverb,
        delay,
        output
    };

    explicit PostTabContent (zuCustomLookAndFeel&);

private:
    std::vector<juce::Rectangle<int>> computeAreas() const override;
};
} // namespace zu::gui
