/*
 * Tests the graphic EQ panel end to end: its curve graph, spectrum display, impulse-response
 * loading, reset and randomization. The tests set parameters through the fixture, act on the panel
 * or its graph, then read band values straight from the DSP object. The dB scale is settled while
 * painting, so a test that reads it paints first. File choosing goes through a fake desktop
 * service that parks the callback until the test plays the user's answer. Button clicks and the
 * slot's reset are followed by a message pump before their effects are checked.
 */
#include "tests/gui/panels/tone/EQSelectorFixture.h"

#include "gui/shell/DesktopServices.h"
#include "gui/widgets/RandomizationManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using zu::test::EQSelectorFixture;
using zu::test::mouseAt;
using zu::test::paint;

namespace
{
// Holds each chooser request until the test answers it.
struct GraphicEqDesktopServices final : zu::gui::DesktopServices
{
    // Keeps the callback instead of running it, so a test can look at the request first, or
    // destroy the panel, before it answers. A second request replaces the parked callback.
    void chooseFile (const FileRequest& request, std::function<void (const juce::File&)> onChosen) override
    {
        requests.push_back (request);
        pendingChoice = std::move (onChosen);
    }
    void ask (const Question&, std::function<void (bool)>) override {}
    void revealInFileManager (const juce::File&) override {}

    // Empties the slot before the call, so a callback that opens another chooser can park a new
    // one without losing it. A default-constructed file plays the part of a cancel. With nothing
    // parked the call throws std::bad_function_call.
    void choose (const juce::File& file) { std::exchange (pendingChoice, {}) (file); }

    std::vector<FileRequest> requests;
    std::function<void (const juce::File&)> pendingChoice;
};

// A one-pole low-pass impulse response: the matched bands must fall toward the top.
juce::File writeLowPassImpulse (const juce::File& file)
{
    // FileOutputStream appends to a file that already exists, so an old one has to go first or the
    // new header would land after the old data.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
    // On failure the stream still belongs to the unique_ptr, which frees it here. A writer that
    // was created owns the stream, hence the release that follows; without it the stream would be
    // deleted twice.
    if (writer == nullptr)
        return {};
    stream.release();
    juce::AudioBuffer<float> impulse (1, 4096);
    // The pole for a 500 Hz corner at 48 kHz is exp(-0.0654), about 0.937. Scaling by 1 - a, about
    // 0.063, makes the samples sum to 1, which is 0 dB at DC, and the tail has long decayed to
    // nothing by sample 4096.
    const float a = std::exp (-2.0f * juce::MathConstants<float>::pi * 500.0f / 48000.0f);
    for (int i = 0; i < impulse.getNumSamples(); ++i)
        impulse.setSample (0, i, (1.0f - a) * std::pow (a, static_cast<float> (i)));
    // The writer is destroyed on return, which completes the WAV header and closes the file before
    // a caller opens it.
    writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
    return file;
}

// Measures distance in octaves, not hertz: from 1000 Hz, 500 and 2000 are equally far. The strict
// comparison gives a tie to the lower index. The equaliser needs at least one band.
int nearestBand (const zu::dsp::GraphicEQ& eq, float frequency)
{
    int best = 0;
    for (int i = 1; i < eq.getNumBands(); ++i)
        if (std::abs (std::log2 (eq.bandFrequencies[(size_t) i] / frequency)) < std::abs (std::log2 (eq.bandFrequencies[(size_t) best] / frequency)))
            best = i;
    return best;
}

struct GraphicEQFixture : EQSelectorFixture
{
    zu::gui::GraphicEQCurveGraph& graph() { return graphic1().curveGraph; }
    // Uses the graph's own frequency mapping with its current width, so pointer positions follow
    // the layout rather than fixed pixels.
    float xOf (float frequency) { return zu::gui::eqgraph::frequencyToX (frequency, 0.0f, static_cast<float> (graph().getWidth())); }
};
} // namespace

// A band's height in dB is its value times the strength, so 0.3 at 12 dB gives 3.6 dB and stays on
// +/-6, while 1.0 at 40 dB needs the 48 step. The last row shows that the summed curve counts, not
// the highest single band.
TEST_F (GraphicEQFixture, TheScaleTakesTheFirstLadderStepThatHoldsTheCurve)
{
    const struct
    {
        float strength, q, value;
        int bandsSet;
        float expectedRange;
    } rows[] {
        { 12.0f, 8.0f, 0.0f, 0, 6.0f }, // flat: the zero line on +/-6
        { 12.0f, 8.0f, 1.0f, 1, 12.0f }, // one band at full: 12 dB
        { 12.0f, 8.0f, 0.3f, 1, 6.0f }, // 3.6 dB fits the first step
        { 40.0f, 8.0f, 1.0f, 1, 48.0f }, // one band at 40 dB
        { 48.0f, 0.5f, 1.0f, 31, 512.0f } // every wide band at 48 dB sums past 384
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.expectedRange);
        set ("geq1Strength", row.strength);
        set ("geq1Q", row.q);
        // Clears what the previous row set, since band values stay in the equaliser from row to
        // row.
        graphicEq1().resetBands();
        // The flat row also takes the else branch, where a count of 0 runs the loop no times and
        // leaves the bands at zero.
        if (row.bandsSet == 1)
            graphicEq1().setBandValueNearFrequency (1000.0f, row.value);
        else
            for (int i = 0; i < row.bandsSet; ++i)
                graphicEq1().setBandValueNearFrequency (graphicEq1().bandFrequencies[(size_t) i], row.value);
        paint (graph());
        EXPECT_FLOAT_EQ (graph().dbRange, row.expectedRange);
    }

    // A peak exactly on a step stays on it: 6 gives 6, but 6.01 gives 12. The sign is ignored, so
    // -30 is held by 48, and the steps go on past 512 to 1024.
    for (const auto& [peak, range] : std::initializer_list<std::pair<float, float>> { { 0.0f, 6.0f }, { 6.0f, 6.0f }, { 6.01f, 12.0f }, { -30.0f, 48.0f }, { 512.0f, 512.0f }, { 513.0f, 1024.0f } })
        EXPECT_FLOAT_EQ (zu::gui::eqgraph::dbRangeFor (peak), range) << peak;
}

// Presses at 1 kHz on the top edge, drags to 4 kHz on the bottom edge, then releases, watching
// both the stored values and the scale.
TEST_F (GraphicEQFixture, DrawingSetsTheNearestBandAtThePointersHeightWithTheScaleFrozen)
{
    set ("geq1Strength", 12.0f);
    graphicEq1().resetBands();
    paint (graph());
    // The expected values below are worked out from a range of 6, so a different starting scale
    // would make them meaningless.
    ASSERT_FLOAT_EQ (graph().dbRange, 6.0f);

    // The top edge is +6.67 dB on the +/-6 scale: 1.111 x 6 / 12 of the strength.
    const int band = nearestBand (graphicEq1(), 1000.0f);
    graph().mouseDown (mouseAt (graph(), { xOf (1000.0f), 0.0f }));
    // The range takes up 0.45 of the height on either side of the centre line. The edge is at 0.5,
    // so it reads 0.5 / 0.45 x 6 = 6.67 dB, and dividing by the strength of 12 stores 0.556.
    EXPECT_NEAR (graphicEq1().bandValues[(size_t) band], 6.0f / (0.45f * 2.0f) / 12.0f, 1.0e-4f);
    paint (graph());
    // The band now stands at 6.67 dB, which would call for the 12 step. Rescaling in mid-drag
    // would change the dB value under a pointer that has not moved.
    EXPECT_FLOAT_EQ (graph().dbRange, 6.0f) << "frozen while the button is held";

    graph().mouseDrag (mouseAt (graph(), { xOf (4000.0f), static_cast<float> (graph().getHeight()) }));
    EXPECT_NEAR (graphicEq1().bandValues[(size_t) nearestBand (graphicEq1(), 4000.0f)], -50.0f / 45.0f * 6.0f / 12.0f, 1.0e-4f);
    graph().mouseUp (mouseAt (graph(), { xOf (4000.0f), 0.0f }));
    paint (graph());
    // Releasing the button lifts the freeze, and the next paint finds that 6.67 dB no longer fits
    // 6.
    EXPECT_FLOAT_EQ (graph().dbRange, 12.0f);
}

TEST_F (GraphicEQFixture, PointerPositionsMapToBands)
{
    // The strength must not be zero here, because at 0 dB a click stores 0 and the touched band
    // could not be told from the others.
    set ("geq1Strength", 12.0f);
    const float w = static_cast<float> (graph().getWidth());
    const struct
    {
        float x;
        int band;
    } rows[] {
        { -40.0f, 0 },
        { 0.0f, 0 },
        { w + 40.0f, graphicEq1().getNumBands() - 1 },
        { xOf (100.0f), nearestBand (graphicEq1(), 100.0f) },
        { xOf (1000.0f), nearestBand (graphicEq1(), 1000.0f) },
        { xOf (12500.0f), nearestBand (graphicEq1(), 12500.0f) },
    };
    for (const auto& row : rows)
    {
        graphicEq1().resetBands();
        graph().mouseDown (mouseAt (graph(), { row.x, 10.0f }));
        graph().mouseUp (mouseAt (graph(), { row.x, 10.0f }));
        // Checks the whole band array, so a click that also changed a neighbour would fail. The
        // pointer's y of 10 lies off the zero line, which makes the touched band's value nonzero.
        // Positions 40 pixels outside either edge must land on the first or last band.
        for (int i = 0; i < graphicEq1().getNumBands(); ++i)
            EXPECT_EQ (graphicEq1().bandValues[(size_t) i] != 0.0f, i == row.band) << row.x << " band " << i;
    }

    // With the strength at 0 dB drawing flattens what it touches.
    set ("geq1Strength", 0.0f);
    // Starts from 0.7 so that the zero below has to come from the click. A strength of 0 gives no
    // value that could reach the pointer's height.
    graphicEq1().setBandValueNearFrequency (1000.0f, 0.7f);
    graph().mouseDown (mouseAt (graph(), { xOf (1000.0f), 0.0f }));
    EXPECT_FLOAT_EQ (graphicEq1().bandValues[(size_t) nearestBand (graphicEq1(), 1000.0f)], 0.0f);
}

TEST_F (GraphicEQFixture, TheTimerCopiesNewSpectraAndClearsThemWhenTheAnalyserIsOff)
{
    auto sine = [] (int, int64_t n)
    { return 0.5f * std::sin (0.13f * static_cast<float> (n)); };
    set ("eq1Enabled", 1.0f);
    set ("eq1FFTMode", 1.0f);
    // Feeds at most 40 blocks, 20480 samples, and stops at the first finished spectrum, so the
    // test does not depend on the analyser's block length.
    for (int i = 0; i < 40 && ! graphicEq1().hasNewPreSpectrum(); ++i)
        driver.process (512, sine);
    ASSERT_TRUE (graphicEq1().hasNewPreSpectrum());

    graphic1().timerCallback();
    EXPECT_EQ (graph().spectrumMode, 1);
    EXPECT_FALSE (graphicEq1().hasNewPreSpectrum()) << "the flag is cleared once copied";
    EXPECT_TRUE (std::any_of (graph().preSpectrum.begin(), graph().preSpectrum.end(), [] (float v)
                              { return v != 0.0f; }));

    // No new data: nothing is copied over what the graph shows.
    graph().preSpectrum.fill (1.0f);
    graphic1().timerCallback();
    EXPECT_FLOAT_EQ (graph().preSpectrum[10], 1.0f);
    // Runs the spectrum drawing with data present; nothing is asserted beyond getting through it.
    paint (graphic1());

    set ("eq1FFTMode", 0.0f);
    graphic1().timerCallback();
    EXPECT_EQ (graph().spectrumMode, 0);
    // The marker values were still in the array, so finding zeros proves that the tick wiped it.
    EXPECT_TRUE (std::all_of (graph().preSpectrum.begin(), graph().preSpectrum.end(), [] (float v)
                              { return v == 0.0f; }));
}

// Walks one panel through a cancel, an unreadable file and a real impulse, then lets a second
// panel die while its chooser is open.
TEST_F (GraphicEQFixture, LoadIrMatchesTheChosenFileAndACancelChangesNothing)
{
    // Declared before the panel so that it outlives it; the panel holds a pointer to it.
    GraphicEqDesktopServices services;
    zu::gui::GraphicEQComponent panel { &lookAndFeel, &services };
    panel.setup (&graphicEq1(), &processor.parameters, "geq1", "eq1");
    graphicEq1().resetBands();

    panel.loadIrButton.triggerClick();
    // triggerClick only posts a message, so the chooser request does not exist until the queue has
    // run.
    zu::test::pumpMessages();
    ASSERT_EQ (services.requests.size(), 1u);
    EXPECT_EQ (services.requests[0].title, "Select IR File");
    EXPECT_EQ (services.requests[0].patterns, "*.wav;*.aiff;*.aif;*.flac");
    EXPECT_EQ (services.requests[0].startFolder, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_FALSE (services.requests[0].saving);

    const auto before = graphicEq1().bandValues;
    services.choose ({});
    EXPECT_EQ (graphicEq1().bandValues, before) << "cancelled";

    // createTempFile only picks an unused name; the next line turns that name into a folder for
    // both test files.
    const auto folder = juce::File::createTempFile ("geq-ir");
    folder.createDirectory();
    const auto notAudio = folder.getChildFile ("notes.wav");
    notAudio.replaceWithText ("not a wave file");
    panel.loadImpulseResponse();
    services.choose (notAudio);
    EXPECT_EQ (graphicEq1().bandValues, before) << "unreadable";

    const auto ir = writeLowPassImpulse (folder.getChildFile ("lowpass.wav"));
    ASSERT_TRUE (ir.existsAsFile());
    panel.loadImpulseResponse();
    services.choose (ir);
    const int n = graphicEq1().getNumBands();
    // The low-pass impulse has more energy at the bottom, so a match must put the first band above
    // the last. Exact values are left open.
    EXPECT_GT (graphicEq1().bandValues[0], graphicEq1().bandValues[(size_t) n - 1]);

    // A completion after the panel has gone touches nothing.
    {
        zu::gui::GraphicEQComponent gone { &lookAndFeel, &services };
        gone.setup (&graphicEq1(), &processor.parameters, "geq1", "eq1");
        gone.loadImpulseResponse();
    }
    // The earlier match left values behind. Zeroing them first means that anything the late
    // callback wrote would show.
    graphicEq1().resetBands();
    services.choose (ir);
    EXPECT_FLOAT_EQ (graphicEq1().bandValues[0], 0.0f);
    folder.deleteRecursively();
}

// Gives the mix knob the "global" and "tone" tags that the EQ panel also carries, so a reset that
// went by shared tags would drag it along.
TEST_F (GraphicEQFixture, ResetReachesOnlyThisEqsControls)
{
    // A stand-in for the amplifier's mix knob, registered the way its panel registers it.
    zuRandomizableSlider ampMix;
    juce::AudioProcessorValueTreeState::SliderAttachment attachment { processor.parameters, "ampSatMix", ampMix };
    ampMix.parameterID = "ampSatMix";
    ampMix.groupTags = { "global", "effects", "saturator", "tone" };
    // A reset that reached this knob would move the parameter from 0.25 to 1.0, which the check
    // below would catch.
    ampMix.defaultValue = 1.0;
    processor.randomizationManager.addSlider (&ampMix);
    editor.addAndMakeVisible (ampMix);

    set ("ampSatMix", 0.25f);
    set ("eq1Enabled", 1.0f);
    set ("geq1Strength", 30.0f);
    set ("geq1Bands", 4.0f);
    set ("geq2Strength", 40.0f);
    graphicEq1().setBandValueNearFrequency (1000.0f, 0.8f);

    slot1.resetParametersToDefaults();

    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("geq1Strength"), 12.0f);
    EXPECT_FLOAT_EQ (value ("geq1Bands"), 2.0f);
    EXPECT_TRUE (std::all_of (graphicEq1().bandValues.begin(), graphicEq1().bandValues.end(), [] (float v)
                              { return v == 0.0f; }));
    EXPECT_FLOAT_EQ (value ("ampSatMix"), 0.25f);
    EXPECT_FLOAT_EQ (value ("eq1Enabled"), 1.0f);
    EXPECT_FLOAT_EQ (value ("geq2Strength"), 40.0f);
    editor.removeChildComponent (&ampMix);
}

TEST_F (GraphicEQFixture, ControlsCarryThePanelsGroupsAndTheStripBlendsByTheAmount)
{
    const juce::StringArray groups { "global", "geq1", "tone" };
    EXPECT_EQ (graphic1().getRandomizationGroups(), groups);
    EXPECT_EQ (graphic1().strengthKnob.groupTags, groups);
    EXPECT_EQ (graphic1().bandsCombo.groupTags, groups);
    // Combo item ids start at 1 while the parameter counts from 0, so item 3 is the value 2 that a
    // reset of geq1Bands gives.
    EXPECT_EQ (graphic1().bandsCombo.defaultItemId, 3);
    EXPECT_EQ (graphic1().filterQKnob.parameterID, "geq1Q");
    EXPECT_DOUBLE_EQ (graphic1().outputKnob.defaultValue, 0.0);
    // The strip carries just the panel's own group, without the "global" and "tone" tags the
    // controls have.
    EXPECT_EQ (graphic1().getStrip()->getRandomizationGroups(), juce::StringArray ({ "geq1" }));

    // The strip's "rnd" at a zero amount leaves the band values; it restarts the crossfade.
    graphicEq1().resetBands();
    graphicEq1().setBandValueNearFrequency (1000.0f, 0.5f);
    const auto before = graphicEq1().bandValues;
    // Cleared by hand so that the true seen below can only come from the strip's click.
    graphicEq1().enableCrossfade.restartRequested = false;
    graphic1().getStrip()->randomize (0.0f);
    EXPECT_EQ (graphicEq1().bandValues, before);
    EXPECT_TRUE (graphicEq1().enableCrossfade.restartRequested.load());
    graphic1().getStrip()->randomize (1.0f);
    EXPECT_NE (graphicEq1().bandValues, before);
    graphic1().getStrip()->reset();
    EXPECT_FLOAT_EQ (graphicEq1().bandValues[5], 0.0f);
}
