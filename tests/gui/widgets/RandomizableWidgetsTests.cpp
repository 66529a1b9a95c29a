/*
 * Sends hand-made mouse events to randomizable sliders, buttons, toggles and combo boxes and
 * checks what each gesture does: open a menu or editor, change the value, restore the default, or
 * flip the lock that keeps a control out of randomization. A bench wires one widget of each kind
 * to recording callbacks and a shared lock map, and a table runs gesture after gesture on a fresh
 * bench. In the lock map false means locked, and a control without an entry counts as unlocked.
 * Further tests cover drags, saved state, drawing and two-ended ranges.
 */
#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/ModulationDisplay.h"
#include "gui/widgets/RandomizableToggleButton.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "gui/widgets/zuFileLabelButton.h"
#include "gui/widgets/zuRandomizableButton.h"
#include "gui/widgets/zuRandomizableComboBox.h"
#include "gui/widgets/zuRandomizableSlider.h"

namespace
{
using Mods = juce::ModifierKeys;
// Plain ints, so that a table row can combine them with | before makeEvent turns the sum into
// ModifierKeys.
constexpr int leftClick = Mods::leftButtonModifier, rightClick = Mods::rightButtonModifier;
constexpr int alt = Mods::altModifier, ctrl = Mods::ctrlModifier, shift = Mods::shiftModifier;

// Builds the event without a window or a real mouse. The component is both target and originator,
// the press position equals the current one, and the last argument says that the mouse was not
// dragged, so a drag has to be delivered through mouseDrag.
juce::MouseEvent makeEvent (juce::Component& c, int mods, juce::Point<float> at, int clicks = 1)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), at, Mods (mods), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), clicks, false };
}

// Calls the handlers directly, press then release, because a JUCE button acts on the release by
// default. The default point lies inside the 100 by 20 bench widgets and well right of the middle,
// where the bench slider's handle stands, so a plain press there moves the value.
void click (juce::Component& c, int mods, juce::Point<float> at = { 80.0f, 10.0f })
{
    const auto e = makeEvent (c, mods, at);
    c.mouseDown (e);
    c.mouseUp (e);
}

// Sends the double-click alone, without the presses that come before it in real use, so a row sees
// the effect of that one handler.
void doubleClick (juce::Component& c, int mods)
{
    c.mouseDoubleClick (makeEvent (c, mods, { 80.0f, 10.0f }, 2));
}

// sliderWithoutId is the same slider as slider, only with no parameter ID to work on.
enum class Widget
{
    slider,
    sliderWithoutId,
    button,
    toggle,
    combo
};

// The one outcome expected of a gesture; GestureTable also looks for traces of the others, so a
// gesture that does two things fails. normal and randomValue both mean that the value changed, but
// only randomValue may take several tries.
enum class Effect
{
    hostMenu,
    modulationEditor,
    normal,
    toggleModulation,
    randomValue,
    lockToggled,
    defaultRestored,
    nothing
};

// One widget of each kind, wired to recording callbacks and a lock map, set away from its default.
struct Bench
{
    // Sets up all four widgets whichever kind is asked for. The argument only decides which one
    // the accessors below refer to and whether the slider gets an ID.
    explicit Bench (Widget w)
        : widget (w)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 10.0);
        // The value 5 differs from the default 3, so a restored default can be told from an
        // ignored gesture.
        slider.setValue (5.0, juce::dontSendNotification);
        slider.setBounds (0, 0, 100, 20);
        slider.setName ("Drive");
        slider.parameterID = w == Widget::sliderWithoutId ? "" : "p";
        slider.defaultValue = 3.0;
        slider.lockMap = &locks;
        slider.setHostParameterMenuCallback ([this] (const juce::String& id, juce::Point<int>)
                                             { hostMenu.add (id); });
        slider.onOpenModulationEditor = [this] (const juce::String& id, const juce::String& name, juce::Rectangle<int>)
        { editor.add (id + "/" + name); };
        slider.onToggleModulation = [this] (const juce::String& id)
        { modulationToggles.add (id); };

        button.parameterID = "b";
        button.lockMap = &locks;
        button.setBounds (0, 0, 100, 20);
        button.setVisible (true); // juce::Button takes clicks only while visible
        // Starts switched on because the expected default is off.
        button.setToggleState (true, juce::dontSendNotification);
        button.setHostParameterMenuCallback ([this] (const juce::String& id, juce::Point<int>)
                                             { hostMenu.add (id); });

        toggle.key = "MOD_RATE";
        toggle.lockMap = &locks;
        toggle.setBounds (0, 0, 100, 20);
        toggle.setVisible (true);
        toggle.setToggleState (true, juce::dontSendNotification);
        toggle.setHostParameterMenuCallback ([this] (const juce::String& id, juce::Point<int>)
                                             { hostMenu.add (id); });

        // IDs 2, 4, ... 12 as the phaser's stage box has them.
        for (int stages = 2; stages <= 12; stages += 2)
            combo.addItem (juce::String (stages), stages);
        combo.parameterID = "c";
        combo.lockMap = &locks;
        // An item ID, not an index: 6 is the third entry. The selection starts at 12, the last
        // one, so restoring the default is visible.
        combo.defaultItemId = 6;
        combo.setSelectedId (12, juce::dontSendNotification);
        combo.setBounds (0, 0, 100, 20);
        combo.setHostParameterMenuCallback ([this] (const juce::String& id, juce::Point<int>)
                                            { hostMenu.add (id); });
    }

    juce::Component& component()
    {
        switch (widget)
        {
            case Widget::button:
                return button;
            case Widget::toggle:
                return toggle;
            case Widget::combo:
                return combo;
            case Widget::slider:
            case Widget::sliderWithoutId:
                break;
        }
        return slider;
    }

    // The key under which the widget's lock is stored and its ID reported. For the slider without
    // an ID it is a default-constructed string, and the table test then checks that no lock was
    // stored under that.
    juce::String key() const
    {
        switch (widget)
        {
            case Widget::slider:
                return "p";
            case Widget::button:
                return "b";
            case Widget::toggle:
                return "MOD_RATE";
            case Widget::combo:
                return "c";
            case Widget::sliderWithoutId:
                break;
        }
        return {};
    }

    // Reduces each widget to one number, so that a single comparison serves them all: 0 or 1 for
    // the buttons, the selected item ID for the combo box, the value for the slider.
    double state() const
    {
        switch (widget)
        {
            case Widget::button:
                return button.getToggleState();
            case Widget::toggle:
                return toggle.getToggleState();
            case Widget::combo:
                return combo.getSelectedId();
            case Widget::slider:
            case Widget::sliderWithoutId:
                break;
        }
        return slider.getValue();
    }

    // Has to agree with the defaults given in the constructor, 3 for the slider and item 6 for the
    // combo box; change them together.
    double defaultState() const
    {
        switch (widget)
        {
            case Widget::button:
            case Widget::toggle:
                return 0.0;
            case Widget::combo:
                return 6.0;
            case Widget::slider:
            case Widget::sliderWithoutId:
                break;
        }
        return 3.0;
    }

    Widget widget;
    // Declared before the widgets, which hold pointers to the map and callbacks into the arrays,
    // so that all of these outlive them.
    zu::RandomizableStateMap locks;
    juce::StringArray hostMenu, editor, modulationToggles;
    zuRandomizableSlider slider;
    zuRandomizableButton button;
    zu::gui::RandomizableToggleButton toggle;
    zuRandomizableComboBox combo;
};

// One line of the gesture table. The text serves failure messages only; what is sent depends on
// mods and isDoubleClick.
struct GestureRow
{
    const char* gesture;
    Widget widget;
    int mods;
    bool isDoubleClick;
    Effect effect;
};
} // namespace

TEST (RandomizableWidgets, GestureTable)
{
    // The same keys differ by widget. Ctrl + left opens the editor on a slider but is a plain
    // click on a button. Shift + right picks a random value on sliders and combo boxes, while on
    // the two button kinds it still flips the lock. For the slider without an ID, only the random
    // value remains, since the other gestures listed for it need an ID to act on.
    const GestureRow rows[] = {
        { "left drag", Widget::slider, leftClick, false, Effect::normal },
        { "Alt + left", Widget::slider, leftClick | alt, false, Effect::hostMenu },
        { "Ctrl + left", Widget::slider, leftClick | ctrl, false, Effect::modulationEditor },
        { "right", Widget::slider, rightClick, false, Effect::lockToggled },
        { "Ctrl + right", Widget::slider, rightClick | ctrl, false, Effect::toggleModulation },
        { "Shift + right", Widget::slider, rightClick | shift, false, Effect::randomValue },
        { "double-click", Widget::slider, leftClick, true, Effect::defaultRestored },
        { "right double-click", Widget::slider, rightClick, true, Effect::nothing },
        { "Alt + left", Widget::sliderWithoutId, leftClick | alt, false, Effect::nothing },
        { "Ctrl + left", Widget::sliderWithoutId, leftClick | ctrl, false, Effect::nothing },
        { "Ctrl + right", Widget::sliderWithoutId, rightClick | ctrl, false, Effect::nothing },
        { "right", Widget::sliderWithoutId, rightClick, false, Effect::nothing },
        { "Shift + right", Widget::sliderWithoutId, rightClick | shift, false, Effect::randomValue },

        { "left", Widget::button, leftClick, false, Effect::normal },
        { "Alt + left", Widget::button, leftClick | alt, false, Effect::hostMenu },
        { "Ctrl + left", Widget::button, leftClick | ctrl, false, Effect::normal },
        { "right", Widget::button, rightClick, false, Effect::lockToggled },
        { "Ctrl + right", Widget::button, rightClick | ctrl, false, Effect::lockToggled },
        { "Shift + right", Widget::button, rightClick | shift, false, Effect::lockToggled },
        { "double-click", Widget::button, leftClick, true, Effect::defaultRestored },
        { "right double-click", Widget::button, rightClick, true, Effect::nothing },

        { "left", Widget::toggle, leftClick, false, Effect::normal },
        { "Alt + left", Widget::toggle, leftClick | alt, false, Effect::hostMenu },
        { "right", Widget::toggle, rightClick, false, Effect::lockToggled },
        { "Ctrl + right", Widget::toggle, rightClick | ctrl, false, Effect::lockToggled },
        { "Shift + right", Widget::toggle, rightClick | shift, false, Effect::lockToggled },
        { "double-click", Widget::toggle, leftClick, true, Effect::defaultRestored },

        { "Alt + left", Widget::combo, leftClick | alt, false, Effect::hostMenu },
        { "right", Widget::combo, rightClick, false, Effect::lockToggled },
        { "Ctrl + right", Widget::combo, rightClick | ctrl, false, Effect::lockToggled },
        { "Shift + right", Widget::combo, rightClick | shift, false, Effect::randomValue },
        { "double-click", Widget::combo, leftClick, true, Effect::defaultRestored },
        { "right double-click", Widget::combo, rightClick, true, Effect::nothing },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.gesture) + " on widget " + juce::String ((int) row.widget));
        // A new bench for each row keeps locks, values and recorded calls from leaking into the
        // next, so the recorded counts can be compared with exactly 0 or 1.
        Bench bench (row.widget);
        auto& c = bench.component();
        const auto before = bench.state();

        if (row.isDoubleClick)
            doubleClick (c, row.mods);
        else if (row.effect == Effect::randomValue)
        {
            // A random pick may land on the same item; a few tries make a change certain enough.
            for (int attempt = 0; attempt < 20 && bench.state() == before; ++attempt)
                click (c, row.mods);
        }
        else
            click (c, row.mods);

        const auto key = bench.key();
        // Uses count because it adds nothing to the map; the operator[] used further down creates
        // a missing entry on a standard map and would hide that no lock was stored.
        const bool lockStored = bench.locks.count (key) > 0;
        EXPECT_EQ (bench.hostMenu.size(), row.effect == Effect::hostMenu ? 1 : 0);
        EXPECT_EQ (bench.editor.size(), row.effect == Effect::modulationEditor ? 1 : 0);
        EXPECT_EQ (bench.modulationToggles.size(), row.effect == Effect::toggleModulation ? 1 : 0);
        EXPECT_EQ (lockStored, row.effect == Effect::lockToggled);

        switch (row.effect)
        {
            case Effect::hostMenu:
                EXPECT_EQ (bench.hostMenu[0], key);
                break;
            case Effect::modulationEditor:
                EXPECT_EQ (bench.editor[0], "p/Drive");
                break;
            case Effect::toggleModulation:
                EXPECT_EQ (bench.modulationToggles[0], "p");
                break;
            case Effect::lockToggled:
                // The bench starts with an empty map, so the first right click goes from "no
                // entry", meaning unlocked, to a stored false. The component property must follow
                // the map at once.
                EXPECT_FALSE (bench.locks[key]);
                EXPECT_FALSE ((bool) c.getProperties()["randomizable"]);
                break;
            case Effect::normal:
            case Effect::randomValue:
                EXPECT_NE (bench.state(), before);
                break;
            case Effect::defaultRestored:
                EXPECT_EQ (bench.state(), bench.defaultState());
                break;
            case Effect::nothing:
                break;
        }
        // For a button this also means that a right click flips the lock without flipping the
        // toggle state.
        if (row.effect != Effect::normal && row.effect != Effect::randomValue && row.effect != Effect::defaultRestored)
        {
            EXPECT_EQ (bench.state(), before) << "the gesture must not change the value";
        }
    }
}

TEST (RandomizableWidgets, ACommandPressNeverStartsADrag)
{
    // The three ways of pressing a slider that give a command instead of a value change: host
    // menu, modulation editor and lock.
    for (const int mods : { leftClick | alt, leftClick | ctrl, rightClick })
    {
        Bench bench (Widget::slider);
        const auto press = makeEvent (bench.slider, mods, { 80.0f, 10.0f });
        bench.slider.mouseDown (press);
        // Moves 70 pixels to the left, far enough to pull the value well below 5 if the press had
        // started a drag.
        bench.slider.mouseDrag (makeEvent (bench.slider, mods, { 10.0f, 10.0f }));
        bench.slider.mouseUp (press);
        EXPECT_EQ (bench.slider.getValue(), 5.0) << mods;
    }
}

TEST (RandomizableWidgets, RightClicksLockThenUnlockAndMirrorThePropertyOnlyWithMapAndKey)
{
    // The controls mirror the map: the first rightClick click locks, the second unlocks again.
    Bench bench (Widget::slider);
    // The map is still empty here, so the property has to come out true: a missing entry counts as
    // randomizable.
    bench.slider.refreshRandomizableProperty();
    EXPECT_TRUE ((bool) bench.slider.getProperties()["randomizable"]);
    click (bench.slider, rightClick);
    EXPECT_FALSE (bench.locks.at ("p"));
    click (bench.slider, rightClick);
    // at() throws for a missing key, so unlocking has to store true; erasing the entry would not
    // pass.
    EXPECT_TRUE (bench.locks.at ("p"));
    EXPECT_TRUE ((bool) bench.slider.getProperties()["randomizable"]);

    // Without a map or an ID the property is leftClick as it was.
    zuRandomizableButton loose;
    loose.refreshRandomizableProperty();
    EXPECT_FALSE (loose.getProperties().contains ("randomizable"));
}

TEST (RandomizableWidgets, ToggleWithoutLockMapFlipsTheParameterStateStoreThatTheStateCarries)
{
    ZuEffectAudioProcessor processor;
    zu::gui::RandomizableToggleButton toggle;
    toggle.key = "MOD_DEPTH";
    // With no lockMap set, the right click falls back to this second store, which belongs to the
    // processor and is written out with its state.
    toggle.parameterStates = &processor.parameterRandomizableStates;
    toggle.processor = &processor;
    toggle.setToggleState (true, juce::dontSendNotification);

    click (toggle, rightClick);
    EXPECT_FALSE (processor.parameterRandomizableStates.at ("MOD_DEPTH"));
    EXPECT_TRUE (toggle.getToggleState()) << "a right click never toggles";
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Undoes the binary wrapping that JUCE puts around XML state, and yields null if the block
    // does not hold such XML. The asserts stop the test before a null pointer is used.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* flags = xml->getChildByName ("ParameterRandomizableStates");
    ASSERT_NE (flags, nullptr);
    // The lock must be found in the saved state itself, where locked is written as 0, and not just
    // in the map in memory.
    EXPECT_EQ (flags->getChildByAttribute ("paramID", "MOD_DEPTH")->getStringAttribute ("randomizable"), "0");
    click (toggle, rightClick);
    EXPECT_TRUE (processor.parameterRandomizableStates.at ("MOD_DEPTH"));
}

TEST (zuFileLabelButton, RightClickGoesToTheCallbackAndTheMarkIsDrawnAlongTopAndLeft)
{
    zuCustomLookAndFeel lf;
    zuFileLabelButton label;
    // The label only refers to lf and does not own it, so it is detached again at the end, before
    // either object is destroyed.
    label.setLookAndFeel (&lf);
    label.setBounds (0, 0, 120, 24);
    label.setVisible (true);
    label.setColour (zuFileLabelButton::backgroundColourId, juce::Colours::black);
    label.setColour (zuFileLabelButton::textColourId, juce::Colours::white);
    int rightClicks = 0, clicks = 0;
    label.onRightClick = [&] (const juce::MouseEvent&)
    { ++rightClicks; };
    label.onClick = [&]
    { ++clicks; };

    // The two callbacks exclude each other: a right click reaches onRightClick without counting as
    // a click, and a left click only onClick.
    click (label, rightClick);
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 0);
    click (label, leftClick);
    EXPECT_EQ (clicks, 1);

    // At scale 1 a pixel of the snapshot has the same coordinates as the point in the component.
    // The image keeps alpha, so an area that nothing painted reads as alpha 0.
    auto paint = [&label]
    { return label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f); };
    auto image = paint();
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xFF000000u) << "no property: the body fills the bounds";

    label.setRandomizable (true);
    image = paint();
    // On the 120 by 24 label, (1, 12) lies halfway down the left bar and (60, 1) halfway along the
    // top bar. Then (3, 3) falls in the gap behind both, and (6, 20) is inside the black body.
    EXPECT_EQ (image.getPixelAt (1, 12).getARGB(), lf.randomizableColour.getARGB());
    EXPECT_EQ (image.getPixelAt (60, 1).getARGB(), lf.randomizableColour.getARGB());
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0) << "the gap between mark and body stays clear";
    EXPECT_EQ (image.getPixelAt (6, 20).getARGB(), 0xFF000000u);

    // The pixel that was black in the first image must now be clear: once the property exists the
    // body stays inset, whether the mark is drawn or not.
    label.setRandomizable (false);
    image = paint();
    EXPECT_EQ (image.getPixelAt (1, 12).getAlpha(), 0) << "the property stays, the mark goes";
    label.setLookAndFeel (nullptr);
}

TEST (RandomizableWidgets, ShiftRightClickIgnoresTheLockAndOrdersTwoValueEnds)
{
    Bench bench (Widget::slider);
    // Locked from the start, so any change of value below happens in spite of the lock.
    bench.locks["p"] = false;
    // Stops at the first change; one random pick could land on 5 again.
    for (int attempt = 0; attempt < 20 && bench.slider.getValue() == 5.0; ++attempt)
        click (bench.slider, rightClick | shift);
    EXPECT_NE (bench.slider.getValue(), 5.0);
    EXPECT_FALSE (bench.locks.at ("p")) << "the random value leaves the lock alone";

    // Has neither an ID nor a lock map, and Shift + right has to work all the same.
    zuRandomizableSlider range;
    range.setSliderStyle (juce::Slider::TwoValueHorizontal);
    range.setRange (-1.0, 1.0);
    range.setMinAndMaxValues (-0.5, 0.5, juce::dontSendNotification);
    range.setBounds (0, 0, 100, 20);
    // Repeated because a single draw could put the two ends in the right order by chance.
    for (int i = 0; i < 20; ++i)
    {
        click (range, rightClick | shift);
        EXPECT_LE (range.getMinValue(), range.getMaxValue());
        EXPECT_GE (range.getMinValue(), -1.0);
        EXPECT_LE (range.getMaxValue(), 1.0);
    }
    // Shows that the ends did move; if the clicks had done nothing, the starting pair -0.5 and 0.5
    // would have passed all the checks in the loop.
    EXPECT_NE (range.getMinValue(), -0.5);
}
