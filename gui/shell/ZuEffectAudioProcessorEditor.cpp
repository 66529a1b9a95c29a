#include "gui/shell/ZuEffectAudioProcessorEditor.h"
#include "core/ZuEffectAudioProcessor.h"

ZuEffectAudioProcessorEditor::ZuEffectAudioProcessorEditor (ZuEffectAudioProcessor& p)
    : juce::AudioProcessorEditor (p), effectProcessor (p)
{
    setResizable (true, true);
    setResizeLimits (baseWidth / 2, baseHeight / 2, baseWidth * 2, baseHeight * 2);
    if (auto* aspect = getConstrainer())
        aspect->setFixedAspectRatio ((double) baseWidth / (double) baseHeight);
    setSize (baseWidth, baseHeight);
}

ZuEffectAudioProcessorEditor::~ZuEffectAudioProcessorEditor()
{
    effectProcessor.editorClosing();
}

void ZuEffectAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171c));
    g.setColour (juce::Colours::white);
    g.setFont ((float) getHeight() / 20.0f);
    g.drawFittedText ("velmoric2", getLocalBounds(), juce::Justification::centred, 1);
}

void ZuEffectAudioProcessorEditor::refreshHeaderSettings()
{
    ++headerRefreshCount;
}
