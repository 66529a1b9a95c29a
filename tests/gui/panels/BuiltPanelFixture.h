#pragma once

#include <gtest/gtest.h>

#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PanelWiring.h"

namespace zu::test
{
// Sets the process-wide signal-level display for one test and puts the old value back.
class ScopedSignalLevelDisplay
{
public:
    explicit ScopedSignalLevelDisplay (bool display)
        : before (zu::SettingsManager::getInstance().getDisplaySignalLevels())
    {
        set (display);
    }
    ~ScopedSignalLevelDisplay() { set (before); }

    void set (bool display) { zu::SettingsManager::getInstance().storeDisplaySignalLevels (display); }

private:
    bool before;
};

// A mouse press on a control with the given buttons and modifiers, for calling its handlers directly.
inline juce::MouseEvent pressOn (juce::Component& control, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &control, &control, now, {}, now, 1, false };
}

// A panel against the real processor and parameter store, wired the way its owner wires it: the
// test calls the panel's own setup, then configure(), then lays it out at a scale.
template <typename Panel>
struct BuiltPanelFixture : ::testing::Test
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
    juce::Component editor;
    Panel panel { lookAndFeel };
    juce::Rectangle<int> baseBounds;

    // What the owner does after the panel's own setup: the state store, configureControls, the
    // randomization context unless the test wires it later, and the layout at scale 1.
    void build (juce::Rectangle<int> boundsInOwner, bool withRandomizationContext = true)
    {
        baseBounds = boundsInOwner;
        wireAsItsOwnerDoes (panel, processor, withRandomizationContext);
        layOut (1.0f);
    }

    // The panel at its place in its owner, scaled term by term; the editor hosts advanced panels.
    void layOut (float scale)
    {
        const auto k = [scale] (int v)
        { return static_cast<int> (static_cast<float> (v) * scale); };
        lookAndFeel.uiScale = scale;
        editor.setSize (k (1400), k (930));
        if (panel.getParentComponent() == nullptr)
            editor.addAndMakeVisible (panel);
        panel.setBounds (k (baseBounds.getX()), k (baseBounds.getY()), k (baseBounds.getWidth()), k (baseBounds.getHeight()));
        panel.resized();
    }

    // Each child's bounds at the scales 0.75, 1 and 2, in that order.
    struct BoundsRow
    {
        const juce::Component* child;
        std::array<juce::Rectangle<int>, 3> atScale;
    };

    void expectBoundsAtScales (std::initializer_list<BoundsRow> rows)
    {
        const float scales[] { 0.75f, 1.0f, 2.0f };
        for (size_t i = 0; i < 3; ++i)
        {
            layOut (scales[i]);
            EXPECT_EQ (panel.groupFrame.getBounds(), panel.getLocalBounds());
            for (const auto& row : rows)
                EXPECT_EQ (row.child->getBounds(), row.atScale[i]) << "child " << (&row - rows.begin()) << " at scale " << scales[i];
        }
        layOut (1.0f);
    }

    void set (const juce::String& id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    void setAll (std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, plain] : values)
            set (id, plain);
    }

    float value (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    void expectValues (std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, plain] : values)
            EXPECT_FLOAT_EQ (value (id), plain) << id;
    }

    // One meter tick with the display on and the given peaks, then one with it off.
    void expectMeterTicks (zu::dsp::EffectContract& effect, float inputPeak, float outputPeak)
    {
        ScopedSignalLevelDisplay display (true);
        effect.inputPeak = inputPeak;
        effect.outputPeak = outputPeak;
        panel.timerCallback();
        EXPECT_TRUE (effect.meteringEnabled.load());
        EXPECT_TRUE (panel.inputMeter.isVisible());
        expectLevel (panel.inputMeter, inputPeak);
        expectLevel (panel.outputMeter, outputPeak);

        display.set (false);
        panel.timerCallback();
        EXPECT_FALSE (effect.meteringEnabled.load());
        EXPECT_FALSE (panel.inputMeter.isVisible());
        EXPECT_FALSE (panel.outputMeter.isVisible());
    }

    // A level the meter rises to at once; a zero peak reads -100 dB, below the meter's floor.
    static void expectLevel (const zu::zuLevelMeter& meter, float peak)
    {
        if (peak > 0.0f)
            EXPECT_NEAR (meter.getLevel(), 20.0f * std::log10 (peak), 1.0e-3f);
        else
            EXPECT_LT (meter.getLevel(), -60.0f);
    }

    // The panel painted with its enable parameter set to each state, for the overlay comparison.
    std::pair<juce::Image, juce::Image> snapshotsOffAndOn (const juce::String& enableId)
    {
        const auto snapshot = [&] (float enabled)
        {
            set (enableId, enabled);
            return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        };
        auto off = snapshot (0.0f);
        return { off, snapshot (1.0f) };
    }
};
} // namespace zu::test
