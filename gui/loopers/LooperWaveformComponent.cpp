/*
 * Draws the recorded loop with its cursor and two draggable markers, working from a snapshot that
 * the owner pushes in through setDisplayState. It never changes the loop itself: a drag reports
 * the wanted position through a callback, and the marker moves once a later snapshot brings the
 * new value. Column data is pulled the other way, with paint requesting it for the current width
 * and drawing it when a matching snapshot has arrived.
 */
#include "gui/loopers/LooperWaveformComponent.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    // A press this many pixels from a marker grabs it, at every scale.
    constexpr int markerReach = 9;
    // As a fraction of the whole recording: 0.08 seconds of an 8 second loop.
    constexpr float minimumRegion = 0.01f;
} // namespace

LooperWaveformComponent::LooperWaveformComponent (zuCustomLookAndFeel* lf)
    : lookAndFeel (lf)
{
}

LooperWaveformComponent::~LooperWaveformComponent() = default;

void LooperWaveformComponent::setDisplayState (const DisplayState& state)
{
    // A dirty state repaints even when equal, because the columns sit behind pointers and paint is
    // where new ones are requested.
    if (state == displayState && ! state.waveformDirty)
        return;
    displayState = state;
    repaint();
}

// Truncates to hundredths, so 75.256 gives "1:15.25"; negative time counts as 0.
juce::String LooperWaveformComponent::formatTime (double seconds)
{
    seconds = std::max (seconds, 0.0);
    const int whole = (int) seconds;
    const int hundredths = (int) ((seconds - whole) * 100.0);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2) + "."
           + juce::String (hundredths).paddedLeft ('0', 2);
}

// Returns 1 for the start marker, 2 for the end marker and 0 for neither, the values dragMarker
// uses. At width 500 a start of 0.2 is hit from x 91 to 109. The start is tested first, so it wins
// where the two reaches overlap.
int LooperWaveformComponent::hitTestMarker (int x) const noexcept
{
    const int w = getWidth();
    if (std::abs (x - (int) ((float) w * displayState.loopStart)) <= markerReach)
        return 1;
    if (std::abs (x - (int) ((float) w * displayState.loopEnd)) <= markerReach)
        return 2;
    return 0;
}

float LooperWaveformComponent::fractionAt (const juce::MouseEvent& e) const noexcept
{
    const int w = getWidth();
    // Clamped because a drag keeps reporting positions after the mouse leaves the component.
    return w > 0 ? juce::jlimit (0.0f, 1.0f, (float) e.x / (float) w) : 0.0f;
}

void LooperWaveformComponent::mouseMove (const juce::MouseEvent& e)
{
    const bool overMarker = displayState.hasContent && hitTestMarker (e.x) != 0;
    setMouseCursor (overMarker ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void LooperWaveformComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! displayState.hasContent)
        return;
    dragMarker = hitTestMarker (e.x);
    if (dragMarker == 0)
        return;
    showPositionLabel = true;
    labelPosition = fractionAt (e);
    repaint();
}

void LooperWaveformComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMarker == 0 || ! displayState.hasContent)
        return;
    const float position = fractionAt (e);
    labelPosition = position;
    showPositionLabel = true;
    // Limits against the other marker in the last snapshot: with the end at 0.5, the start can be
    // dragged no further than 0.49. The label still follows the mouse beyond that.
    if (dragMarker == 1 && onLoopStartChanged)
        onLoopStartChanged (std::min (displayState.loopEnd - minimumRegion, position));
    else if (dragMarker == 2 && onLoopEndChanged)
        onLoopEndChanged (std::max (displayState.loopStart + minimumRegion, position));
    repaint();
}

void LooperWaveformComponent::mouseUp (const juce::MouseEvent&)
{
    dragMarker = 0;
    showPositionLabel = false;
    repaint();
}

void LooperWaveformComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0 || lookAndFeel == nullptr)
        return;

    const auto background = lookAndFeel->graphBackgroundColour;
    g.setColour (displayState.isRecording ? background.interpolatedWith (juce::Colours::red, 0.5f) : background);
    g.fillRect (getLocalBounds());
    if (! displayState.hasContent)
        return;

    // The request does not alter this snapshot, so after a width change paintColumns draws nothing
    // until a later setDisplayState brings a column count equal to the width.
    if ((displayState.waveformDirty || displayState.waveformColumns != w) && onWaveformRequest)
        onWaveformRequest (w);

    const int startX = (int) ((float) w * displayState.loopStart);
    const int endX = (int) ((float) w * displayState.loopEnd);
    // Painted from back to front, so cursor, markers and label stay visible over the waveform.
    paintColumns (g, startX, endX);
    paintCursor (g, startX, endX);
    paintMarkers (g, startX, endX);
    paintLoadBar (g);
    paintPositionLabel (g);
}

void LooperWaveformComponent::paintColumns (juce::Graphics& g, int startX, int endX) const
{
    const int w = getWidth(), h = getHeight();
    const auto* mins = displayState.waveformMin;
    const auto* maxs = displayState.waveformMax;
    // Column i is drawn at pixel i, so the data must have been computed for exactly this width and
    // hold at least that many entries.
    if (mins == nullptr || maxs == nullptr || displayState.waveformColumns != w || mins->empty()
        || (int) mins->size() < w || (int) maxs->size() < w)
        return;

    const float centreY = (float) (h / 2);
    const float half = (float) h * 0.5f;
    const auto inside = lookAndFeel->graphLineColour.withAlpha (0.7f);
    const auto outside = lookAndFeel->graphLineColour.withAlpha (0.15f);
    for (int i = 0; i < w; ++i)
    {
        // Y grows downwards, so the maximum gives the top. At height 100 a column from -0.5 to 0.5
        // runs from 75 up to 25.
        const int top = (int) (centreY - half * (*maxs)[(size_t) i]);
        int bottom = (int) (centreY - half * (*mins)[(size_t) i]);
        // Silence would give a line of no height; one pixel keeps the centre line visible.
        if (bottom - top < 1)
            bottom = top + 1;
        g.setColour (i >= startX && i < endX ? inside : outside);
        g.drawVerticalLine (i, (float) top, (float) bottom);
    }
}

void LooperWaveformComponent::paintCursor (juce::Graphics& g, int startX, int endX) const
{
    const int w = getWidth(), h = getHeight();
    if (displayState.isPlaying || displayState.isReversed)
    {
        // The play cursor is relative to the loop region and is mirrored in reverse: with the
        // region from 100 to 300, a value of 0.25 is drawn at 250. The record cursor below spans
        // the full width instead.
        const float p = displayState.isReversed ? 1.0f - displayState.playCursor : displayState.playCursor;
        g.setColour (lookAndFeel->fillColour);
        g.fillRect (startX + (int) ((float) (endX - startX) * p), 0, 2, h);
    }
    else if (displayState.isRecording)
    {
        g.setColour (juce::Colours::red);
        g.fillRect ((int) ((float) w * displayState.recordCursor), 0, 2, h);
    }
}

void LooperWaveformComponent::paintMarkers (juce::Graphics& g, int startX, int endX) const
{
    const int h = getHeight();
    g.setColour (lookAndFeel->fillColour);
    const int sx = startX;
    g.fillRect (sx, 0, 2, h);
    g.fillRect (sx, 0, 8, 3);
    g.fillRect (sx, h - 3, 8, 3);
    // The end marker is drawn leftwards from endX, so with the loop end at 1 it still lies inside
    // the component. Both markers' caps point into the region.
    const int ex = endX - 2;
    g.fillRect (ex, 0, 2, h);
    g.fillRect (ex - 6, 0, 8, 3);
    g.fillRect (ex - 6, h - 3, 8, 3);
}

void LooperWaveformComponent::paintLoadBar (juce::Graphics& g) const
{
    if (displayState.loadProgress >= 1.0f)
        return;
    const int w = getWidth(), h = getHeight();
    // Splits the bottom two pixels at the progress point: at width 400 and progress 0.25, the
    // first 100 are drawn stronger. From 1 upwards no bar is drawn.
    const int loaded = (int) ((float) w * displayState.loadProgress);
    g.setColour (lookAndFeel->fillColour.withAlpha (0.3f));
    g.fillRect (loaded, h - 2, w - loaded, 2);
    g.setColour (lookAndFeel->fillColour.withAlpha (0.6f));
    g.fillRect (0, h - 2, loaded, 2);
}

void LooperWaveformComponent::paintPositionLabel (juce::Graphics& g) const
{
    if (! showPositionLabel || displayState.lengthSeconds <= 0.0)
        return;
    const int w = getWidth();
    const float s = lookAndFeel->uiScale;
    const auto text = formatTime (std::max (0.0, (double) labelPosition * displayState.lengthSeconds));
    const auto font = lookAndFeel->getScaledFont (11.0f * s);
    const int tw = (int) font.getStringWidthFloat (text) + 8;
    int lx = (int) ((float) w * labelPosition);
    // Pushes the label left when it would run over the right edge: at width 400, a 50 wide label
    // at 0.95 moves from 380 to 350. The clamp to 0 afterwards covers a view narrower than the
    // text.
    if (lx + tw > w)
        lx = w - tw;
    lx = std::max (lx, 0);
    g.setFont (font);
    g.setColour (lookAndFeel->textColour);
    g.drawText (text, juce::Rectangle<int> (lx, (int) (4.0f * s), tw, (int) (16.0f * s)), juce::Justification::centred, false);
}
} // namespace zu::gui
