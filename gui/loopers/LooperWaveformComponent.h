#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class zuCustomLookAndFeel;

namespace zu::gui
{
// One loop drawn as min/max columns with its region markers, the play or record cursor, a load bar
// and, while a marker is dragged, the time under the mouse. It holds no audio: the owner copies a
// DisplayState in from its timer, computes columns on request and applies marker moves.
class LooperWaveformComponent : public juce::Component
{
public:
    struct DisplayState
    {
        const std::vector<float>* waveformMin = nullptr;
        const std::vector<float>* waveformMax = nullptr;
        int waveformColumns = 0;
        bool waveformDirty = false;
        float loopStart = 0.0f, loopEnd = 1.0f;
        float playCursor = 0.0f;
        float recordCursor = 0.0f;
        bool isPlaying = false, isRecording = false, isReversed = false, hasContent = false;
        double lengthSeconds = 0.0;
        float loadProgress = 1.0f;

        bool operator== (const DisplayState&) const = default;
    };

    explicit LooperWaveformComponent (zuCustomLookAndFeel* lookAndFeel);
    ~LooperWaveformComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Repaints only when the state differs from the one shown; a dirty waveform always repaints,
    // since paint is where new columns are asked for.
    void setDisplayState (const DisplayState& state);
    const DisplayState& getDisplayState() const noexcept { return displayState; }

    static juce::String formatTime (double seconds);

    // 0 none, 1 start, 2 end: the marker a press at local x grabs.
    int hitTestMarker (int x) const noexcept;
    int getDragMarker() const noexcept { return dragMarker; }
    bool isShowingPositionLabel() const noexcept { return showPositionLabel; }

    std::function<void (int)> onWaveformRequest;
    std::function<void (float)> onLoopStartChanged;
    std::function<void (float)> onLoopEndChanged;

private:
    float fractionAt (const juce::MouseEvent&) const noexcept;
    void paintColumns (juce::Graphics&, int startX, int endX) const;
    void paintCursor (juce::Graphics&, int startX, int endX) const;
    void paintMarkers (juce::Graphics&, int startX, int endX) const;
    void paintLoadBar (juce::Graphics&) const;
    void paintPositionLabel (juce::Graphics&) const;

    zuCustomLookAndFeel* lookAndFeel = nullptr;
    DisplayState displayState;
    int dragMarker = 0;
    float labelPosition = 0.0f;
    bool showPositionLabel = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LooperWaveformComponent)
};
} // namespace zu::gui
