#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/widgets/RandomizableEffectComponent.h"

class zuCustomLookAndFeel;

namespace zu::gui
{
// Holds the place of a panel that is not built yet: a clearly drawn empty frame with the panel's
// name, answering the calls the bottom section makes of the real panel, so that the real one
// replaces it without touching the layout or the wiring.
class PanelPlaceholder : public RandomizableEffectComponent
{
public:
    using ParameterMenuCallback = std::function<void (juce::RangedAudioParameter*, juce::Point<int>)>;

    PanelPlaceholder (zuCustomLookAndFeel* lookAndFeelToUse, const juce::String& panelName);

    template <typename Effect>
    void setup (Effect* effectObject, juce::AudioProcessorValueTreeState*)
    {
        connected = effectObject != nullptr;
    }

    using RandomizableEffectComponent::setHostParameterMenuCallback;
    void setHostParameterMenuCallback (ParameterMenuCallback) {}

    int getLooperState() const noexcept { return 0; }
    void applyThemeColours() { repaint(); }
    void randomizeParameters() override {}
    void resetParametersToDefaults() override {}

    bool isConnected() const noexcept { return connected; }

    void paint (juce::Graphics&) override;

private:
    zuCustomLookAndFeel* lf;
    bool connected = false;
};
} // namespace zu::gui
