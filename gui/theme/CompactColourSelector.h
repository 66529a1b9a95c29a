#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace zu::gui
{
// A colour selector with only the colour space and the RGB sliders, the sliders spanning its width.
class CompactColourSelector final : public juce::ColourSelector, private juce::ComponentListener
{
public:
    CompactColourSelector();
    ~CompactColourSelector() override;

    void paint (juce::Graphics&) override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
};
} // namespace zu::gui
