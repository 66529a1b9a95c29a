/*
 * Draws the tuner from a private copy of the latest reading. setReading only stores what it is
 * given; the component's own 30 Hz timer smooths the cents, builds the displayed copy and repaints
 * when that copy has changed. paint works from the displayed copy alone, takes its boxes from
 * computeSections, and passes the same smoothed cents to the needle, the colour and the verdict,
 * so these agree with each other.
 */
#include "gui/shell/TunerComponent.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    const juce::Colour farOffRed { 255, 80, 80 };

    // Truncates towards zero, so 15 at scale 0.5 becomes 7.
    int px (float k, float s) { return static_cast<int> (k * s); }

    // Hands out the content area from the top; a section never takes more than is left.
    struct SectionStack
    {
        juce::Rectangle<int> area;

        juce::Rectangle<int> take (int height)
        {
            // With 30 pixels left a request for 80 gets 30, and later sections get empty boxes
            // instead of overlapping earlier ones. A negative height counts as zero.
            return area.removeFromTop (juce::jlimit (0, area.getHeight(), height));
        }
    };

    juce::Rectangle<int> insetBox (juce::Rectangle<int> section, int inset)
    {
        // Insets the left and right sides only, and a box too narrow for both insets gets width
        // zero, not a negative one.
        const auto width = juce::jmax (0, section.getWidth() - 2 * inset);
        return { section.getX() + inset, section.getY(), width, section.getHeight() };
    }

    void fillBox (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour colour, float radius)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (box.toFloat(), radius);
    }

    juce::String formatCents (float cents)
    {
        // Only the plus sign needs adding, as the number brings its own minus: 3.2 gives "+3.2
        // cents", -3.2 gives "-3.2 cents".
        return (cents > 0.0f ? "+" : "") + juce::String (cents, 1) + " cents";
    }
} // namespace

TunerComponent::TunerComponent (zuCustomLookAndFeel* lookAndFeelToUse)
    : lf (lookAndFeelToUse)
{
    startTimerHz (30);
}

TunerComponent::~TunerComponent()
{
    stopTimer();
}

void TunerComponent::setReading (const zu::dsp::TunerReading& reading)
{
    latest = reading;
}

void TunerComponent::timerCallback()
{
    auto next = latest;
    if (latest.valid)
    {
        // Each tick moves three tenths of the way to the new value: a steady 10 cents shows as
        // 3.0, 5.1, 6.57 and so on, which calms a jittery pitch at the price of a short lag.
        smoothedCents = 0.3f * latest.cents + 0.7f * smoothedCents;
        next.cents = smoothedCents;
    }
    else
    {
        // The next note starts from the centre and not from where the previous one left the
        // needle.
        smoothedCents = 0.0f;
    }
    // Paint shows only these; with no note, or a needle at rest, there is nothing new to draw.
    const auto same = next.valid == displayed.valid
                      && (! next.valid
                          || (next.noteName == displayed.noteName && next.octave == displayed.octave
                              && next.cents == displayed.cents && next.frequency == displayed.frequency));
    displayed = next;
    if (! same)
        repaint();
}

juce::String TunerComponent::verdictFor (float cents)
{
    // The limits belong to the outer band: exactly 5 cents is already "SHARP" and exactly 15 is
    // "TOO SHARP". stateColourFor uses the same two limits, so change them together or text and
    // colour will disagree.
    const auto magnitude = std::abs (cents);
    if (magnitude < 5.0f)
        return "IN TUNE";
    if (magnitude < 15.0f)
        return cents > 0.0f ? "SHARP" : "FLAT";
    return cents > 0.0f ? "TOO SHARP" : "TOO FLAT";
}

juce::Colour TunerComponent::stateColourFor (float cents) const
{
    // Reads lf without a null test, so it may be called only on a tuner that has a look and feel;
    // paint returns early without one.
    const auto magnitude = std::abs (cents);
    if (magnitude < 5.0f)
        return lf->lowFillColour;
    if (magnitude < 15.0f)
        return lf->fillColour;
    return farOffRed;
}

float TunerComponent::needleX (float cents, int boxX, int boxWidth)
{
    // The travel is 85 % of half the box on either side. For a box at 0 that is 200 wide, the
    // centre is 100, +25 cents lands at 142.5, and +50 or anything above it at 185.
    const auto centreX = static_cast<float> (boxX + boxWidth / 2);
    return centreX + static_cast<float> (boxWidth) * 0.5f * 0.85f * juce::jlimit (-50.0f, 50.0f, cents) / 50.0f;
}

TunerComponent::Sections TunerComponent::computeSections (juce::Rectangle<int> bounds, float s)
{
    // At 600 by 400 and scale 1 the inner area is 360 high while the gaps and boxes add up to 362,
    // so the verdict, taken last, gets 28 of its 30. The order of the calls is therefore also the
    // order of priority when space runs short.
    SectionStack stack { bounds.reduced (px (20.0f, s)) };
    const auto boxInset = px (10.0f, s);
    const auto box = [&] (float gap, float height)
    {
        stack.take (px (gap, s));
        return insetBox (stack.take (px (height, s)), boxInset);
    };

    Sections sections;
    sections.note = box (0.0f, 110.0f);
    sections.frequency = box (15.0f, 32.0f);
    const auto meterInset = px (5.0f, s);
    sections.meter = box (20.0f, 80.0f).withTrimmedTop (meterInset).withTrimmedBottom (meterInset);
    sections.deviation = box (15.0f, 50.0f);
    sections.verdict = box (10.0f, 30.0f);
    return sections;
}

void TunerComponent::paint (juce::Graphics& g)
{
    if (lf == nullptr)
        return;

    const auto s = lf->uiScale;
    const auto dim = lf->sliderTrackColour.brighter (0.5f);
    const auto valid = displayed.valid;
    const auto cents = displayed.cents;

    fillBox (g, getLocalBounds(), lf->outlineColour, 10.0f * s);

    const auto sections = computeSections (getLocalBounds(), s);

    const auto noteBox = sections.note;
    fillBox (g, noteBox, lf->sliderTrackColour, 6.0f * s);
    if (valid)
    {
        g.setColour (lf->backgroundColour);
        g.setFont (lf->getScaledFont (72.0f * s).withExtraKerningFactor (0.1f));
        g.drawText (displayed.noteName + juce::String (displayed.octave), noteBox, juce::Justification::centred, true);
    }
    else
    {
        g.setColour (dim);
        g.setFont (lf->getScaledFont (24.0f * s));
        g.drawText ("Play a note...", noteBox, juce::Justification::centred, true);
    }

    const auto frequencyBox = sections.frequency;
    fillBox (g, frequencyBox, lf->sliderTrackColour.withAlpha (0.6f), 4.0f * s);
    if (valid)
    {
        g.setColour (dim);
        g.setFont (lf->getScaledFont (16.0f * s));
        g.drawText (juce::String (displayed.frequency, 1) + " Hz", frequencyBox, juce::Justification::centred, true);
    }

    const auto meterBox = sections.meter;
    fillBox (g, meterBox, lf->sliderTrackColour, 8.0f * s);
    const auto centreX = static_cast<float> (meterBox.getX() + meterBox.getWidth() / 2);
    const auto top = static_cast<float> (meterBox.getY());
    const auto bottom = static_cast<float> (meterBox.getBottom());
    g.setColour (lf->backgroundColour.withAlpha (0.3f));
    g.drawLine (centreX, top + (float) px (8.0f, s), centreX, bottom - (float) px (8.0f, s), juce::jmax (1.0f, 1.5f * s));
    g.setColour (lf->backgroundColour.withAlpha (0.2f));
    // The ticks mark plus and minus 25 cents: half of the needle's full travel, with the same 0.85
    // as in needleX. A meter 540 wide puts them 114.75 from the centre.
    const auto tickOffset = 0.5f * 0.85f * 0.5f * (float) meterBox.getWidth();
    for (const auto x : { centreX - tickOffset, centreX + tickOffset })
        g.drawLine (x, top + (float) px (12.0f, s), x, bottom - (float) px (12.0f, s), juce::jmax (1.0f, s));
    if (valid)
        paintNeedle (g, cents, meterBox, s);

    const auto deviationBox = sections.deviation;
    fillBox (g, deviationBox, lf->sliderTrackColour.withAlpha (0.7f), 6.0f * s);
    if (valid)
    {
        g.setColour (stateColourFor (cents));
        g.setFont (lf->getScaledFont (28.0f * s));
        g.drawText (formatCents (cents), deviationBox, juce::Justification::centred, true);
    }

    const auto verdictBox = sections.verdict;
    // The verdict box is drawn only with a note present, unlike the other four, whose backgrounds
    // stay.
    if (valid)
    {
        const auto colour = stateColourFor (cents);
        fillBox (g, verdictBox, colour.withAlpha (0.2f), 4.0f * s);
        g.setColour (colour);
        g.setFont (lf->getScaledFont (14.0f * s));
        g.drawText (verdictFor (cents), verdictBox, juce::Justification::centred, true);
    }
}

void TunerComponent::paintNeedle (juce::Graphics& g, float cents, juce::Rectangle<int> box, float s)
{
    const auto colour = stateColourFor (cents);
    const auto x = needleX (cents, box.getX(), box.getWidth());
    const auto y = static_cast<float> (box.getY());
    const auto h = static_cast<float> (box.getHeight());

    g.setColour (colour.withAlpha (0.3f));
    // A wide translucent glow first, then the narrower solid needle over it. The heights are held
    // at zero or more because computeSections may have squeezed the meter.
    g.fillRoundedRectangle (x - 4.0f * s, y + 8.0f * s, 8.0f * s, juce::jmax (0.0f, h - 16.0f * s), 2.5f * s);
    g.setColour (colour);
    g.fillRoundedRectangle (x - 2.0f * s, y + 10.0f * s, 4.0f * s, juce::jmax (0.0f, h - 20.0f * s), 2.0f * s);

    // The head is centred on the top end of the solid needle, which also starts 10 scaled pixels
    // below the box's edge.
    const auto headCentre = juce::Point<float> (x, y + 10.0f * s);
    g.setColour (colour.brighter (0.3f));
    g.fillEllipse (juce::Rectangle<float> (8.0f * s, 8.0f * s).withCentre (headCentre));
    g.setColour (lf->backgroundColour.withAlpha (0.6f));
    g.fillEllipse (juce::Rectangle<float> (3.0f * s, 3.0f * s).withCentre (headCentre));
}
} // namespace zu::gui
