#pragma once

#include "gui/visual/ParameterArtComponent.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "support/StubProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <optional>
#include <thread>

namespace zu::test
{
// A processor whose parameters hold the given normalised values, in order.
struct SmallProcessor : StubProcessor
{
    explicit SmallProcessor (const std::vector<float>& values)
        : store (*this, nullptr, "Parameters", layout (values)) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout (const std::vector<float>& values)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout result;
        for (size_t i = 0; i < values.size(); ++i)
            result.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("p" + juce::String ((int) i), 1), "P", juce::NormalisableRange<float> (0.0f, 1.0f), values[i]));
        return result;
    }

    const juce::String getName() const override { return "small"; }

    juce::AudioProcessorValueTreeState store;
};

// The view with its seams taken: renders on request although it is not on screen, counts the
// menus it would show, and runs on a clock that tests can move on or stop.
struct TestParameterArtView : zu::gui::ParameterArtComponent
{
    using ParameterArtComponent::ParameterArtComponent;
    bool renderEnabled = true;
    int menusShown = 0;
    juce::RectangleList<int> repainted; // what the ticks asked to repaint since last cleared
    juce::uint32 clockOffsetMs = 0;
    std::optional<juce::uint32> stoppedClockMs; // the clock stands here while set
    bool shouldRender() const override { return renderEnabled; }
    void showContextMenu (juce::PopupMenu) override { ++menusShown; }
    void repaintArea (const juce::RectangleList<int>& area) override { repainted.add (area); }
    juce::uint32 millisecondCounter() const override
    {
        return stoppedClockMs.has_value() ? *stoppedClockMs : ParameterArtComponent::millisecondCounter() + clockOffsetMs;
    }
    void advanceClock (juce::uint32 ms)
    {
        if (stoppedClockMs.has_value())
            *stoppedClockMs += ms;
        else
            clockOffsetMs += ms;
    }
};

struct ParameterArtFixture
{
    zuCustomLookAndFeel lf;
    TestParameterArtView view { lf };

    // Painted alone onto a transparent image, as over a see-through tab background, so that lit
    // pixels are the ones with any alpha; tests of frames laid over an opaque background set one.
    ParameterArtFixture (int w = 640, int h = 400)
    {
        lf.tabBackgroundColour = juce::Colours::transparentBlack;
        view.setSize (w, h);
    }

    juce::Image paint (juce::Colour under = {})
    {
        juce::Image image (juce::Image::ARGB, std::max (1, view.getWidth()), std::max (1, view.getHeight()), true);
        image.clear (image.getBounds(), under);
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }

    // One tick a whole animation step after the last, so that it always asks for a pass, then
    // wait for that pass (a minute: under ThreadSanitizer on a busy machine a pass takes seconds).
    bool tickAndWait()
    {
        const auto passes = view.getCompletedPasses();
        view.advanceClock (zu::gui::ParameterArtComponent::animationStepMs);
        view.timerCallback();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (view.getCompletedPasses() <= passes)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    juce::MouseEvent event (juce::Point<float> p, bool rightButton = false)
    {
        const juce::ModifierKeys mods (rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
    }

    void press (juce::Point<float> p, bool right = false) { view.mouseDown (event (p, right)); }
    void drag (juce::Point<float> p) { view.mouseDrag (event (p)); }
    void release (juce::Point<float> p) { view.mouseUp (event (p)); }
    void click (juce::Point<float> p, bool right = false)
    {
        press (p, right);
        release (p);
    }
};
} // namespace zu::test
