/*
 * Checks how a shared display timer keeps the modulation properties of sliders current, and when
 * it asks a knob to repaint. A slider takes part only while it is visible and has modulation
 * functions; a tick then copies the current modulation into the component's properties, which is
 * where the tests read it. The modulation manager has a timer that writes the same properties, so
 * the two are ticked in turn and compared. Ticks are made by calling timerCallback directly, which
 * lets the tests count look-ups and repaints per tick.
 */
#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/ModulationDisplay.h"
#include "gui/widgets/RepaintCounter.h"
#include "gui/widgets/zuRandomizableSlider.h"

namespace
{
using Control = zu::modulation::ModulatableControl;

// A visible slider whose two modulation functions, one for the value and one for the active state,
// add to the same tally. A test can therefore tell both whether a tick asked for anything and
// whether it asked twice. The functions capture this, so they are valid only as long as the object
// itself.
struct CountingSlider
{
    CountingSlider()
    {
        slider.setVisible (true);
        slider.setModulationCallbacks ([this]
                                       { ++lookUps; return value; },
                                       [this]
                                       { ++lookUps; return true; });
    }

    zuRandomizableSlider slider;
    int lookUps = 0;
    float value = 0.25f;
};
} // namespace

TEST (ModulationDisplay, OneSharedTimerListsOnlyVisibleSlidersWithAModulationFunction)
{
    // Every SharedResourcePointer of this type refers to one instance, which other holders may
    // already have filled. Counts are therefore taken relative to the size found here.
    juce::SharedResourcePointer<zu::gui::ModulationDisplay> display;
    const auto baseline = display->size();
    {
        CountingSlider a, b;
        zuRandomizableSlider withoutFunctions;
        withoutFunctions.setVisible (true);
        // Three sliders are visible, but only a and b have modulation functions, hence two more
        // entries and not three.
        EXPECT_EQ (display->size(), baseline + 2);
        EXPECT_TRUE (display->isRunning());
        EXPECT_FALSE (display->contains (withoutFunctions));

        a.slider.setVisible (false);
        EXPECT_FALSE (display->contains (a.slider)) << "a hidden slider leaves the timer";
        a.slider.setVisible (true);
        EXPECT_TRUE (display->contains (a.slider));

        // JUCE components start out invisible, so setting the functions alone must not list this
        // one.
        zuRandomizableSlider hidden;
        hidden.setModulationCallbacks ([]
                                       { return 0.0f; },
                                       []
                                       { return true; });
        EXPECT_FALSE (display->contains (hidden)) << "never visible, never listed";
    }
    EXPECT_EQ (display->size(), baseline) << "destroyed sliders leave the list";
    // With sliders listed before the test began, the timer has good reason to go on running, so
    // its stop is expected only from an empty start.
    if (baseline == 0)
    {
        EXPECT_FALSE (display->isRunning());
    }
}

TEST (ModulationDisplay, InactiveRecordsCostNoLookUpAndActiveOnesTrackTheValue)
{
    juce::SharedResourcePointer<zu::gui::ModulationDisplay> display;
    CountingSlider idle, modulated;
    // Set by hand in place of a manager: this flag alone decides whether a tick looks the slider
    // up.
    modulated.slider.getProperties().set (Control::hasModulationProperty, true);

    for (int tick = 0; tick < 5; ++tick)
        display->timerCallback();
    EXPECT_EQ (idle.lookUps, 0) << "an inactive record must not reach the engine";
    EXPECT_FALSE (idle.slider.getProperties().contains (Control::modulationValueProperty));
    // Five ticks with one look-up each give 5. If the tick also called the active-state function,
    // the shared tally would read 10.
    EXPECT_EQ (modulated.lookUps, 5) << "one look-up per tick, the value only";
    EXPECT_DOUBLE_EQ ((double) modulated.slider.getProperties()[Control::modulationValueProperty], 0.25);

    modulated.value = -0.5f;
    display->timerCallback();
    EXPECT_DOUBLE_EQ ((double) modulated.slider.getProperties()[Control::modulationValueProperty], -0.5);

    // Once the flag is off, the next tick has to remove the value property altogether; otherwise
    // the last -0.5 would stay on the slider.
    modulated.slider.getProperties().set (Control::hasModulationProperty, false);
    display->timerCallback();
    EXPECT_FALSE (modulated.slider.getProperties().contains (Control::modulationValueProperty));
}

TEST (ModulationDisplay, AgreesWithTheModulationManagersTimerOnEveryProperty)
{
    ZuEffectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    auto& manager = processor.modulationManager;
    manager.stopTimer(); // ticked by hand below

    zuRandomizableSlider slider;
    slider.parameterID = "flangerMix";
    slider.setVisible (true);
    // The test sets no modulation functions itself, so the slider can only be listed below if
    // registering it supplies them.
    manager.registerSlider (&slider);
    juce::SharedResourcePointer<zu::gui::ModulationDisplay> display;
    ASSERT_TRUE (display->contains (slider));

    auto settings = manager.getSettings ("flangerMix");
    settings.lfoEnabled = true;
    settings.lfoDepth = 0.8f;
    settings.rate = 0.9f;
    manager.setSettings ("flangerMix", settings);
    // No audio is processed here, so the engine is advanced by hand to move the LFO before the two
    // timers are compared.
    for (int i = 0; i < 4800; ++i)
        manager.getEngine().tick();

    // Collects the flag, the value and whether the value exists at all. A missing property
    // converts to 0.0, so without the third field an absent value would look the same as a
    // modulation of zero.
    auto snapshot = [&slider]
    {
        auto& p = slider.getProperties();
        return std::make_tuple ((bool) p[Control::hasModulationProperty], (double) p[Control::modulationValueProperty], p.contains (Control::modulationValueProperty));
    };
    // The manager goes first because its tick raises the flag that the display depends on. The
    // engine stands still between the two ticks, so both must arrive at the same value.
    manager.timerCallback();
    const auto fromManager = snapshot();
    EXPECT_TRUE (std::get<0> (fromManager));
    display->timerCallback();
    EXPECT_EQ (snapshot(), fromManager) << "the display writes the same normalised modulation";
    EXPECT_NEAR (std::get<1> (fromManager), manager.getNormalisedModulation ("flangerMix"), 1.0e-6);

    // Off again: once the manager clears the flag, neither timer brings the value back.
    manager.removeModulation ("flangerMix");
    // The timers alternate several times so that a value restored by one and picked up by the
    // other would show.
    for (int round = 0; round < 3; ++round)
    {
        manager.timerCallback();
        display->timerCallback();
        EXPECT_FALSE ((bool) slider.getProperties()[Control::hasModulationProperty]);
        EXPECT_FALSE (slider.getProperties().contains (Control::modulationValueProperty));
    }
}

TEST (ModulationDisplay, RepaintsAKnobOnlyWhenItsDrawnArcDiffersFromTheLastPaint)
{
    ZuEffectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    auto& manager = processor.modulationManager;
    manager.stopTimer();

    zuRandomizableSlider slider;
    slider.parameterID = "flangerMix";
    slider.setBounds (0, 0, 60, 80);
    slider.setVisible (true);
    manager.registerSlider (&slider);
    juce::SharedResourcePointer<zu::gui::ModulationDisplay> display;
    // The slider takes ownership of the counter here and deletes it when the cached image is set
    // to null at the end, so the count must not be read after that.
    auto* counter = new zu::test::RepaintCounter();
    slider.setCachedComponentImage (counter);
    // Calls paint directly on an offscreen image, which needs no window. The arc drawn here
    // becomes the reference that later ticks are judged against.
    const auto paintSlider = [&slider]
    {
        juce::Image image (juce::Image::ARGB, 60, 80, true);
        juce::Graphics g (image);
        slider.paint (g);
    };

    auto settings = manager.getSettings ("flangerMix");
    settings.lfoEnabled = true;
    settings.lfoDepth = 0.8f;
    settings.rate = 0.9f;
    manager.setSettings ("flangerMix", settings);
    const auto advance = [&manager]
    {
        for (int i = 0; i < 1600; ++i)
            manager.getEngine().tick();
    };

    // Each round advances the engine twice. After the first advance the manager's tick moves the
    // arc and must cause one repaint. After the paint, the second advance is seen only by the
    // display, which refreshes the value property but leaves the arc as drawn, so the count stays
    // at before + 1.
    for (int round = 0; round < 3; ++round)
    {
        advance();
        const auto before = counter->count;
        manager.timerCallback();
        EXPECT_EQ (counter->count, before + 1) << "the arc moved: the manager repaints";
        paintSlider();
        advance();
        display->timerCallback();
        EXPECT_EQ (counter->count, before + 1) << "only the undrawn value moved since the paint";
        EXPECT_NEAR ((double) slider.getProperties()[zu::modulation::ModulatableControl::modulationValueProperty], manager.getNormalisedModulation ("flangerMix"), 1.0e-6)
            << "the value is still kept fresh";
    }

    // The value the display writes moved, the arc did not: still painted as it stands.
    slider.getProperties().set (zu::modulation::ModulatableControl::modulationValueProperty, -1.0);
    // Read after the property was changed by hand, so that only what the tick itself causes is
    // counted.
    auto before = counter->count;
    display->timerCallback();
    EXPECT_EQ (counter->count, before);

    // An arc changed behind the display's back (no repaint asked for): the display asks for one.
    slider.getProperties().set (zu::modulation::ModulatableControl::modulatedNormProperty, 0.123);
    slider.getProperties().set (zu::modulation::ModulatableControl::modulationValueProperty, -1.0);
    before = counter->count;
    display->timerCallback();
    EXPECT_EQ (counter->count, before + 1);

    // Off: the arc goes, and the knob repaints.
    paintSlider();
    manager.removeModulation ("flangerMix");
    before = counter->count;
    manager.timerCallback();
    display->timerCallback();
    // A lower bound, because both timers run here and either of them may ask for the repaint that
    // clears the arc.
    EXPECT_GE (counter->count, before + 1);
    slider.setCachedComponentImage (nullptr);
}
