/*
 * Supplies the shared base for EQ selector tests: a prepared processor, two bound selectors on one
 * parent, and helpers that paint a component or build a mouse event for it. Tests write parameters
 * through set(), which goes through the driver, and read plain values back with value().
 */
#pragma once

#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/tone/EQSelectorComponent.h"
#include "gui/panels/tone/GraphicEQComponent.h"
#include "gui/panels/tone/ParametricEQComponent.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "support/MessagePump.h"
#include "support/ProcessorDriver.h"

namespace zu::test
{
// Paints the component as the editor would, which also settles a graph's dB range.
inline void paint (juce::Component& c)
{
    // The size is raised to at least 1 by 1 because an image cannot be created with a zero width
    // or height.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, int clicks = 1)
{
    // The same position and time serve as both the press and the current state, so the event
    // describes a click without movement. A click count of 2 makes it a double click.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return { source, position, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, clicks, false };
}

// Both EQ slots' selectors on an editor-sized parent, set up as the Tone tab does it, against a
// prepared processor.
struct EQSelectorFixture : ::testing::Test
{
    // The driver comes first so that it is destroyed last, after the selectors bound to its
    // processor. The selectors come after the look and feel and the parent, and so go before both.
    ProcessorDriver driver;
    ZuEffectAudioProcessor& processor = driver.processor;
    zuCustomLookAndFeel lookAndFeel;
    juce::Component editor;
    zu::gui::EQSelectorComponent slot1 { &lookAndFeel };
    zu::gui::EQSelectorComponent slot2 { &lookAndFeel };

    EQSelectorFixture()
    {
        editor.setSize (1400, 930);
        editor.addAndMakeVisible (slot1);
        editor.addAndMakeVisible (slot2);
        auto& chain = processor.effectChain;
        slot1.setup (processor, "eq1", "geq1", "peq1", &chain.graphicEq1, &chain.parametricEq1);
        slot2.setupSecondSlot (processor, "eq2", "geq2", "peq2");
        for (auto* slot : { &slot1, &slot2 })
        {
            // The map is handed over before configureControls() runs, so that it is already in
            // place while the controls are configured.
            slot->parameterRandomizableStates = &processor.parameterRandomizableStates;
            slot->configureControls();
        }
        for (auto* slot : { &slot1, &slot2 })
            slot->setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
        slot1.setBounds (20, 10, 1170, 140);
        slot2.setBounds (20, 305, 1170, 140);
        pumpMessages();
    }

    // The body runs before any member is destroyed, so the hosts, the panels and the parent all
    // still exist while the editors are closed.
    ~EQSelectorFixture() override
    {
        // Anything the panels left open on the parent goes before them.
        slot1.parametricPanel->bandEditorHost.hidePanel();
        slot2.parametricPanel->bandEditorHost.hidePanel();
        lookAndFeel.uiScale = 1.0f;
    }

    void set (const juce::String& id, float plainValue) { driver.set (id, plainValue); }

    float value (const juce::String& id) const
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    zu::gui::GraphicEQComponent& graphic1() { return *slot1.graphicPanel; }
    zu::gui::ParametricEQComponent& parametric1() { return *slot1.parametricPanel; }
    zu::dsp::GraphicEQ& graphicEq1() { return processor.effectChain.graphicEq1; }
    zu::dsp::ParametricEQ& parametricEq1() { return processor.effectChain.parametricEq1; }
};
} // namespace zu::test
