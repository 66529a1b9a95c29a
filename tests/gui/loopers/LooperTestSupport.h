/*
 * Gives the looper panel tests hand-made mouse events, fixed colours, off-screen painting, a
 * temporary folder and dialogs that the test answers itself. A panel that asks for a file or a
 * confirmation leaves its request and callback in the fake service, and goes on when the test
 * calls choose or answer. Setting the test colours before painting lets a test compare single
 * pixels with known values.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/shell/DesktopServices.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "support/TemporaryFolder.h"

#include <functional>
#include <vector>

namespace zu::test::loopers
{
using Mods = juce::ModifierKeys;

// The position is relative to the component and also serves as the mouse-down position, so even an
// event passed to mouseDrag reports no distance from its press.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at, int mods = Mods::leftButtonModifier)
{
    const auto p = at.toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, Mods (mods), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
}

// Records every dialog; each request waits until the test answers it.
struct FakeDesktopServices final : zu::gui::DesktopServices
{
    void chooseFile (const FileRequest& request, std::function<void (const juce::File&)> onChosen) override
    {
        requests.push_back (request);
        pendingChoice = std::move (onChosen);
    }
    void ask (const Question& question, std::function<void (bool)> onAnswer) override
    {
        questions.push_back (question);
        pendingAnswer = std::move (onAnswer);
    }
    void revealInFileManager (const juce::File&) override {}
    void tell (const Notice& notice) override { notices.push_back (notice); }

    // The exchange empties the slot before the callback runs, so a callback that opens another
    // dialog can store its own. A second call without a new request throws std::bad_function_call.
    void choose (const juce::File& file) { std::exchange (pendingChoice, {}) (file); }
    void answer (bool confirmed) { std::exchange (pendingAnswer, {}) (confirmed); }
    juce::String lastNotice() const { return notices.empty() ? juce::String() : notices.back().title + " / " + notices.back().message; }

    std::vector<FileRequest> requests;
    std::vector<Question> questions;
    std::vector<Notice> notices;
    std::function<void (const juce::File&)> pendingChoice;
    std::function<void (bool)> pendingAnswer;
};

// Plain, distinct colours, so pixels tell the elements apart.
inline void useTestColours (zuCustomLookAndFeel& lf)
{
    lf.graphBackgroundColour = juce::Colours::black;
    lf.graphLineColour = juce::Colours::white;
    lf.fillColour = juce::Colour (0xFF00FF00);
    lf.textColour = juce::Colour (0xFFFFFF00);
    lf.buttonTrackColour = juce::Colour (0xFF303030);
    lf.sliderTrackColour = juce::Colour (0xFF404040);
    lf.randomizableColour = juce::Colour (0xFFFF8000);
    lf.outlineColour = juce::Colour (0xFF808080);
}

inline juce::Image paintToImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// A small temporary folder, deleted with the fixture.
struct TemporaryFolder
{
    // The path is set by the member initialiser, which runs before this body.
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    juce::File folder = zu::test::uniqueTemporaryFolder ("loopers");
};
} // namespace zu::test::loopers
