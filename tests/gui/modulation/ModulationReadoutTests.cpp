/*
 * Feeds hand-made readings into a modulation readout and checks what comes out at each stage: the
 * 256-slot history ring, the range computed from it, the label texts, the layout and the painted
 * pixels. A reading enters through showReading, which moves the ring and refreshes the range that
 * the chart is drawn with. Painting goes into an image, so no window is needed. The last test puts
 * a monitor between a real processor and several readouts and steps its timer by hand.
 */
#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/modulation/ModulationMonitor.h"
#include "gui/modulation/ModulationReadout.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace
{
using zu::gui::ModulationReading;
using zu::gui::ModulationReadout;

ModulationReading modulation (float value)
{
    ModulationReading r;
    r.hasManager = true;
    r.normalisedModulation = value;
    return r;
}

// A readout on the program's look-and-feel laid out as in the modulator editor's centre row at
// scale 1: the chart at x 85..400, 60 high, its curve 28 pixels short of the right edge.
struct ReadoutFixture
{
    ReadoutFixture()
    {
        readout.setLookAndFeel (&lf);
        readout.setBounds (0, 0, 400, 60);
    }
    ~ReadoutFixture() { readout.setLookAndFeel (nullptr); }

    void feed (std::initializer_list<float> values)
    {
        for (auto v : values)
            readout.showReading (modulation (v));
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, 400, 60, true);
        juce::Graphics g (image);
        readout.paintEntireComponent (g, true);
        return image;
    }

    static int distance (juce::Colour a, juce::Colour b)
    {
        // Sums the differences of the four channels: 0 for equal colours, 1020 at most. The
        // channel bytes are promoted to int, so a difference can be negative before abs.
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue()) + std::abs (a.getAlpha() - b.getAlpha());
    }

    // The row of a column whose pixel comes closest to the colour (strokes are antialiased), and
    // whether it comes closer than halfway from the chart's fill.
    std::pair<int, bool> nearestRow (const juce::Image& image, int x, juce::Colour colour) const
    {
        int best = 0;
        for (int y = 1; y < image.getHeight(); ++y)
            if (distance (image.getPixelAt (x, y), colour) < distance (image.getPixelAt (x, best), colour))
                best = y;
        // A column of plain fill gives 2d < d, which is false, so a missing stroke is reported as
        // not found even though some row is still returned.
        return { best, 2 * distance (image.getPixelAt (x, best), colour) < distance (lf.buttonTrackColour, colour) };
    }

    zuCustomLookAndFeel lf;
    ModulationReadout readout;
};
} // namespace

TEST (ModulationReadout, TheChartRangeFollowsTheStoredValuesWithAFlatFloor)
{
    struct Case
    {
        const char* what;
        std::vector<float> values;
        float minimum, maximum;
    };
    // 256 equal values overwrite each initial zero, so the spread is 0 and the range becomes
    // -0.01..0.01 even though 0.4 lies outside it.
    const std::vector<float> constant (256, 0.4f);
    std::vector<float> flushed { 0.9f };
    // 257 readings in total: the last zero lands in the slot of 0.9, leaving a ring of zeros.
    flushed.insert (flushed.end(), 256, 0.0f);
    // Unused slots count as 0. For { 0.5, 0.8 } the other 254 keep the minimum at 0; for { 0.0005
    // } the spread is 0.0005, under the 0.001 limit, so the flat range replaces it.
    const Case cases[] = {
        { "no modulation is a flat -0.01..0.01", { 0.0f }, -0.01f, 0.01f },
        { "the untouched slots take part", { 0.2f, -0.3f }, -0.3f, 0.2f },
        { "a positive sweep keeps zero from the empty slots", { 0.5f, 0.8f }, 0.0f, 0.8f },
        { "a constant ring is flat", constant, -0.01f, 0.01f },
        { "a spread below 0.001 is flat", { 0.0005f }, -0.01f, 0.01f },
        { "a value leaves after 256 ticks", flushed, -0.01f, 0.01f },
    };
    for (const auto& c : cases)
    {
        ModulationReadout readout;
        for (auto v : c.values)
            readout.showReading (modulation (v));
        EXPECT_FLOAT_EQ (readout.getHistoryMinimum(), c.minimum) << c.what;
        EXPECT_FLOAT_EQ (readout.getHistoryMaximum(), c.maximum) << c.what;
    }
}

TEST (ModulationReadout, TheRingKeepsTheNewest256InOrderAndANewTargetClearsItButNotTheRange)
{
    ModulationReadout readout;
    EXPECT_FLOAT_EQ (readout.getHistoryMinimum(), -0.1f);
    EXPECT_FLOAT_EQ (readout.getHistoryMaximum(), 0.1f);

    // Ticks 0 to 299 store i / 1000. The first 44 are overwritten, so slot 0 in reading order is
    // tick 44 (0.044), and the write index has wrapped to 44.
    for (int i = 0; i < 300; ++i)
        readout.showReading (modulation ((float) i / 1000.0f));
    EXPECT_EQ (readout.getHistoryWriteIndex(), 300 % 256);
    EXPECT_FLOAT_EQ (readout.getHistoryValue (0), 0.044f) << "the oldest kept is tick 44";
    EXPECT_FLOAT_EQ (readout.getHistoryValue (255), 0.299f) << "the newest is last";

    // A new target zeroes the ring and its index at once, but the range is recomputed by
    // showReading, so the old maximum of 0.299 remains until then.
    readout.setTarget ("flangerMix");
    EXPECT_EQ (readout.getParameterID(), "flangerMix");
    EXPECT_EQ (readout.getHistoryWriteIndex(), 0);
    EXPECT_FLOAT_EQ (readout.getHistoryValue (100), 0.0f);
    EXPECT_FLOAT_EQ (readout.getHistoryMaximum(), 0.299f) << "the range waits for the next tick";
}

TEST (ModulationReadout, ReadingsWithoutManagerOrParameterKeepTheTexts)
{
    struct Case
    {
        const char* what;
        bool manager, parameter;
        const char* base;
        const char* mod;
        int writeIndex;
    };
    // The manager flag gates the whole reading, the parameter flag just the texts. Every row
    // passes the same texts and value, so differences in the result come from the flags alone.
    const Case cases[] = {
        { "no manager: texts and ring stay", false, true, "Base: --", "Mod: --", 0 },
        { "no parameter: the ring still moves", true, false, "Base: --", "Mod: --", 1 },
        { "both: the texts are shown", true, true, "Base: 50%", "Mod: 60%", 1 },
    };
    for (const auto& c : cases)
    {
        ModulationReadout readout;
        ModulationReading r;
        r.hasManager = c.manager;
        r.hasParameter = c.parameter;
        r.baseText = "Base: 50%";
        r.modText = "Mod: 60%";
        r.normalisedModulation = 0.3f;
        readout.showReading (r);
        EXPECT_EQ (readout.getBaseLabel().getText(), c.base) << c.what;
        EXPECT_EQ (readout.getModLabel().getText(), c.mod) << c.what;
        EXPECT_EQ (readout.getHistoryWriteIndex(), c.writeIndex) << c.what;
    }
}

TEST (ModulationReadout, LaysOutTheLinesAndTheChartAtTheEditorsScale)
{
    ReadoutFixture f;
    EXPECT_EQ (f.readout.getBaseLabel().getBounds(), juce::Rectangle<int> (0, 15, 80, 16));
    EXPECT_EQ (f.readout.getModLabel().getBounds(), juce::Rectangle<int> (0, 30, 80, 16));
    EXPECT_EQ (f.readout.getHistoryArea(), juce::Rectangle<int> (85, 0, 315, 60));
    EXPECT_EQ (f.readout.getBaseLabel().findColour (juce::Label::textColourId), f.lf.textColour.withAlpha (0.7f));
    EXPECT_FLOAT_EQ (f.readout.getBaseLabel().getFont().getHeight(), 12.0f);

    // The new scale reaches the layout through sendLookAndFeelChange. Positions are cut to whole
    // pixels: 85 * 1.5 = 127.5 gives 127, while 28 * 1.5 is exactly 42.
    f.lf.uiScale = 1.5f;
    f.readout.sendLookAndFeelChange();
    EXPECT_EQ (f.readout.getModLabel().getBounds(), juce::Rectangle<int> (0, 45, 120, 24));
    EXPECT_EQ (f.readout.getHistoryArea().getX(), 127);
    EXPECT_EQ (f.readout.getScaleMargin(), 42);
}

TEST (ModulationReadout, AFlatHistoryDrawsItsLineThroughTheMiddleOnTheZeroLine)
{
    ReadoutFixture f;
    f.feed ({ 0.0f });
    EXPECT_EQ (ModulationReadout::scaleText (f.readout.getHistoryMaximum()), "0.01");
    EXPECT_EQ (ModulationReadout::scaleText (f.readout.getHistoryMinimum()), "-0.01");
    EXPECT_FLOAT_EQ (f.readout.historyY (0.0f), 30.0f);

    const auto image = f.paint();
    EXPECT_EQ (image.getPixelAt (86, 5), f.lf.buttonTrackColour) << "the area is filled";
    // The curve spans x 85 to 372 (400 - 28), so these three columns cross it and column 380 below
    // lies in the margin. One row of tolerance covers a stroke blended over two rows.
    for (int x : { 90, 200, 360 })
    {
        const auto [row, found] = f.nearestRow (image, x, f.lf.modulationColour);
        EXPECT_TRUE (found) << x;
        EXPECT_NEAR (row, 30, 1) << x;
    }
    EXPECT_FALSE (f.nearestRow (image, 380, f.lf.modulationColour).second) << "the margin holds only labels";
}

TEST (ModulationReadout, TheNewestPointIsRightmostAndARangeWithoutZeroHasNoZeroLine)
{
    ReadoutFixture f;
    // Exactly 256 values fill the ring, so no initial zero pulls the minimum down and 0 stays
    // outside 0.2..0.8.
    for (int i = 0; i < 256; ++i)
        f.feed ({ 0.2f + 0.6f * (float) i / 255.0f });
    EXPECT_FLOAT_EQ (f.readout.getHistoryMinimum(), 0.2f);
    EXPECT_FLOAT_EQ (f.readout.getHistoryMaximum(), 0.8f);

    auto image = f.paint();
    const auto curveRight = 85 + 315 - 28;
    const auto newest = f.nearestRow (image, curveRight - 1, f.lf.modulationColour);
    EXPECT_TRUE (newest.second);
    EXPECT_LE (newest.first, 2) << "the newest (largest) value at the top right";
    const auto oldest = f.nearestRow (image, 86, f.lf.modulationColour);
    EXPECT_TRUE (oldest.second);
    EXPECT_GE (oldest.first, 57) << "the oldest (smallest) at the bottom left";

    // Away from the curve the column is the plain fill: no zero line.
    const auto curveRow = f.nearestRow (image, 200, f.lf.modulationColour).first;
    // Rows within 2 of the curve are skipped because its blended edge is not plain fill. ASSERT
    // ends the test at the first wrong pixel rather than reporting a whole column.
    for (int y = 0; y < 60; ++y)
    {
        if (std::abs (y - curveRow) > 2)
        {
            ASSERT_EQ (image.getPixelAt (200, y), f.lf.buttonTrackColour) << y;
        }
    }

    // This replaces the oldest value and stretches the range to -0.4..0.8, which puts zero about
    // two thirds of the way down (0.8 / 1.2), clear of the curve at column 150.
    f.feed ({ -0.4f });
    image = f.paint();
    const auto zeroLine = f.lf.buttonTrackColour.overlaidWith (juce::Colours::white.withAlpha (0.5f));
    const auto [row, found] = f.nearestRow (image, 150, zeroLine);
    EXPECT_TRUE (found) << "with zero in range the zero line is drawn";
    EXPECT_NEAR ((float) row, f.readout.historyY (0.0f), 1.0f);
}

TEST (ModulationMonitor, OneTickReadsEachParameterOnceForEveryReadoutShowingIt)
{
    ZuEffectAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& manager = processor.modulationManager;
    zu::modulation::ModulationSettings lfo;
    lfo.lfoEnabled = true;
    lfo.lfoDepth = 1.0f;
    manager.setSettings ("flangerMix", lfo);
    // Advances the engine by hand, as no audio block is processed here, so that the modulation is
    // away from zero when the monitor reads it.
    for (int i = 0; i < 4000; ++i)
        manager.getEngine().tick();

    zu::gui::ModulationMonitor monitor (&manager, &processor.parameters);
    ModulationReadout first, second, other;
    auto lost = std::make_unique<ModulationReadout>();
    first.setTarget ("flangerMix");
    second.setTarget ("flangerMix");
    other.setTarget ("noSuchParameter");
    lost->setTarget ("flangerMix");
    for (auto* r : { &first, &second, &other, lost.get() })
        monitor.watch (*r);
    monitor.watch (first);
    EXPECT_EQ (monitor.getNumWatched(), 4);
    lost.reset();

    monitor.timerCallback();
    EXPECT_EQ (monitor.getNumWatched(), 3) << "a deleted readout is dropped";

    auto* mix = processor.parameters.getParameter ("flangerMix");
    // The engine has not ticked since the callback, so a fresh read must equal what the readouts
    // were shown.
    const auto expected = zu::gui::ModulationMonitor::read (&manager, &processor.parameters, "flangerMix");
    EXPECT_EQ (expected.baseText, "Base: " + mix->getText (mix->getValue(), 64));
    const auto modulated = juce::jlimit (0.0f, 1.0f, mix->getNormalisableRange().convertTo0to1 (manager.getModulatedValue ("flangerMix")));
    EXPECT_EQ (expected.modText, "Mod: " + mix->getText (modulated, 64));
    EXPECT_FLOAT_EQ (expected.normalisedModulation, manager.getNormalisedModulation ("flangerMix"));
    EXPECT_NE (expected.normalisedModulation, 0.0f) << "the LFO has moved";

    for (auto* r : { &first, &second })
    {
        EXPECT_EQ (r->getBaseLabel().getText(), expected.baseText);
        EXPECT_EQ (r->getModLabel().getText(), expected.modText);
        EXPECT_FLOAT_EQ (r->getHistoryValue (255), expected.normalisedModulation);
    }
    EXPECT_EQ (other.getBaseLabel().getText(), "Base: --") << "a parameter the store lacks keeps the texts";
    // The manager exists, so the ring moves by one even though the parameter does not.
    EXPECT_EQ (other.getHistoryWriteIndex(), 1);

    // The first readout is now watched by two monitors; its index stays at the 1 left by the
    // earlier tick.
    zu::gui::ModulationMonitor withoutManager (nullptr, &processor.parameters);
    withoutManager.watch (first);
    withoutManager.timerCallback();
    EXPECT_EQ (first.getHistoryWriteIndex(), 1) << "without a manager the ring stands still";
    monitor.unwatch (first);
    EXPECT_EQ (monitor.getNumWatched(), 2);
}
