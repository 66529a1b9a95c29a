#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/EditorNotifications.h"

class ZuEffectAudioProcessor;

// The main editor. Until the full editor lands it shows the product name at the base size and
// keeps the editor's aspect ratio and scale limits.
class ZuEffectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public zu::core::EditorNotifications
{
public:
    static constexpr int baseWidth = 1400;
    static constexpr int baseHeight = 930;

    explicit ZuEffectAudioProcessorEditor (ZuEffectAudioProcessor&);
    ~ZuEffectAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    void refreshHeaderSettings() override;

    int getHeaderRefreshCount() const noexcept { return headerRefreshCount; }

private:
    ZuEffectAudioProcessor& effectProcessor;
    int headerRefreshCount = 0;
};
