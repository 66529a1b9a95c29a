/*
 * Checks the two compressor panels, which share one class and differ in the parameter prefix,
 * "comp" or "comp2", together with the advanced panel each of them opens. The fixture places both
 * in one editor over one processor, so a change to one instance can be checked against the other.
 * The remaining tests compare how far the different resets reach, and what a panel does without an
 * effect or without a prefix.
 */
#include "tests/gui/panels/pre/PrePanels.h"

#include "gui/panels/pre/CompressorAdvancedPanel.h"
#include "tests/support/MessagePump.h"

using namespace zu::test;
using zu::gui::CompressorAdvancedPanel;
using zu::gui::CompressorComponent;

namespace
{
// The unique_ptrs own the panels, and the editor only refers to them as children. Declared last,
// the panels are destroyed first, while the editor, look and feel and processor still exist.
struct CompressorPanels : ::testing::Test
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
    juce::Component editor;
    std::unique_ptr<zu::gui::EffectPanelFrame> pre = buildPanel (allPanels[1], lookAndFeel, processor);
    std::unique_ptr<zu::gui::EffectPanelFrame> post = buildPanel (allPanels[2], lookAndFeel, processor);

    CompressorPanels()
    {
        editor.setSize (1400, 930);
        editor.addAndMakeVisible (*pre);
        editor.addAndMakeVisible (*post);
        pre->setTopLeftPosition (155, 155);
        post->setTopLeftPosition (20, 10);
    }

    // Clicks the panel's advanced button and returns what its host then shows. The cast is to a
    // reference, so a panel of another type throws std::bad_cast instead of yielding a null
    // pointer. The returned panel belongs to the host, not to the caller.
    CompressorAdvancedPanel& open (zu::gui::EffectPanelFrame& panel)
    {
        panel.advancedSettingsClicked();
        EXPECT_TRUE (panel.advancedPanelHost->isShowing());
        return dynamic_cast<CompressorAdvancedPanel&> (*panel.advancedPanelHost->getPanel());
    }
};

// The order matters, since the IDs are compared as a list: first the four knobs in the order of
// getSliders(), then the two toggles in the order of getToggles(). Each suffix is joined to a
// prefix, so "Knee" gives "compKnee" and "comp2Knee".
const char* const advancedSuffixes[] { "Knee", "FeedforwardBackward", "PeakRms", "ParallelMix", "ProgramRelease", "AutoAttack" };
} // namespace

TEST_F (CompressorPanels, EachAdvancedPanelEditsItsOwnInstanceAtItsLayoutNumbers)
{
    // Switched off before the panel opens, so the overlay has to be right from the start and not
    // only after a later change.
    setNormalised (processor, "comp2Enabled", 0.0f);
    auto& preAdvanced = open (*pre);
    auto& postAdvanced = open (*post);
    EXPECT_TRUE (postAdvanced.isShowingDisabledOverlay()) << "opened while the compressor is off";

    for (auto [panel, prefix] : { std::pair { &preAdvanced, "comp" }, std::pair { &postAdvanced, "comp2" } })
    {
        SCOPED_TRACE (prefix);
        EXPECT_EQ (panel->getWidth(), 395);
        EXPECT_EQ (panel->getHeight(), 102);
        EXPECT_EQ (panel->strip.getRandomizationGroups(), juce::StringArray ({ "compressor-advanced" }));

        juce::StringArray ids;
        for (auto* knob : panel->getSliders())
        {
            ids.add (knob->parameterID);
            EXPECT_EQ (knob->groupTags, juce::StringArray ({ "global", "compressor-advanced" }));
            EXPECT_EQ (knob->getTextBoxWidth(), 80);
        }
        for (auto* toggle : panel->getToggles())
            ids.add (toggle->parameterID);
        juce::StringArray expected;
        for (auto* suffix : advancedSuffixes)
            expected.add (juce::String (prefix) + suffix);
        EXPECT_EQ (ids, expected);

        // The knobs are 60 wide with gaps of 5, which gives steps of 65. The next step after 200
        // is 265, where both toggles begin.
        const int knobX[] { 5, 70, 135, 200 };
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (panel->getSliders()[i]->getBounds(), juce::Rectangle<int> (knobX[i], 37, 60, 60));
        EXPECT_EQ (panel->autoRelease.getBounds(), juce::Rectangle<int> (265, 40, 100, 22));
        EXPECT_EQ (panel->autoAttack.getBounds(), juce::Rectangle<int> (265, 70, 100, 22));
    }

    // Only the second instance is moved. Its knob must show 0.9 converted to the parameter's own
    // units, while the first instance's knee stays at 6.0, which proves that the two do not share
    // a parameter.
    setNormalised (processor, "comp2Knee", 0.9f);
    EXPECT_NEAR (postAdvanced.knee.getValue(), processor.parameters.getParameter ("comp2Knee")->convertFrom0to1 (0.9f), 1.0e-3);
    EXPECT_NEAR (preAdvanced.knee.getValue(), 6.0, 1.0e-3);
}

TEST_F (CompressorPanels, TheAdvancedStripResetsAtOnceWhileThePanelStripDipsAndResetsTheEnableToo)
{
    auto& compressor = processor.effectChain.compressor;
    auto& advanced = open (*pre);
    // Moves all the advanced settings together, so the loop after the reset can show that the
    // strip reaches each of them.
    for (auto* suffix : advancedSuffixes)
        setNormalised (processor, juce::String ("comp") + suffix, 0.95f);

    // Cleared just before the reset, so the check below concerns this reset alone. Messages are
    // pumped before the flag is read, which gives a delayed restart the chance to show up.
    compressor.enableCrossfade.restartRequested = false;
    advanced.strip.reset();
    pumpMessages();
    EXPECT_FALSE (compressor.enableCrossfade.restartRequested.load());
    for (auto* suffix : advancedSuffixes)
    {
        const auto id = juce::String ("comp") + suffix;
        EXPECT_NEAR (normalised (processor, id), processor.parameters.getParameter (id)->getDefaultValue(), 1.0e-4f) << id;
    }

    // The global reset keeps the enable state; the panel's strip carries the enable toggle's group.
    const auto enabledDefault = processor.parameters.getParameter ("compEnabled")->getDefaultValue();
    // One minus the default is the opposite switch position whichever way the default lies, so
    // both a kept and a reset state can be recognised.
    setNormalised (processor, "compEnabled", 1.0f - enabledDefault);
    pre->resetParametersToDefaults();
    EXPECT_EQ (normalised (processor, "compEnabled"), 1.0f - enabledDefault);

    // The same switch that survived the panel's reset must now return to its default, and this
    // time with a crossfade restart.
    pre->getStrip()->reset();
    pumpMessages();
    EXPECT_TRUE (compressor.enableCrossfade.restartRequested.load());
    EXPECT_EQ (normalised (processor, "compEnabled"), enabledDefault);
}

TEST (CompressorPanel, ResetNeedsTheEffectAndAnEmptyPrefixFallsBackToItsWord)
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
    CompressorComponent panel (&lookAndFeel);
    // The parameters are bound but the effect is null. The reset must then change nothing, so the
    // threshold stays at the 0.1 written below.
    panel.setup (nullptr, &processor.parameters, "comp");
    setNormalised (processor, "compThreshold", 0.1f);
    panel.resetParametersToDefaults();
    EXPECT_FLOAT_EQ (normalised (processor, "compThreshold"), 0.1f);

    CompressorComponent bare (&lookAndFeel);
    // With an empty prefix the parameter IDs are the bare suffixes, such as "Threshold", but the
    // group name cannot be empty and becomes "compressor".
    bare.setup (&processor.effectChain.compressor, &processor.parameters, {});
    bare.setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
    EXPECT_EQ (bare.getRandomizationGroups(), juce::StringArray ({ "global", "compressor" }));
    EXPECT_EQ (bare.getStrip()->getRandomizationGroups(), juce::StringArray ({ "compressor" }));
    EXPECT_EQ (bare.threshold.parameterID, "Threshold");
}
