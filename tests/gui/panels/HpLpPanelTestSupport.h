#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/EffectPanelFrame.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PanelWiring.h"
#include "tests/support/ProcessorParameters.h"

namespace zu::test
{
// The real processor (first, so that it outlives the panels) and a parent that lends its
// look-and-feel to the panels, as the tab containers do; panels are wired in the order the tabs call them.
struct PanelBench : ProcessorParameters
{
    PanelBench()
    {
        host.setLookAndFeel (&lookAndFeel);
        host.setSize (1400, 930);
        processor.randomizationManager.setRandomSeed (7);
    }

    ~PanelBench()
    {
        host.removeAllChildren();
        host.setLookAndFeel (nullptr);
    }

    // After the panel's own setup: the tab's remaining steps, then a size.
    void wire (zu::gui::RandomizableEffectComponent& panel, int width, int height)
    {
        host.addAndMakeVisible (panel);
        wireAsItsOwnerDoes (panel, processor);
        panel.setSize (width, height);
    }

    // Host-style reads in plain units.
    float get (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // The plain default a control writes back: the parameter's default on its value grid.
    float defaultOf (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getDefaultValue());
    }

    // The registry sets knobs with asynchronous notification; their attachments write on delivery.
    static void deliver() { zu::test::pumpMessages(); }

    static juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

    // How many pixels of the image differ from its top-left one: a blank paint gives none.
    static int pixelsUnlike (const juce::Image& image, juce::Colour reference)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y) != reference ? 1 : 0;
        return count;
    }

    zuCustomLookAndFeel lookAndFeel;
    juce::Component host;
};

// A control and the parameter it must show, read in the parameter's plain units.
struct BoundControl
{
    const char* id;
    std::function<double()> shown;
};

// Each parameter, written as a host would (a switch on, anything else to 37 %), shows on its control.
inline void expectControlsFollowTheirParameters (PanelBench& bench, std::initializer_list<BoundControl> rows)
{
    for (const auto& row : rows)
    {
        auto& p = bench.parameter (row.id);
        p.setValueNotifyingHost (dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr ? 1.0f : 0.37f);
        const auto expected = (double) p.convertFrom0to1 (p.getValue());
        EXPECT_NEAR (row.shown(), expected, 1.0e-3 * juce::jmax (1.0, std::abs (expected))) << row.id;
    }
}

// Child bounds at one UI scale, in the order the test lists the children.
struct LayoutRow
{
    float scale;
    int width, height;
    std::vector<juce::Rectangle<int>> bounds;
};

inline void expectLayout (PanelBench& bench, zu::gui::EffectPanelFrame& panel, const std::vector<juce::Component*>& children, std::initializer_list<LayoutRow> rows)
{
    for (const auto& row : rows)
    {
        ASSERT_EQ (row.bounds.size(), children.size());
        bench.lookAndFeel.uiScale = row.scale;
        panel.setSize (row.width, row.height);
        panel.resized();
        EXPECT_EQ (panel.groupFrame.getBounds(), panel.getLocalBounds()) << row.scale;
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ (children[i]->getBounds(), row.bounds[i]) << "child " << i << " at scale " << row.scale;
    }
}

inline void expectAtDefaults (PanelBench& bench, std::initializer_list<const char*> ids)
{
    for (auto* id : ids)
        EXPECT_FLOAT_EQ (bench.get (id), bench.defaultOf (id)) << id;
}

// The panel strip's randomize and reset restart the effect's enable crossfade, change or reset the
// given knobs and leave the effect switched on.
inline void expectStripLeavesTheEffectOn (PanelBench& bench, zu::gui::EffectPanelFrame& panel, zu::dsp::EffectContract& effect, const juce::String& enabledId, std::initializer_list<const char*> knobs)
{
    bench.set (enabledId, 1.0f);
    std::map<juce::String, float> before;
    for (auto* id : knobs)
        before[id] = bench.get (id);

    effect.enableCrossfade.restartRequested = false;
    panel.getStrip()->randomize (1.0f);
    PanelBench::deliver();
    EXPECT_TRUE (effect.enableCrossfade.restartRequested.load());
    for (auto* id : knobs)
        EXPECT_NE (bench.get (id), before[id]) << id;
    EXPECT_FLOAT_EQ (bench.get (enabledId), 1.0f);

    effect.enableCrossfade.restartRequested = false;
    panel.getStrip()->reset();
    PanelBench::deliver();
    EXPECT_TRUE (effect.enableCrossfade.restartRequested.load());
    expectAtDefaults (bench, knobs);
    EXPECT_FLOAT_EQ (bench.get (enabledId), 1.0f);
}

// A switch no randomize, reset or lock reaches: no lock map, no tags, the widget's own default.
inline void expectOutsideTheRegistry (const zuRandomizableButton& button)
{
    EXPECT_EQ (button.lockMap, nullptr);
    EXPECT_TRUE (button.groupTags.isEmpty());
    EXPECT_FALSE (button.defaultState);
}

// Restores the process-wide signal-level display flag the meter tests switch.
struct DisplayFlagGuard
{
    DisplayFlagGuard()
        : before (zu::SettingsManager::getInstance().getDisplaySignalLevels()) {}
    ~DisplayFlagGuard() { zu::SettingsManager::getInstance().storeDisplaySignalLevels (before); }
    bool before;
};

// The meter timer against chosen effect fields: hidden and unmetered while the display is off,
// then the peaks in dB with the -100 dB floor for silence (seen through the meter's release).
inline void expectMeterTimerFollowsTheEffect (zu::gui::EffectPanelFrame& panel, zu::dsp::EffectContract& effect)
{
    const DisplayFlagGuard guard;
    auto& settings = zu::SettingsManager::getInstance();

    settings.storeDisplaySignalLevels (false);
    effect.meteringEnabled = true;
    panel.timerCallback();
    EXPECT_FALSE (panel.inputMeter.isVisible());
    EXPECT_FALSE (panel.outputMeter.isVisible());
    EXPECT_FALSE (effect.meteringEnabled.load());

    settings.storeDisplaySignalLevels (true);
    effect.inputPeak = 0.5f;
    effect.outputPeak = 0.0f;
    panel.timerCallback();
    EXPECT_TRUE (panel.inputMeter.isVisible());
    EXPECT_TRUE (panel.outputMeter.isVisible());
    EXPECT_TRUE (effect.meteringEnabled.load());
    EXPECT_NEAR (panel.inputMeter.getLevel(), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (panel.outputMeter.getLevel(), -60.0f + (-100.0f + 60.0f) * 0.15f, 1.0e-3f);
}

// The disabled overlay follows the Enabled parameter whoever sets it, and the panel paints.
inline void expectOverlayFollowsEnabled (PanelBench& bench, zu::gui::EffectPanelFrame& panel, const juce::String& enabledId)
{
    // The default overlay colour is the panel background's, which would hide it on blank areas.
    bench.lookAndFeel.disabledOverlayColour = juce::Colours::black;
    bench.set (enabledId, 0.0f);
    ASSERT_FALSE (panel.enableButton.getToggleState());
    const auto off = PanelBench::snapshot (panel);

    bench.set (enabledId, 1.0f);
    ASSERT_TRUE (panel.enableButton.getToggleState());
    const auto on = PanelBench::snapshot (panel);

    // A corner inside the frame that no control covers: only the overlay changes it.
    const auto x = panel.getWidth() - 12, y = panel.getHeight() - 6;
    EXPECT_NE (off.getPixelAt (x, y), on.getPixelAt (x, y));
    EXPECT_GT (PanelBench::pixelsUnlike (on, on.getPixelAt (0, 0)), on.getWidth() * on.getHeight() / 50);

    bench.set (enabledId, 0.0f);
    EXPECT_EQ (PanelBench::snapshot (panel).getPixelAt (x, y), off.getPixelAt (x, y));
}
} // namespace zu::test
