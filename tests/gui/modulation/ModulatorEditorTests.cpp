/*
 * Drives the modulator editor without a window: the tests set its controls or call its reset,
 * randomize, copy and paste methods, then compare the settings record held by the modulation
 * manager with the editor's own. An edit travels from a control through the editor to the manager;
 * setTarget carries a stored record the other way, into the controls. That is why tests that write
 * a record to the manager directly call setTarget afterwards. The randomize tests use a lock map,
 * in which false keeps a value from changing, and seeded generators, so their results repeat.
 */
#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/modulation/zuModulatorModal.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace
{
using zu::gui::zuModulatorModal;
using Settings = zu::modulation::ModulationSettings;

// The tests dereference getParameter (target), so this has to be an ID that the processor's
// parameter store knows.
constexpr const char* target = "flangerMix";

// An editor bound to a real processor's modulation manager, parameter store and lock map, with a
// seeded random source.
struct ModulatorEditorFixture
{
    ModulatorEditorFixture()
    {
        processor.prepareToPlay (48000.0, 512);
        editor = std::make_unique<zuModulatorModal> (&lf);
        // Each call returns a generator with the next seed, so a run repeats exactly while
        // successive generators differ.
        editor->makeRandom = [this]
        { return juce::Random (seed++); };
        editor->onSettingsChanged = [this]
        { ++changes; };
        // The editor gets addresses of fixture members, so those have to outlive it: it is
        // declared after processor, lf and locks and is therefore destroyed before them.
        editor->setTarget (target, "Flanger Mix", &manager(), &locks, &processor.parameters);
    }

    zu::modulation::zuModulationManager& manager() { return processor.modulationManager; }
    Settings stored() { return manager().getSettings (target); }
    float centreValue() { return processor.parameters.getParameter (target)->getValue(); }

    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lf;
    zu::RandomizableStateMap locks;
    std::unique_ptr<zuModulatorModal> editor;
    juce::int64 seed = 1234;
    int changes = 0;
};

// Flips a toggle the way a click does, synchronously.
void toggle (juce::Button& b)
{
    // The synchronous notification runs the editor's handler before this returns, so the caller
    // can check the stored record straight away.
    b.setToggleState (! b.getToggleState(), juce::sendNotificationSync);
}

// A settings record with every field away from its default.
Settings unusual()
{
    // A field that gets lost on the way shows up in a comparison with this record. Choices are
    // stored from zero while box item IDs start at one: waveform 8 is shown as ID 9,
    // envCombineMode 2 as ID 3.
    Settings s;
    s.lfoEnabled = true;
    s.envEnabled = true;
    s.lfoDepth = 0.8f;
    s.lfoCombineMode = 3;
    s.envCombineMode = 2;
    s.smoothing = 0.25f;
    s.waveform = 8;
    s.rate = 0.75f;
    s.noteValueIndex = 3;
    s.tempoSync = true;
    s.phase = 0.4f;
    s.chaosAmount = 0.9f;
    s.perlinOctaves = 0.2f;
    s.perlinOffset = 12.0f;
    s.envAttackMs = 33.0f;
    s.envReleaseMs = 456.0f;
    s.envThreshold = 0.3f;
    s.envAmount = 4.5f;
    s.envSource = 1;
    s.envInvert = true;
    return s;
}

// The keys of the two enable toggles, MOD_LFO_ENABLE and MOD_ENV_ENABLE, are not in this list, so
// both enables stay free to change when the keys here are locked.
const juce::StringArray allModKeys { "MOD_RATE", "MOD_LFO_DEPTH", "MOD_WAVEFORM", "MOD_SMOOTHING", "MOD_PHASE", "MOD_CHAOS_AMOUNT", "MOD_PERLIN_OCTAVES", "MOD_PERLIN_OFFSET", "MOD_LFO_COMBINE", "MOD_ENV_ATTACK", "MOD_ENV_RELEASE", "MOD_ENV_THRESHOLD", "MOD_ENV_AMOUNT", "MOD_ENV_SOURCE", "MOD_ENV_COMBINE" };
} // namespace

TEST (ModulatorEditor, EveryControlWritesItsFieldThroughTheManager)
{
    ModulatorEditorFixture f;
    auto& e = *f.editor;
    struct SliderRow
    {
        zuRandomizableSlider* slider;
        const char* key;
        double value;
        std::function<double (const Settings&)> field;
    };
    // Each value has to lie within its slider's range and on its step; otherwise JUCE would clamp
    // or snap it and the 1e-4 comparison would fail. It also has to differ from the current value,
    // since an unchanged slider sends no notification.
    const std::vector<SliderRow> sliders {
        { &e.rateSlider, "MOD_RATE", 0.37, [] (const Settings& s)
          { return s.rate; } },
        { &e.depthSlider, "MOD_LFO_DEPTH", 0.81, [] (const Settings& s)
          { return s.lfoDepth; } },
        { &e.smoothSlider, "MOD_SMOOTHING", 0.12, [] (const Settings& s)
          { return s.smoothing; } },
        { &e.phaseSlider, "MOD_PHASE", 0.66, [] (const Settings& s)
          { return s.phase; } },
        { &e.chaosSlider, "MOD_CHAOS_AMOUNT", 0.23, [] (const Settings& s)
          { return s.chaosAmount; } },
        { &e.detailSlider, "MOD_PERLIN_OCTAVES", 0.91, [] (const Settings& s)
          { return s.perlinOctaves; } },
        { &e.seedSlider, "MOD_PERLIN_OFFSET", 42.0, [] (const Settings& s)
          { return s.perlinOffset; } },
        { &e.attackSlider, "MOD_ENV_ATTACK", 55.5, [] (const Settings& s)
          { return s.envAttackMs; } },
        { &e.releaseSlider, "MOD_ENV_RELEASE", 640.0, [] (const Settings& s)
          { return s.envReleaseMs; } },
        { &e.thresholdSlider, "MOD_ENV_THRESHOLD", 0.44, [] (const Settings& s)
          { return s.envThreshold; } },
        { &e.amountSlider, "MOD_ENV_AMOUNT", 6.25, [] (const Settings& s)
          { return s.envAmount; } },
        { &e.noteSlider, "", 11.0, [] (const Settings& s)
          { return s.noteValueIndex; } },
    };
    for (const auto& row : sliders)
    {
        SCOPED_TRACE (row.slider->getName());
        EXPECT_EQ (row.slider->parameterID, row.key);
        const auto before = f.changes;
        row.slider->setValue (row.value, juce::sendNotificationSync);
        EXPECT_NEAR (row.field (f.stored()), row.value, 1e-4);
        EXPECT_NEAR (row.field (e.getSettings()), row.value, 1e-4);
        EXPECT_EQ (f.changes, before + 1);
    }

    struct BoxRow
    {
        zuRandomizableComboBox* box;
        const char* key;
        int numItems;
        int itemId;
        std::function<int (const Settings&)> field;
    };
    // The selected ID is one above the stored choice: ID 6 in the waveform box stores 5.
    const std::vector<BoxRow> boxes {
        { &e.waveformBox, "MOD_WAVEFORM", 9, 6, [] (const Settings& s)
          { return s.waveform; } },
        { &e.lfoCombineBox, "MOD_LFO_COMBINE", 5, 4, [] (const Settings& s)
          { return s.lfoCombineMode; } },
        { &e.sourceBox, "MOD_ENV_SOURCE", 2, 2, [] (const Settings& s)
          { return s.envSource; } },
        { &e.envCombineBox, "MOD_ENV_COMBINE", 5, 5, [] (const Settings& s)
          { return s.envCombineMode; } },
    };
    for (const auto& row : boxes)
    {
        SCOPED_TRACE (row.key);
        EXPECT_EQ (row.box->parameterID, row.key);
        EXPECT_EQ (row.box->getNumItems(), row.numItems);
        row.box->setSelectedId (row.itemId, juce::sendNotificationSync);
        EXPECT_EQ (row.field (f.stored()), row.itemId - 1);
    }
    // The index counts from zero, so this is the fifth item. Its text is built from a code point,
    // which keeps the test independent of the source file's encoding.
    EXPECT_EQ (e.lfoCombineBox.getItemText (4), juce::String::charToString (0x00F8));

    struct ToggleRow
    {
        juce::Button* button;
        std::function<bool (const Settings&)> field;
    };
    const std::vector<ToggleRow> toggles {
        { &e.lfoEnableToggle, [] (const Settings& s)
          { return s.lfoEnabled; } },
        { &e.envEnableToggle, [] (const Settings& s)
          { return s.envEnabled; } },
        { &e.syncButton, [] (const Settings& s)
          { return s.tempoSync; } },
        { &e.invertToggle, [] (const Settings& s)
          { return s.envInvert; } },
    };
    // Two flips per button: the first expectation holds only because all four fields start out
    // false, the second flip puts the field back.
    for (const auto& row : toggles)
    {
        SCOPED_TRACE (row.button->getName());
        toggle (*row.button);
        EXPECT_TRUE (row.field (f.stored()));
        toggle (*row.button);
        EXPECT_FALSE (row.field (f.stored()));
    }
    EXPECT_EQ (e.lfoEnableToggle.key, "MOD_LFO_ENABLE");
    EXPECT_EQ (e.envEnableToggle.key, "MOD_ENV_ENABLE");
}

TEST (ModulatorEditor, SetTargetShowsTheStoredRecordAndBindsTheCentreKnob)
{
    ModulatorEditorFixture f;
    f.manager().setSettings (target, unusual());
    zuModulatorModal e (&f.lf);
    e.setTarget (target, "Flanger Mix", &f.manager(), &f.locks, &f.processor.parameters);

    EXPECT_EQ (e.getSettings(), unusual());
    EXPECT_EQ (e.titleLabel.getText(), "Flanger Mix Mod");
    EXPECT_EQ (e.getWidth(), 580);
    EXPECT_EQ (e.getHeight(), 452);
    EXPECT_DOUBLE_EQ (e.seedSlider.getValue(), 12.0);
    EXPECT_EQ (e.waveformBox.getSelectedId(), 9);
    EXPECT_EQ (e.envCombineBox.getSelectedId(), 3);
    EXPECT_TRUE (e.syncButton.getToggleState());
    EXPECT_TRUE (e.invertToggle.getToggleState());
    EXPECT_EQ (e.noteSlider.getTextFromValue (7.0), "1/4");
    EXPECT_EQ (e.noteSlider.getTextFromValue (15.0), "1/32");

    auto* mix = f.processor.parameters.getParameter (target);
    EXPECT_EQ (e.centreSlider.parameterID, target);
    // proportionOfLengthToValue turns a quarter of the knob's travel into a value in its own
    // range, skew included. The parameter must land on 0.25, give or take about a hundredth for
    // rounding to a step.
    e.centreSlider.setValue (e.centreSlider.proportionOfLengthToValue (0.25), juce::sendNotificationSync);
    EXPECT_NEAR (mix->getValue(), 0.25f, 0.011f);
    EXPECT_NE (e.getMonitor(), nullptr);
}

TEST (ModulatorEditor, VisibilityFollowsSyncAndWaveform)
{
    ModulatorEditorFixture f;
    auto& e = *f.editor;
    struct Row
    {
        int waveformId;
        bool chaos, detailAndSeed;
    };
    // The order matters: ID 9 after 8 shows that the chaos slider is hidden again, and ID 6 after
    // 9 shows the same for detail and seed.
    for (auto row : { Row { 1, false, false }, Row { 8, true, false }, Row { 9, false, true }, Row { 6, false, false } })
    {
        SCOPED_TRACE (row.waveformId);
        e.waveformBox.setSelectedId (row.waveformId, juce::sendNotificationSync);
        EXPECT_EQ (e.chaosSlider.isVisible(), row.chaos);
        EXPECT_EQ (e.detailSlider.isVisible(), row.detailAndSeed);
        EXPECT_EQ (e.seedSlider.isVisible(), row.detailAndSeed);
    }

    // Rate and note sliders exclude each other: with sync off the free rate shows, with sync on
    // the note value, which starts at 1/4.
    EXPECT_TRUE (e.rateSlider.isVisible());
    EXPECT_FALSE (e.noteSlider.isVisible());
    toggle (e.syncButton);
    EXPECT_FALSE (e.rateSlider.isVisible());
    EXPECT_TRUE (e.noteSlider.isVisible());
    EXPECT_EQ (e.noteSlider.getTextFromValue (e.noteSlider.getValue()), "1/4");
}

TEST (ModulatorEditor, LaysOutTheSectionsAtScaleOne)
{
    ModulatorEditorFixture f;
    auto& e = *f.editor;
    struct Row
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
    };
    // Both groups use the same offsets from their top edge: knobs 42 pixels down (125 + 42 = 167,
    // 270 + 42 = 312) and boxes 110 down (235, 380). The close button, readout and groups end at
    // 575, a margin of 5 in a width of 580. The sync button at x 65 overlaps the lower right part
    // of the rate knob, which reaches 73.
    for (const auto& row : { Row { &e.closeButton, { 550, 4, 25, 22 } }, Row { &e.centreSlider, { 5, 45, 60, 60 } }, Row { &e.getReadout(), { 70, 45, 505, 60 } }, Row { &e.lfoGroup, { 5, 125, 570, 140 } }, Row { &e.lfoEnableToggle, { 9, 128, 22, 22 } }, Row { &e.rateSlider, { 13, 167, 60, 60 } }, Row { &e.seedSlider, { 350, 167, 60, 60 } }, Row { &e.syncButton, { 65, 197, 20, 20 } }, Row { &e.waveformBox, { 13, 235, 75, 22 } }, Row { &e.lfoCombineBox, { 519, 235, 48, 22 } }, Row { &e.envGroup, { 5, 270, 570, 140 } }, Row { &e.amountSlider, { 208, 312, 60, 60 } }, Row { &e.sourceBox, { 13, 380, 90, 22 } }, Row { &e.invertToggle, { 108, 380, 65, 22 } } })
        EXPECT_EQ (row.c->getBounds(), row.bounds) << row.c->getName();
    EXPECT_EQ (e.lfoStrip.getX(), 36);
    EXPECT_EQ (e.copyButton.getX(), e.randomizationStrip.getRight() + 5);
}

TEST (ModulatorEditor, FullResetRestoresDefaultsAndTheParameter)
{
    ModulatorEditorFixture f;
    f.manager().setSettings (target, unusual());
    f.processor.parameters.getParameter (target)->setValueNotifyingHost (0.9f);
    f.editor->setTarget (target, "Flanger Mix", &f.manager(), &f.locks, &f.processor.parameters);
    f.editor->fullReset();
    EXPECT_EQ (f.stored(), Settings {});
    EXPECT_FLOAT_EQ (f.centreValue(), f.processor.parameters.getParameter (target)->getDefaultValue());
}

TEST (ModulatorEditor, SectionResetsKeepTheirEnableAndSync)
{
    ModulatorEditorFixture f;
    f.manager().setSettings (target, unusual());
    f.editor->setTarget (target, "Flanger Mix", &f.manager(), &f.locks, &f.processor.parameters);

    f.editor->resetLfo();
    auto s = f.stored();
    // Built from the starting record with the LFO defaults copied in one by one, so a field that
    // is not listed has to survive the reset unchanged, the envelope's included.
    Settings expected = unusual();
    const Settings d;
    expected.rate = d.rate;
    expected.lfoDepth = d.lfoDepth;
    expected.lfoCombineMode = d.lfoCombineMode;
    expected.smoothing = d.smoothing;
    expected.waveform = d.waveform;
    expected.phase = d.phase;
    expected.chaosAmount = d.chaosAmount;
    expected.perlinOctaves = d.perlinOctaves;
    expected.perlinOffset = d.perlinOffset;
    EXPECT_EQ (s, expected) << "lfoEnabled, tempoSync and noteValueIndex stay";

    f.editor->resetEnvelope();
    expected.envAttackMs = d.envAttackMs;
    expected.envReleaseMs = d.envReleaseMs;
    expected.envThreshold = d.envThreshold;
    expected.envAmount = d.envAmount;
    expected.envSource = d.envSource;
    expected.envInvert = d.envInvert;
    expected.envCombineMode = d.envCombineMode;
    EXPECT_EQ (f.stored(), expected) << "envEnabled stays";
}

// The strips carry no registry: each one's reset and randomize must reach its own section only.
TEST (ModulatorEditor, StripsDriveTheirOwnSection)
{
    ModulatorEditorFixture f;
    auto& e = *f.editor;
    EXPECT_EQ (e.randomizationStrip.getRandomizationGroups(), juce::StringArray { "modulation" });
    EXPECT_EQ (e.lfoStrip.getRandomizationGroups(), juce::StringArray { "modulation-lfo" });
    EXPECT_EQ (e.envStrip.getRandomizationGroups(), juce::StringArray { "modulation-env" });

    f.manager().setSettings (target, unusual());
    e.setTarget (target, "Flanger Mix", &f.manager(), &f.locks, &f.processor.parameters);
    const Settings d;
    // The LFO strip goes first, so the envelope still holds its unusual 33 ms attack when its
    // isolation is checked.
    e.lfoStrip.reset();
    EXPECT_EQ (f.stored().rate, d.rate);
    EXPECT_EQ (f.stored().envAttackMs, unusual().envAttackMs) << "the LFO strip leaves the envelope alone";
    e.envStrip.reset();
    EXPECT_EQ (f.stored().envAttackMs, d.envAttackMs);

    e.randomizationStrip.reset();
    EXPECT_EQ (f.stored(), Settings {});
    // Whatever the amount, the header randomize is the full one: it always sets both enables.
    e.randomizationStrip.randomize (0.0f);
    EXPECT_NE (f.stored(), Settings {});
}

// With every MOD_* key and the parameter locked, a randomize may change only what no key guards.
TEST (ModulatorEditor, RandomizeHonoursEveryLock)
{
    // unguarded copies from the result into the expected record those fields that an action may
    // change; everything else has to match the start.
    struct Row
    {
        const char* name;
        std::function<void (zuModulatorModal&)> action;
        std::function<void (Settings& expected, const Settings& got)> unguarded;
    };
    // The LFO row exempts nothing, so tempoSync and noteValueIndex, which have no key in the list,
    // must stay put too. The envelope row exempts envInvert, which has no key there either.
    const std::vector<Row> rows {
        { "full", [] (zuModulatorModal& e)
          { e.fullRandomize(); },
          [] (Settings& x, const Settings& got)
          {
              x.lfoEnabled = got.lfoEnabled;
              x.envEnabled = got.envEnabled;
          } },
        { "lfo", [] (zuModulatorModal& e)
          { e.randomizeLfo(); },
          [] (Settings&, const Settings&) {} },
        { "envelope", [] (zuModulatorModal& e)
          { e.randomizeEnvelope(); },
          [] (Settings& x, const Settings& got)
          { x.envInvert = got.envInvert; } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ModulatorEditorFixture f;
        f.manager().setSettings (target, unusual());
        for (const auto& key : allModKeys)
            f.locks[key] = false;
        // The centre knob is locked under the parameter's own ID, not under a MOD_ key.
        f.locks[target] = false;
        f.editor->setTarget (target, "Flanger Mix", &f.manager(), &f.locks, &f.processor.parameters);
        const auto centre = f.centreValue();

        row.action (*f.editor);
        auto expected = unusual();
        row.unguarded (expected, f.stored());
        EXPECT_EQ (f.stored(), expected);
        EXPECT_FLOAT_EQ (f.centreValue(), centre);
    }
}

TEST (ModulatorEditor, RandomizeChangesUnlockedFieldsWithinTheirRanges)
{
    ModulatorEditorFixture f;
    // Set after the fixture has bound the editor, so the lock works only if the editor looks the
    // map up when it randomizes instead of copying it in setTarget.
    f.locks["MOD_RATE"] = false;
    int lfoOn = 0, envOn = 0;
    // 50 rounds sample the ranges rather than prove them. The seeds are fixed, so the on counts
    // compared after the loop are the same each run.
    for (int i = 0; i < 50; ++i)
    {
        f.editor->fullRandomize();
        const auto s = f.stored();
        lfoOn += s.lfoEnabled ? 1 : 0;
        envOn += s.envEnabled ? 1 : 0;
        EXPECT_FLOAT_EQ (s.rate, 0.5f) << "locked";
        EXPECT_GE (s.lfoDepth, 0.1f);
        EXPECT_LE (s.lfoDepth, 1.0f);
        EXPECT_GE (s.waveform, 0);
        EXPECT_LE (s.waveform, 8);
        EXPECT_GE (s.envAttackMs, 1.0f);
        EXPECT_LE (s.envAttackMs, 100.0f);
        EXPECT_GE (s.envReleaseMs, 10.0f);
        EXPECT_LE (s.envReleaseMs, 1000.0f);
        EXPECT_LE (s.envThreshold, 0.5f);
        // The drawn range can be narrower than what a control accepts: envAmount stays within
        // 0.5..4.0 here, while its slider takes 6.25 in the control test.
        EXPECT_GE (s.envAmount, 0.5f);
        EXPECT_LE (s.envAmount, 4.0f);
        EXPECT_EQ (f.editor->getSettings(), s);
        EXPECT_EQ (f.editor->waveformBox.getSelectedId(), s.waveform + 1) << "controls follow";
    }
    EXPECT_GT (lfoOn, envOn) << "the LFO comes on more often than the envelope";
    EXPECT_GT (envOn, 0);

    // Five combine modes give 0..4. The seed is drawn below 1, although its slider takes values
    // such as 42.
    f.editor->randomizeLfo();
    const auto s = f.stored();
    EXPECT_GE (s.lfoCombineMode, 0);
    EXPECT_LE (s.lfoCombineMode, 4);
    EXPECT_LT (s.perlinOffset, 1.0f) << "the seed is drawn as a fraction";
}

TEST (ModulatorEditor, CopyEnablesPasteAndPasteLoadsTheClipboard)
{
    ModulatorEditorFixture f;
    EXPECT_FALSE (f.editor->pasteButton.isEnabled());

    f.editor->copy();
    EXPECT_TRUE (f.editor->pasteButton.isEnabled()) << "even for a parameter without stored settings";
    f.editor->paste();
    EXPECT_FALSE (f.manager().hasModulation (target)) << "an empty clipboard pastes nothing";

    // The copy is made in one editor and pasted in another, so the clipboard cannot live in either
    // of them.
    f.manager().setSettings ("flangerRate", unusual());
    zuModulatorModal other (&f.lf);
    other.setTarget ("flangerRate", "Flanger Rate", &f.manager(), &f.locks, &f.processor.parameters);
    other.copy();

    zuModulatorModal pasted (&f.lf);
    pasted.setTarget (target, "Flanger Mix", &f.manager(), &f.locks, &f.processor.parameters);
    EXPECT_TRUE (pasted.pasteButton.isEnabled()) << "a new editor sees the clipboard";
    const auto changes = f.changes;
    pasted.paste();
    EXPECT_EQ (f.stored(), unusual());
    EXPECT_EQ (pasted.getSettings(), unusual());
    EXPECT_EQ (pasted.waveformBox.getSelectedId(), 9);
    EXPECT_EQ (f.changes, changes);
}

TEST (ModulatorEditor, WithoutAManagerChangesStayLocal)
{
    zuCustomLookAndFeel lf;
    zuModulatorModal e (&lf);
    // With no manager, lock map or store, each later step has to cope with null pointers; the edit
    // lands in the editor's own record alone.
    e.setTarget (target, "Flanger Mix", nullptr, nullptr, nullptr);
    e.depthSlider.setValue (0.2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.getSettings().lfoDepth, 0.2f);
    e.copy();
    EXPECT_FALSE (e.pasteButton.isEnabled());
    // No seeded source is set here and the outcome is not checked: the call just has to get
    // through without a manager.
    e.fullRandomize();
    e.getMonitor()->timerCallback();
    EXPECT_EQ (e.getReadout().getBaseLabel().getText(), "Base: --");
    EXPECT_EQ (e.getReadout().getHistoryWriteIndex(), 0);
}

TEST (ModulatorEditor, TheHistoryFollowsTheLiveModulationAndItsRange)
{
    ModulatorEditorFixture f;
    f.editor->depthSlider.setValue (1.0, juce::sendNotificationSync);
    toggle (f.editor->lfoEnableToggle);
    ASSERT_TRUE (f.stored().lfoEnabled);

    auto& readout = f.editor->getReadout();
    // 40 readings with 400 engine ticks before each, 16000 in total, spread the samples over the
    // LFO's movement. They fill 40 of the 256 slots; 216 stay 0.
    for (int tick = 0; tick < 40; ++tick)
    {
        for (int i = 0; i < 400; ++i)
            f.manager().getEngine().tick();
        f.editor->getMonitor()->timerCallback();
    }
    EXPECT_EQ (readout.getHistoryWriteIndex(), 40);
    EXPECT_FLOAT_EQ (readout.getHistoryValue (255), f.manager().getNormalisedModulation (target));
    // Starting from 0 does not distort the result, because the 216 unused slots are 0 and belong
    // to the range anyway.
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < zu::gui::ModulationReadout::historySize; ++i)
    {
        lo = std::min (lo, readout.getHistoryValue (i));
        hi = std::max (hi, readout.getHistoryValue (i));
    }
    EXPECT_FLOAT_EQ (readout.getHistoryMinimum(), lo);
    EXPECT_FLOAT_EQ (readout.getHistoryMaximum(), hi);
    EXPECT_GT (hi - lo, 0.01f) << "the range follows the LFO, not the flat floor";
    EXPECT_TRUE (readout.getBaseLabel().getText().startsWith ("Base: "));
    EXPECT_NE (readout.getBaseLabel().getText(), "Base: --");
}

TEST (ModulatorEditor, OnlyHeaderPressesInACallOutBoxDragIt)
{
    ModulatorEditorFixture f;
    juce::Component parent;
    parent.setSize (1200, 900);
    auto* editor = f.editor.get();
    // Declared after the editor and the parent that it refers to, so it is destroyed before them.
    juce::CallOutBox box (*editor, { 500, 500, 10, 10 }, &parent);
    const auto start = box.getPosition();
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    // Calls the handlers directly with hand-built events in the order down, drag, up. Positions
    // are relative to the editor, and the box does not move between down and drag, so moveBy is
    // exactly the distance dragged.
    auto press = [&] (juce::Point<int> at, juce::Point<int> moveBy)
    {
        const auto time = juce::Time::getCurrentTime();
        juce::MouseEvent down (mouse, at.toFloat(), {}, 1.0f, 0, 0, 0, 0, editor, editor, time, at.toFloat(), time, 1, false);
        editor->mouseDown (down);
        const auto to = at + moveBy;
        juce::MouseEvent drag (mouse, to.toFloat(), {}, 1.0f, 0, 0, 0, 0, editor, editor, time, at.toFloat(), time, 1, false);
        editor->mouseDrag (drag);
        editor->mouseUp (drag);
    };

    // y 100 falls in the centre row, which spans 45 to 105, and y 10 in the header above it. As
    // the first press must leave the box alone, both expectations can use the same start.
    press ({ 200, 100 }, { 30, 20 });
    EXPECT_EQ (box.getPosition(), start) << "a press below the header";
    press ({ 200, 10 }, { 30, 20 });
    EXPECT_EQ (box.getPosition(), start + juce::Point<int> (30, 20));
}
