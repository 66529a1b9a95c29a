/*
 * Checks the gate, compressor, flanger, phaser and wah panels against tables written out by hand:
 * the parameter IDs their controls carry, the places of their children at three scales, the effect
 * their meters read, what a reset changes, and whether they draw. Each test walks the panel list,
 * or rows made from it, and builds one panel at a time on the fixture's processor and look and
 * feel. The expected values come from helpers keyed by PanelKind, so a new control or layout
 * number has to be entered there too. Parameter writes stay in the processor for the later panels
 * of the same test.
 */
#include "tests/gui/panels/pre/PrePanels.h"

#include "core/SettingsManager.h"

using namespace zu::test;
using zu::gui::EffectPanelFrame;
using R = juce::Rectangle<int>;

namespace
{
// Endings to be joined to the panel's prefix. The gate's prefix is empty, so its entry is the
// whole ID. A two-value slider needs two entries, one for each end. The order is free because the
// caller sorts both lists, but a missing, extra or repeated ID fails.
std::vector<const char*> suffixesOf (PanelKind kind)
{
    switch (kind)
    {
        case PanelKind::gate:
            return { "denoiseEnabled" };
        case PanelKind::compressor:
            return { "Threshold", "Ratio", "Attack", "Release", "Makeup", "AutoMakeup", "Enabled" };
        case PanelKind::flanger:
            return { "MinDelay", "MaxDelay", "Feedback", "Mix", "Waveform", "Mode", "Enabled", "LeftRate", "RightRate", "LeftNoteValue", "RightNoteValue" };
        case PanelKind::phaser:
            return { "MinFrequency", "MaxFrequency", "Feedback", "Mix", "Stages", "Waveform", "Mode", "Enabled", "LeftRate", "RightRate", "LeftNoteValue", "RightNoteValue" };
        case PanelKind::wah:
            return { "Position", "MinFreq", "MaxFreq", "Q", "Mix", "Enabled" };
    }
    return {};
}

// Joining the gate's empty prefix to "Enabled" would not give its ID, so that one is spelled out.
// For the others, "comp2" becomes "comp2Enabled".
juce::String enableIdOf (const PanelCase& c)
{
    return c.kind == PanelKind::gate ? juce::String ("denoiseEnabled") : juce::String (c.prefix) + "Enabled";
}

// GoogleTest makes a new fixture for each test, so parameter values do not carry over from one
// test to the next. Panels are locals of the test bodies and are destroyed before these members,
// whose addresses they were given.
struct PrePanelTable : ::testing::Test
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
};

// After a write to its parameter, the control shows the written value: it is bound to that ID.
void expectFollowsParameter (ZuEffectAudioProcessor& processor, const FoundControl& found)
{
    auto* parameter = processor.parameters.getParameter (found.ids[0]);
    // A failed ASSERT returns only from this helper, so the calling test goes on with its next
    // control. It also keeps the lines below from using a null parameter.
    ASSERT_NE (parameter, nullptr) << found.ids[0];
    // Turns the stored 0 to 1 value into the parameter's own units, which is what the sliders
    // show. The value is read back rather than taken from the write, which allows for a parameter
    // that snaps to steps.
    const auto plain = [] (juce::RangedAudioParameter* p)
    { return p->convertFrom0to1 (p->getValue()); };

    // A control that matches none of the four types gets no check here, so a type added to
    // collectControls needs a branch in this chain as well.
    if (auto* slider = dynamic_cast<juce::Slider*> (found.component))
    {
        parameter->setValueNotifyingHost (0.25f);
        // The tolerance grows with the value, from 0.001 at 0 to 0.021 at 20. The added 1 keeps it
        // above zero when the value itself is 0.
        EXPECT_NEAR (slider->getValue(), plain (parameter), 1.0e-3 * (1.0 + std::abs (plain (parameter)))) << found.ids[0];
    }
    else if (auto* button = dynamic_cast<juce::Button*> (found.component))
    {
        // Both states are written in turn, so a button stuck in either one fails, whatever state
        // it starts in.
        parameter->setValueNotifyingHost (1.0f);
        EXPECT_TRUE (button->getToggleState()) << found.ids[0];
        parameter->setValueNotifyingHost (0.0f);
        EXPECT_FALSE (button->getToggleState()) << found.ids[0];
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (found.component))
    {
        // Normalised 1 is the last choice and item indexes start at 0, so a box with four items
        // has to show index 3.
        parameter->setValueNotifyingHost (1.0f);
        EXPECT_EQ (box->getSelectedItemIndex(), box->getNumItems() - 1) << found.ids[0];
    }
    else if (auto* range = dynamic_cast<zu::gui::TwoValueRotarySlider*> (found.component))
    {
        auto* high = processor.parameters.getParameter (found.ids[1]);
        ASSERT_NE (high, nullptr) << found.ids[1];
        // The two ends get different positions, so a slider that mixes up its low and high IDs
        // shows the wrong values.
        parameter->setValueNotifyingHost (0.2f);
        high->setValueNotifyingHost (0.8f);
        // This tolerance is purely relative, for example 0.5 at a value of 500, so it leaves room
        // only for values above 0.
        EXPECT_NEAR (range->getMinValue(), plain (parameter), 1.0e-3 * plain (parameter)) << found.ids[0];
        EXPECT_NEAR (range->getMaxValue(), plain (high), 1.0e-3 * plain (high)) << found.ids[1];
    }
}
} // namespace

// Comparing whole ID lists catches both a missing and an unexpected control. The writes to the
// parameters come last, after tags, counts and groups have been read from the panel as it was
// built.
TEST_F (PrePanelTable, EveryControlCarriesAndFollowsItsPrefixedId)
{
    for (const auto& c : allPanels)
    {
        SCOPED_TRACE (c);
        // The manager belongs to the processor and is shared by the panels of this loop. Only the
        // difference between this count and the one taken after building tells what this panel
        // registered.
        const auto before = processor.randomizationManager.getCounts();
        auto panel = buildPanel (c, lookAndFeel, processor);

        std::vector<FoundControl> found;
        collectControls (*panel, found);
        juce::StringArray ids;
        for (const auto& f : found)
            ids.addArray (f.ids);
        juce::StringArray expected;
        for (auto* suffix : suffixesOf (c.kind))
            expected.add (juce::String (c.prefix) + suffix);
        // The order of the component tree need not match the table, so both lists are sorted
        // first. Passing false keeps the sort sensitive to case.
        ids.sort (false);
        expected.sort (false);
        EXPECT_EQ (ids, expected);

        // The gate's toggle is registered without tags, so no group operation reaches it.
        const auto tags = c.kind == PanelKind::gate ? juce::StringArray() : juce::StringArray ({ "global", c.prefix });
        for (const auto& f : found)
            EXPECT_EQ (f.tags, tags) << f.ids[0];

        const auto after = processor.randomizationManager.getCounts();
        // A two-value slider is one registration although it carries two IDs, so the sum is
        // compared with the number of controls and not of IDs. A control registered twice or not
        // at all shifts it.
        const auto registered = (after.sliders - before.sliders) + (after.buttons - before.buttons) + (after.comboBoxes - before.comboBoxes) + (after.twoValueSliders - before.twoValueSliders);
        EXPECT_EQ (registered, found.size());

        // The gate's prefix is empty and cannot name a group, so its group is written out.
        const auto group = c.kind == PanelKind::gate ? juce::String ("denoise") : juce::String (c.prefix);
        const juce::StringArray groups { juce::String ("global"), group };
        EXPECT_EQ (panel->getRandomizationGroups(), groups);
        // The strip has to name the panel's own group alone, without "global". The else branch
        // lets no panel but the gate go without a strip.
        if (auto* strip = panel->getStrip())
        {
            EXPECT_EQ (strip->getRandomizationGroups(), juce::StringArray (group));
        }
        else
        {
            EXPECT_EQ (c.kind, PanelKind::gate);
        }

        for (const auto& f : found)
            expectFollowsParameter (processor, f);
    }
}

namespace
{
// One child's bounds at the scales 0.75, 1 and 2.
struct Placement
{
    // Printed when the bounds differ. The compressor's five knobs share one name, so their
    // expected x tells them apart.
    const char* name;
    // Takes the base class, so rows for different panel types fit in one list. A function is
    // stored rather than a component because the table is made without a panel at hand.
    std::function<juce::Component&(EffectPanelFrame&)> child;
    R at075, at1, at2;
};

// Casting a reference throws std::bad_cast if the panel has another type, so a row listed under
// the wrong kind fails the test instead of giving a null pointer.
template <typename Panel>
Panel& as (EffectPanelFrame& panel)
{
    return dynamic_cast<Panel&> (panel);
}

std::vector<Placement> placementsOf (PanelKind kind)
{
    using namespace zu::gui;
    switch (kind)
    {
        // The x values centre the child in the panel with whole-number division: (125 - 90) / 2 =
        // 17, (93 - 67) / 2 = 13 at 0.75, and (250 - 180) / 2 = 35 at 2, not 34. The label's top
        // is the button's bottom plus a gap of 2, cut to 1 at 0.75: 50 + 22 + 2 = 74 and 37 + 16 +
        // 1 = 54.
        case PanelKind::gate:
            return {
                { "learn", [] (auto& p) -> juce::Component&
                  { return as<NoiseGateComponent> (p).learnButton; },
                  { 13, 37, 67, 16 },
                  { 17, 50, 90, 22 },
                  { 35, 100, 180, 44 } },
                { "label", [] (auto& p) -> juce::Component&
                  { return as<NoiseGateComponent> (p).learningLabel; },
                  { 13, 54, 67, 12 },
                  { 17, 74, 90, 16 },
                  { 35, 148, 180, 32 } },
            };
        case PanelKind::compressor:
        {
            std::vector<Placement> rows {
                { "auto makeup", [] (auto& p) -> juce::Component&
                  { return as<CompressorComponent> (p).autoMakeup; },
                  { 13, 78, 75, 16 },
                  { 20, 105, 100, 22 },
                  { 40, 210, 200, 44 } },
            };
            // The knobs differ only in x, so their rows come from a loop over these accessors,
            // listed from left to right.
            const std::function<zuRandomizableSlider&(CompressorComponent&)> knobs[] {
                [] (auto& p) -> zuRandomizableSlider&
                { return p.threshold; },
                [] (auto& p) -> zuRandomizableSlider&
                { return p.ratio; },
                [] (auto& p) -> zuRandomizableSlider&
                { return p.attack; },
                [] (auto& p) -> zuRandomizableSlider&
                { return p.release; },
                [] (auto& p) -> zuRandomizableSlider&
                { return p.makeup; },
            };
            // A step is one knob plus a gap of 5, each cut to whole pixels on its own: 60 + 5 =
            // 65, and 45 + 3 = 48 at 0.75. The fifth knob is therefore at 6 + 48 * 4 = 198, not at
            // the 202 that scaling 270 in one go would give. The accessor is copied into the
            // lambda because the array is gone once this function returns.
            for (int i = 0; i < 5; ++i)
                rows.push_back ({ "knob", [knob = knobs[i]] (auto& p) -> juce::Component&
                                  { return knob (as<CompressorComponent> (p)); },
                                  { 6 + 48 * i, 30, 45, 45 },
                                  { 10 + 65 * i, 40, 60, 60 },
                                  { 20 + 130 * i, 80, 120, 120 } });
            return rows;
        }
        case PanelKind::flanger:
        case PanelKind::phaser:
        {
            // The first four children have the same places on both panels. In the top row each
            // starts where the one before ends: 10 + 130 = 140 for the range, 140 + 100 = 240 for
            // the feedback knob.
            const bool phaser = kind == PanelKind::phaser;
            std::vector<Placement> rows {
                { "rate", [] (auto& p) -> juce::Component&
                  { return as<SweepEffectPanel> (p).rateControl; },
                  { 6, 30, 97, 45 },
                  { 10, 40, 130, 60 },
                  { 20, 80, 260, 120 } },
                { "range", [] (auto& p) -> juce::Component&
                  { return as<SweepEffectPanel> (p).rangeControl; },
                  { 103, 30, 75, 67 },
                  { 140, 40, 100, 90 },
                  { 280, 80, 200, 180 } },
                { "feedback", [] (auto& p) -> juce::Component&
                  { return as<SweepEffectPanel> (p).feedbackKnob; },
                  { 178, 30, 45, 45 },
                  { 240, 40, 60, 60 },
                  { 480, 80, 120, 120 } },
                { "mode", [] (auto& p) -> juce::Component&
                  { return as<SweepEffectPanel> (p).modeBox; },
                  { 6, 78, 97, 16 },
                  { 10, 105, 130, 22 },
                  { 20, 210, 260, 44 } },
            };
            // The phaser leaves a gap of 5 after the feedback knob, 240 + 60 + 5 = 305, which is
            // cut to 3 at scale 0.75: 178 + 45 + 3 = 226.
            if (phaser)
            {
                rows.push_back ({ "mix", [] (auto& p) -> juce::Component&
                                  { return as<SweepEffectPanel> (p).mixKnob; },
                                  { 226, 30, 45, 45 },
                                  { 305, 40, 60, 60 },
                                  { 610, 80, 120, 120 } });
                rows.push_back ({ "waveform", [] (auto& p) -> juce::Component&
                                  { return as<SweepEffectPanel> (p).waveformBox; },
                                  { 181, 78, 75, 16 },
                                  { 245, 105, 100, 22 },
                                  { 490, 210, 200, 44 } });
                // Placed one gap after the waveform box: 245 + 100 + 5 = 350. The box is held
                // through a pointer, and only the phaser's rows dereference it.
                rows.push_back ({ "stages", [] (auto& p) -> juce::Component&
                                  { return *as<SweepEffectPanel> (p).stagesBox; },
                                  { 259, 78, 37, 16 },
                                  { 350, 105, 50, 22 },
                                  { 700, 210, 100, 44 } });
            }
            else
            {
                // The flanger has no gap before the mix knob: 240 + 60 = 300, and 178 + 45 = 223
                // at scale 0.75.
                rows.push_back ({ "mix", [] (auto& p) -> juce::Component&
                                  { return as<SweepEffectPanel> (p).mixKnob; },
                                  { 223, 30, 45, 45 },
                                  { 300, 40, 60, 60 },
                                  { 600, 80, 120, 120 } });
                // Set in by 10 from the left edge of the feedback knob, where the phaser uses 5:
                // 240 + 10 = 250, and 178 + 7 = 185 at scale 0.75.
                rows.push_back ({ "waveform", [] (auto& p) -> juce::Component&
                                  { return as<SweepEffectPanel> (p).waveformBox; },
                                  { 185, 78, 75, 16 },
                                  { 250, 105, 100, 22 },
                                  { 500, 210, 200, 44 } });
            }
            return rows;
        }
        // Each child is followed by a gap of 5, or 3 at scale 0.75: 10 + 60 + 5 = 75, 75 + 100 + 5
        // = 180, 180 + 60 + 5 = 245. The lost fractions add up, so at 0.75 the mix knob is at 132
        // + 45 + 3 = 180 and not at 183.
        case PanelKind::wah:
            return {
                { "position", [] (auto& p) -> juce::Component&
                  { return as<WahComponent> (p).positionKnob; },
                  { 6, 30, 45, 45 },
                  { 10, 40, 60, 60 },
                  { 20, 80, 120, 120 } },
                { "range", [] (auto& p) -> juce::Component&
                  { return as<WahComponent> (p).rangeControl; },
                  { 54, 30, 75, 67 },
                  { 75, 40, 100, 90 },
                  { 150, 80, 200, 180 } },
                { "q", [] (auto& p) -> juce::Component&
                  { return as<WahComponent> (p).qKnob; },
                  { 132, 30, 45, 45 },
                  { 180, 40, 60, 60 },
                  { 360, 80, 120, 120 } },
                { "mix", [] (auto& p) -> juce::Component&
                  { return as<WahComponent> (p).mixKnob; },
                  { 180, 30, 45, 45 },
                  { 245, 40, 60, 60 },
                  { 490, 80, 120, 120 } },
            };
    }
    return {};
}
} // namespace

TEST_F (PrePanelTable, ChildBoundsFollowTheLayoutNumbersAtEachScale)
{
    for (const auto& c : allPanels)
        for (const float scale : { 0.75f, 1.0f, 2.0f })
        {
            SCOPED_TRACE (c);
            SCOPED_TRACE (scale);
            // Has to be set before buildPanel, which reads uiScale to size the panel.
            lookAndFeel.uiScale = scale;
            auto panel = buildPanel (c, lookAndFeel, processor);
            // An explicit layout pass, so the bounds do not depend on setSize having seen a change
            // of size.
            panel->resized();
            const int w = panel->getWidth(), h = panel->getHeight();
            // Picks the column for the current scale. Any other scale below or above 1 would fall
            // into the 0.75 or 2 column, so a new scale needs a column of its own.
            const auto pick = [scale] (R a, R b, R d)
            { return scale < 1.0f ? a : (scale > 1.0f ? d : b); };

            EXPECT_EQ (panel->groupFrame.getBounds(), R (0, 0, w, h));
            EXPECT_EQ (panel->enableButton.getBounds(), pick ({ 6, 3, 16, 16 }, { 9, 4, 22, 22 }, { 18, 8, 44, 44 }));
            EXPECT_EQ (panel->inputMeter.getBounds(), pick ({ 3, 30, 2, 45 }, { 5, 40, 3, 60 }, { 10, 80, 6, 120 }));
            // Mirrors the input meter: 5 from the right edge and 3 wide gives w - 8. At 0.75 these
            // are cut to 3 and 2, which gives w - 5.
            EXPECT_EQ (panel->outputMeter.getBounds(), pick ({ w - 5, 30, 2, 45 }, { w - 8, 40, 3, 60 }, { w - 16, 80, 6, 120 }));
            if (panel->gearButton != nullptr)
            {
                // A square of 20 kept 10 away from the right and bottom edges, so 30 in. At 0.75
                // that is 15 + 7 = 22, as 7.5 is cut.
                EXPECT_EQ (panel->gearButton->getBounds(), pick ({ w - 22, h - 22, 15, 15 }, { w - 30, h - 30, 20, 20 }, { w - 60, h - 60, 40, 40 }));
            }
            if (auto* strip = panel->getStrip())
            {
                // The width is asked of the strip itself, so only its position and height are
                // pinned here.
                EXPECT_EQ (strip->getBounds(), pick ({ 25, 3, strip->getRequiredWidth(), 16 }, { 35, 4, strip->getRequiredWidth(), 22 }, { 70, 8, strip->getRequiredWidth(), 44 }));
            }

            for (const auto& row : placementsOf (c.kind))
                EXPECT_EQ (row.child (*panel).getBounds(), pick (row.at075, row.at1, row.at2)) << row.name;
        }
}

TEST_F (PrePanelTable, MeterTimerReadsItsOwnEffectsPeaks)
{
    auto& settings = zu::SettingsManager::getInstance();
    // The settings object is shared by the whole process, so the flag is put back at the end. The
    // checks in between are EXPECTs, which do not leave the test before that line.
    const bool displayBefore = settings.getDisplaySignalLevels();

    for (const auto& c : allPanels)
    {
        SCOPED_TRACE (c);
        auto panel = buildPanel (c, lookAndFeel, processor);
        // Every other instance reads full scale, so a panel reading the wrong one shows 0 dB.
        for (const auto& other : allPanels)
        {
            effectFor (processor, other).inputPeak = 1.0f;
            effectFor (processor, other).outputPeak = 1.0f;
        }
        auto& effect = effectFor (processor, c);
        // Must follow the loop above, which also sets this panel's own effect to 1. Different
        // input and output peaks show up meters that are swapped.
        effect.inputPeak = 0.5f;
        effect.outputPeak = 0.25f;

        settings.storeDisplaySignalLevels (true);
        // Called directly, so the test neither waits for the timer nor needs a running message
        // loop.
        panel->timerCallback();
        EXPECT_TRUE (effect.meteringEnabled.load());
        EXPECT_TRUE (panel->inputMeter.isVisible());
        // Levels are in decibels: 20 * log10 (0.5) is -6.02, and 20 * log10 (0.25) is -12.04.
        EXPECT_NEAR (panel->inputMeter.getLevel(), -6.02f, 0.01f);
        EXPECT_NEAR (panel->outputMeter.getLevel(), -12.04f, 0.01f);

        // With the display off, one more tick has to hide both meters and also tell the effect to
        // stop metering.
        settings.storeDisplaySignalLevels (false);
        panel->timerCallback();
        EXPECT_FALSE (effect.meteringEnabled.load());
        EXPECT_FALSE (panel->inputMeter.isVisible());
        EXPECT_FALSE (panel->outputMeter.isVisible());
    }
    settings.storeDisplaySignalLevels (displayBefore);
}

namespace
{
// One panel with the full IDs a reset must return to their defaults and those it must leave as
// they were.
struct ResetRow
{
    PanelCase panel;
    std::vector<juce::String> resets, keeps;
};

std::vector<juce::String> prefixed (const juce::String& prefix, std::initializer_list<const char*> suffixes)
{
    std::vector<juce::String> ids;
    for (auto* s : suffixes)
        ids.push_back (prefix + s);
    return ids;
}

// Gives one row for each panel. Listing kept IDs beside the reset ones lets the test notice a
// reset that reaches too far.
std::vector<ResetRow> resetRows()
{
    std::vector<ResetRow> rows;
    // Relies on the gate being the first entry of allPanels. Its IDs cannot be built from the
    // empty prefix, so its row is written here and the switch below skips it.
    rows.push_back ({ allPanels[0], { "denoiseEnabled" }, { "denoiseRatio", "denoiseAttack", "denoiseRelease", "denoiseFilterBandThreshold" } });
    for (const auto& c : allPanels)
    {
        const juce::String p = c.prefix;
        // The other instance of the same effect is never touched.
        const juce::String sibling = p.endsWith ("2") ? p.dropLastCharacters (1) : p + "2";
        switch (c.kind)
        {
            case PanelKind::gate:
                break;
            case PanelKind::compressor:
            {
                // The compressor's Enabled has to survive a reset, whereas the flanger, phaser and
                // wah list theirs among the resets.
                auto keeps = prefixed (p, { "Enabled", "Knee", "FeedforwardBackward", "PeakRms", "ParallelMix", "ProgramRelease", "AutoAttack" });
                keeps.push_back (sibling + "Threshold");
                rows.push_back ({ c, prefixed (p, { "Threshold", "Ratio", "Attack", "Release", "Makeup", "AutoMakeup" }), keeps });
                break;
            }
            case PanelKind::flanger:
            case PanelKind::phaser:
            {
                auto resets = c.kind == PanelKind::flanger ? prefixed (p, { "MinDelay", "MaxDelay" }) : prefixed (p, { "MinFrequency", "MaxFrequency", "Stages" });
                for (const auto& id : prefixed (p, { "Feedback", "Mix", "Waveform", "Mode", "Enabled", "LeftRate", "RightRate" }))
                    resets.push_back (id);
                // The two note values are carried by controls of the panel, yet a reset has to
                // leave them alone while it restores the rates.
                auto keeps = prefixed (p, { "TempoSync", "RateLinked", "LeftNoteValue", "RightNoteValue" });
                keeps.push_back (sibling + "Feedback");
                rows.push_back ({ c, resets, keeps });
                break;
            }
            case PanelKind::wah:
                rows.push_back ({ c, prefixed (p, { "Position", "MinFreq", "MaxFreq", "Q", "Mix", "Enabled" }), { sibling + "Position" } });
                break;
        }
    }
    return rows;
}
} // namespace

// Works in separate passes: move every listed parameter off its default, record where each one
// settled, reset, then compare. The recording must come after the last write, because one write
// can change another parameter.
TEST_F (PrePanelTable, ResetReturnsExactlyThePanelsOwnControlsToDefaults)
{
    for (const auto& row : resetRows())
    {
        SCOPED_TRACE (row.panel);
        auto panel = buildPanel (row.panel, lookAndFeel, processor);

        std::map<juce::String, float> before;
        for (const auto* list : { &row.resets, &row.keeps })
            for (const auto& id : *list)
            {
                auto* parameter = processor.parameters.getParameter (id);
                ASSERT_NE (parameter, nullptr) << id;
                // Picks the far side of the range, so the written value is at least 0.4 from the
                // default: a default of 0.2 gets 0.9, one of 0.5 gets 0.1.
                parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
            }
        // Read back only now: the rate control converts between rates and notes as they change.
        for (const auto* list : { &row.resets, &row.keeps })
            for (const auto& id : *list)
            {
                before[id] = normalised (processor, id);
                // Confirms that the parameter still differs from its default once the controls
                // have reacted. Otherwise a reset that did nothing could pass.
                EXPECT_GT (std::abs (before[id] - processor.parameters.getParameter (id)->getDefaultValue()), 0.01f) << id;
            }

        panel->resetParametersToDefaults();
        for (const auto& id : row.resets)
            EXPECT_NEAR (normalised (processor, id), processor.parameters.getParameter (id)->getDefaultValue(), 1.0e-3f) << id;
        // Kept parameters are compared with the recorded value, not with the 0.9 or 0.1 written,
        // since the rate control may have converted it.
        for (const auto& id : row.keeps)
            EXPECT_FLOAT_EQ (normalised (processor, id), before[id]) << id;
    }
}

// Draws each panel off screen, once enabled and once disabled, and compares pixel counts instead
// of stored pictures, so changes of colour or font need no new reference.
TEST_F (PrePanelTable, PanelsPaintWithAndWithoutTheDisabledOverlay)
{
    for (const auto& c : allPanels)
    {
        SCOPED_TRACE (c);
        auto panel = buildPanel (c, lookAndFeel, processor);
        const auto paint = [&panel]
        {
            // Starts fully transparent, so pixels the panel leaves alone equal those of the blank
            // image below.
            juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
            juce::Graphics g (image);
            panel->paintEntireComponent (g, false);
            return image;
        };
        // Walks the size of the first image, so both must have the same size, as they do when
        // painted from one panel.
        const auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
        {
            int count = 0;
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
            return count;
        };

        setNormalised (processor, enableIdOf (c), 1.0f);
        // Makes sure the parameter write has reached the button before painting. Without that,
        // both pictures could show the same state.
        ASSERT_TRUE (panel->enableButton.getToggleState());
        const auto enabled = paint();
        setNormalised (processor, enableIdOf (c), 0.0f);
        ASSERT_FALSE (panel->enableButton.getToggleState());
        const auto disabled = paint();

        const juce::Image blank (juce::Image::ARGB, enabled.getWidth(), enabled.getHeight(), true);
        // More pixels than one full row must differ. For a panel 125 wide and 135 high that means
        // over 125 of 16875.
        EXPECT_GT (differingPixels (enabled, blank), enabled.getWidth()) << "the frame and controls draw";
        EXPECT_GT (differingPixels (enabled, disabled), enabled.getWidth()) << "the overlay covers the panel";
    }
}
