/*
 * Tests a waveshaper curve held as a table of 1025 values over -1..1, together with its integral,
 * an outline of points and a preset number. Presets, freehand edits and stored text all change the
 * table, and the integral has to follow because the anti-aliased processing depends on it. Blob
 * builds stored text with one chosen defect at a time. The last three tests run loads on one
 * thread against reads, saves or callback changes on another, and look for results that mix two
 * curves.
 */
#include <gtest/gtest.h>

#include "dsp/WaveshaperCurve.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using zu::dsp::WaveshaperCurve;

namespace
{
// Index 0 is -1, 512 is 0 and 1024 is 1. The step of 1 / 512 is exact in float, so tests can
// compare without rounding in the input.
float inputAt (int index)
{
    return (float) index / 512.0f - 1.0f;
}

// Writes a curve blob field by field, so each bad-text case changes exactly one thing.
struct Blob
{
    // Both differ from a new curve's 0 and 1, so a test can tell whether the header was read.
    int editMode = 1, preset = 7;
    std::vector<WaveshaperCurve::ControlPoint> points { { -1.0f, -1.0f }, { 1.0f, 1.0f } };
    int announcedPoints = -1; // -1: the real count
    // A constant table within range is valid, so the text loads unless a test spoils something.
    std::vector<float> table = std::vector<float> (1025, 0.25f);
    int extraBytes = 0;

    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) editMode);
        out.writeByte ((char) preset);
        // The announced count can differ from the points written below, which makes the header
        // disagree with the length.
        out.writeShort ((short) (announcedPoints >= 0 ? announcedPoints : (int) points.size()));
        for (auto p : points)
        {
            out.writeFloat (p.x);
            out.writeFloat (p.y);
        }
        for (auto v : table)
            out.writeFloat (v);
        for (int i = 0; i < extraBytes; ++i)
            out.writeByte (0x55);
        return out.getMemoryBlock();
    }

    juce::String text() const { return bytes().toBase64Encoding(); }
};

// Compares with a freshly built curve, integral included. The edit mode is left out because a
// failed load may still change it.
bool holdsSoftClip (const WaveshaperCurve& curve)
{
    WaveshaperCurve fresh;
    return curve.table == fresh.table && curve.antiderivative == fresh.antiderivative && curve.presetIndex == 1
           && curve.points.size() == 5;
}
} // namespace

TEST (WaveshaperCurve, NewCurveIsSoftClipWithItsOutlineAndA4144ByteBlob)
{
    WaveshaperCurve curve;
    EXPECT_EQ (curve.presetIndex, 1);
    EXPECT_EQ (curve.editMode, 0);
    ASSERT_EQ (curve.points.size(), 5u);
    // Steps of 64 touch both ends and the middle: 1024 / 64 = 16 steps, 17 samples.
    for (int i = 0; i < 1025; i += 64)
        EXPECT_FLOAT_EQ (curve.table[(size_t) i], std::tanh (1.5f * inputAt (i))) << i;

    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (curve.saveToString()));
    // 4 header bytes, 5 points of 8 bytes and 1025 floats of 4 bytes: 4 + 40 + 4100 = 4144.
    EXPECT_EQ (block.getSize(), 4144u);
}

TEST (WaveshaperCurve, PresetsHoldTheirFormulaAtChosenInputs)
{
    struct Case
    {
        // Indices are picked where a formula shows its character. Index 602 is 0.17578125, which
        // lies between levels of both crush presets, so preset 8 gives 1 / 8 and preset 9 gives 23
        // / 128.
        int preset, index;
        float expected;
    };
    // index i is the input i / 512 - 1.
    const Case cases[] = {
        { 0, 768, 0.5f },
        { 2, 1024, 0.7f },
        { 2, 640, 0.375f },
        { 3, 256, 0.9f * std::tanh (-0.9f) },
        { 4, 768, std::tanh (1.25f) },
        { 5, 896, 0.5f },
        { 6, 704, 0.5f },
        { 7, 1024, 0.8f },
        { 7, 768, 0.6f },
        { 8, 602, 0.125f },
        { 9, 602, 0.1796875f },
        { 10, 0, 1.0f },
        { 11, 256, 0.0f },
        { 12, 768, 0.5f },
        { 12, 256, -0.5f },
        { 13, 768, std::tanh (1.0f) },
        { 14, 512, -1.0f },
        { 15, 768, -1.0f },
        { 16, 640, std::sin (0.625f * 3.1415927f) },
        { 17, 768, 1.0f },
        { 18, 640, 0.6f },
        { 18, 384, -1.0f / 1.7f },
        { 19, 544, 0.1875f },
        { 19, 768, 0.33f + 0.67f * std::tanh (1.17f / 0.67f) },
        { 20, 100, inputAt (100) },
    };
    WaveshaperCurve curve;
    for (const auto& c : cases)
    {
        curve.loadPreset (c.preset);
        EXPECT_NEAR (curve.table[(size_t) c.index], c.expected, 2.0e-6f) << "preset " << c.preset << " index " << c.index;
        EXPECT_EQ (curve.presetIndex, c.preset);
        // Whatever the preset, the outline has to span the whole input range.
        EXPECT_EQ (curve.points.front().x, -1.0f);
        EXPECT_EQ (curve.points.back().x, 1.0f);
    }

    const char* names[] = { "Linear", "Soft Clip", "Hard Clip", "Tube Warm", "Tube Drive", "Foldback", "Foldback x2", "Asymmetric", "BitCrush 4", "BitCrush 8", "Rectify", "Half Rect", "S-Curve", "Sigmoid", "Cheby 2nd", "Cheby 3rd", "West Coast", "Sine Fold", "Fuzz", "Overdrive", "Custom" };
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ (WaveshaperCurve::getPresetName (i), names[i]);
    EXPECT_EQ (WaveshaperCurve::getPresetName (21), "Unknown");
    EXPECT_EQ (WaveshaperCurve::getPresetName (-1), "Unknown");

    // A number without a preset is kept as it is but gives the straight line with its two end
    // points.
    curve.loadPreset (25);
    EXPECT_EQ (curve.presetIndex, 25);
    EXPECT_EQ (curve.points.size(), 2u);
    EXPECT_FLOAT_EQ (curve.table[300], inputAt (300));
}

TEST (WaveshaperCurve, LookupAndIntegralAtTheEdgesAndOnTheLinearCurve)
{
    WaveshaperCurve curve;
    // Inputs outside the range take the nearest end of the table, and NaN takes the first entry,
    // so no input can index outside it.
    EXPECT_EQ (curve.lookup (-5.0f), curve.table[0]);
    EXPECT_EQ (curve.lookup (5.0f), curve.table[1024]);
    EXPECT_EQ (curve.lookup (0.0f), curve.table[512]);
    EXPECT_EQ (curve.lookup (std::numeric_limits<float>::quiet_NaN()), curve.table[0]);
    EXPECT_EQ (curve.antiderivativeAt (-1.0f), 0.0);

    curve.loadPreset (0);
    // The integral starts at 0 at input -1. For y = x it falls to -0.5 at 0 and returns to 0 at 1.
    EXPECT_NEAR (curve.antiderivativeAt (1.0f), 0.0, 1.0e-12);
    EXPECT_NEAR (curve.antiderivativeAt (0.0f), -0.5, 1.0e-12);
    // Linear extension beyond the range: slope table[1024] = 1.
    EXPECT_NEAR (curve.antiderivativeAt (2.0f), 1.0, 1.0e-12);
}

TEST (WaveshaperCurve, AntiAliasedStepIsTheMeanOnTheLinearCurve)
{
    WaveshaperCurve curve;
    curve.loadPreset (0);
    // Covers small and large jumps in both directions, the full range from end to end, and a step
    // of zero length.
    const std::pair<int, int> steps[] = { { 512, 700 }, { 700, 100 }, { 100, 1024 }, { 1024, 0 }, { 300, 300 } };
    for (auto [from, to] : steps)
    {
        WaveshaperCurve::AdaaState state;
        curve.resetAdaa (state);
        // This first call only loads the state with the starting input; its result is not checked.
        curve.processAdaa (inputAt (from), state);
        const auto u = inputAt (from), x = inputAt (to);
        // The step divides the change of the integral by the change of the input. For y = x that
        // is (x² - u²) / 2 / (x - u) = (x + u) / 2, so going from 0 to 0.3671875 gives 0.18359375.
        EXPECT_NEAR (curve.processAdaa (x, state), (x + u) / 2.0f, 1.0e-6f) << from << " -> " << to;
        EXPECT_EQ (state.lastInput, x);
    }

    // Two equal inputs in a row give the curve value itself.
    curve.loadPreset (1);
    WaveshaperCurve::AdaaState state;
    curve.resetAdaa (state);
    // The second call then has an input change of zero, where that division would be 0 / 0.
    curve.processAdaa (0.3f, state);
    EXPECT_FLOAT_EQ (curve.processAdaa (0.3f, state), curve.lookup (0.3f));
}

TEST (WaveshaperCurve, FreehandEditsClampAndMarkTheCurveCustom)
{
    WaveshaperCurve curve;
    const auto before = curve.table;
    // One past the last index and one before the first: both are ignored rather than clamped,
    // unlike the value below.
    curve.setTableValue (1025, 0.5f);
    curve.setTableValue (-1, 0.5f);
    EXPECT_EQ (curve.table, before);
    EXPECT_EQ (curve.presetIndex, 1) << "an ignored index changes nothing";

    curve.setTableValue (0, 3.0f);
    EXPECT_EQ (curve.table[0], 1.0f);
    EXPECT_EQ (curve.presetIndex, 20);

    curve.loadPreset (0);
    // Drawn from right to left. The ends fall on indices 768 and 256, and the slope is 2, so index
    // 640, input 0.25, becomes 0.5.
    curve.drawLine (0.5f, 1.0f, -0.5f, -1.0f);
    EXPECT_FLOAT_EQ (curve.table[256], -1.0f);
    EXPECT_FLOAT_EQ (curve.table[512], 0.0f);
    EXPECT_FLOAT_EQ (curve.table[640], 0.5f);
    EXPECT_FLOAT_EQ (curve.table[768], 1.0f);
    EXPECT_FLOAT_EQ (curve.table[255], inputAt (255)) << "outside the segment";
    EXPECT_FLOAT_EQ (curve.table[769], inputAt (769));
    // Both ends fall on index 512, so there is no width to interpolate over and the second value
    // wins.
    curve.drawLine (0.0f, 0.2f, 0.0f, 0.9f);
    EXPECT_FLOAT_EQ (curve.table[512], 0.9f);
    // Position -3 is held at -1, which is index 0, and the value 2 at 1.
    curve.drawLine (-3.0f, 2.0f, -3.0f, 2.0f);
    EXPECT_EQ (curve.table[0], 1.0f) << "positions and values are clamped";

    curve.loadPreset (0);
    const auto linear = curve.table;
    // Zero passes leave the table alone, yet the call still counts as an edit and marks the curve
    // custom.
    curve.smooth (0);
    EXPECT_EQ (curve.table, linear);
    EXPECT_EQ (curve.presetIndex, 20);

    // Written directly into the table, so the integral is out of date until smooth() rebuilds it.
    curve.table.fill (0.0f);
    curve.table[512] = 1.0f;
    curve.table[0] = 0.5f;
    // One pass weighs each inner value with its neighbours as 1/4, 1/2, 1/4. The single 1 at index
    // 512 becomes 0.5 with 0.25 on either side, and the 0.5 at index 0 spreads 0.125 to index 1.
    curve.smooth (1);
    EXPECT_FLOAT_EQ (curve.table[511], 0.25f);
    EXPECT_FLOAT_EQ (curve.table[512], 0.5f);
    EXPECT_FLOAT_EQ (curve.table[513], 0.25f);
    EXPECT_FLOAT_EQ (curve.table[0], 0.5f) << "the ends keep their values";
    // Trapezoids over 0.5, 0.125 (index 1), 0.25, 0.5, 0.25: (2 x 1.625 - 0.5) / 1024.
    EXPECT_NEAR (curve.antiderivative[1024], 2.75 / 1024.0, 1.0e-12) << "integral rebuilt";
}

TEST (WaveshaperCurve, StoredTextRoundTripsExactlyAndNotifiesOnce)
{
    WaveshaperCurve source;
    source.loadPreset (6);
    // The line makes the table match no preset, so the restored values can only come from the
    // stored table.
    source.drawLine (-0.2f, 0.4f, 0.3f, -0.6f);
    source.editMode = 1;
    const auto text = source.saveToString();

    WaveshaperCurve restored;
    int notified = 0;
    restored.onChange = [&]
    { ++notified; };
    restored.loadFromString (text);
    // A successful load reports once, however many parts of the curve it replaces.
    EXPECT_EQ (notified, 1);
    EXPECT_EQ (restored.table, source.table);
    EXPECT_EQ (restored.antiderivative, source.antiderivative);
    EXPECT_EQ (restored.editMode, 1);
    EXPECT_EQ (restored.presetIndex, 20);
    ASSERT_EQ (restored.points.size(), source.points.size());
    for (size_t i = 0; i < source.points.size(); ++i)
        EXPECT_TRUE (restored.points[i].x == source.points[i].x && restored.points[i].y == source.points[i].y);
    // Saving again gives the same text, so repeated saving and loading does not drift.
    EXPECT_EQ (restored.saveToString(), text);

    // Stored values beyond -1..1 are kept at the nearest end, and trailing bytes are ignored.
    Blob wide;
    wide.table[10] = 1.5f;
    // 12 extra bytes after the table must not count as damage.
    wide.extraBytes = 12;
    restored.loadFromString (wide.text());
    EXPECT_EQ (restored.table[10], 1.0f);
    EXPECT_EQ (restored.presetIndex, 7);
    EXPECT_EQ (notified, 2);
}

TEST (WaveshaperCurve, BadStoredTextFallsBackToSoftClipWithoutNotifying)
{
    const auto withNaN = []
    {
        Blob b;
        b.table[500] = std::numeric_limits<float>::quiet_NaN();
        return b.text();
    }();
    const auto withInfinitePoint = []
    {
        Blob b;
        b.points[1].y = std::numeric_limits<float>::infinity();
        return b.text();
    }();
    const auto threePointsShort = []
    {
        Blob b;
        b.announcedPoints = 3; // 4120 bytes held, 4128 needed
        return b.text();
    }();
    // The size before the dot stays while 40 characters, about 30 bytes, are missing from the end.
    const auto truncated = Blob {}.text().dropLastCharacters (40);
    // Only the size before the dot is replaced; the payload stays intact.
    const auto declaredTooLarge = "999999." + Blob {}.text().fromFirstOccurrenceOf (".", false, false);
    // Position 30 lies behind the size prefix, so it spoils the payload and not the declared size.
    const auto foreignCharacter = Blob {}.text().replaceSection (30, 1, "/");

    struct Case
    {
        const char* name;
        juce::String text;
    };
    const Case cases[] = {
        { "empty", "" },
        { "no dot", "garbage" },
        { "negative size", "-5.ABCD" },
        { "size beyond any blob", "99999999999.AAAA" },
        { "fewer than four bytes", "3.AAAA" },
        { "payload shorter than declared", truncated },
        { "declared size above the text", declaredTooLarge },
        { "character outside the alphabet", foreignCharacter },
        { "three points announced, two stored", threePointsShort },
        { "NaN in the table", withNaN },
        { "infinite outline point", withInfinitePoint },
    };
    for (const auto& c : cases)
    {
        WaveshaperCurve curve;
        // Starts from another preset, so the check fails if a bad text simply leaves the old curve
        // in place.
        curve.loadPreset (4);
        int notified = 0;
        curve.onChange = [&]
        { ++notified; };
        curve.loadFromString (c.text);
        EXPECT_TRUE (holdsSoftClip (curve)) << c.name;
        EXPECT_EQ (notified, 0) << c.name;
        // The shape handed to the audio thread must be the fallback's too, not a half-loaded one.
        EXPECT_TRUE (std::isfinite (curve.acquireShape().antiderivative[1024])) << c.name;
    }

    WaveshaperCurve curve;
    curve.loadFromString (threePointsShort);
    // A new curve has edit mode 0, so the 1 shows that the header is applied before the length
    // check fails.
    EXPECT_EQ (curve.editMode, 1) << "a short blob keeps the edit mode it announced";
}

TEST (WaveshaperCurve, AudioThreadAlwaysSeesAWholeTableAndItsIntegralThreaded)
{
    WaveshaperCurve curve;
    // References for the only two shapes the editor thread publishes, so a read that matches
    // neither is a mix.
    WaveshaperCurve linear, fold;
    linear.loadPreset (0);
    fold.loadPreset (5);

    curve.loadPreset (0);
    EXPECT_EQ (curve.acquireShape().table, linear.table);

    std::atomic<bool> done { false };
    std::thread editor ([&]
                        {
        // The last pass, i = 1999, is odd and loads preset 0, which is what the final check
        // expects.
        for (int i = 0; i < 2000; ++i)
            curve.loadPreset (i % 2 == 0 ? 5 : 0);
        done = true; });

    int torn = 0, reads = 0;
    // The minimum of 10 keeps the test meaningful if the editor finishes before the first read.
    while (! done.load() || reads < 10)
    {
        zu::test::AllocationCounter counter;
        // The reference is read by several comparisons while the editor goes on loading, so the
        // shape behind it has to stay unchanged until the next acquireShape().
        const auto& shape = curve.acquireShape();
        const auto isLinear = shape.table == linear.table && shape.antiderivative == linear.antiderivative;
        const auto isFold = shape.table == fold.table && shape.antiderivative == fold.antiderivative;
        torn += (isLinear || isFold) ? 0 : 1;
        EXPECT_EQ (counter.count(), 0u);
        ++reads;
    }
    editor.join();
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (curve.acquireShape().table, linear.table) << "the last edit wins";
}

// An editor opening assigns the change callback on the message thread while a host thread loads
// curves, which calls it: no call may meet a callback half replaced, and every load calls one.
TEST (WaveshaperCurve, ChangeCallbackIsReplacedSafelyWhileAHostThreadLoadsThreaded)
{
    WaveshaperCurve source;
    source.loadPreset (6);
    source.drawLine (-0.5f, 0.2f, 0.5f, -0.2f);
    const auto text = source.saveToString();

    WaveshaperCurve curve;
    // Makes the curve custom before the threads start. The host loads the same text again and
    // again, so any other preset number seen below would be an unfinished load. No callback is set
    // yet, so this load is not counted.
    curve.loadFromString (text);
    std::atomic<int> calls { 0 };
    // Set before the host starts, so even its first load finds a callback to count it.
    curve.onChange = [&calls]
    { ++calls; };
    constexpr int loads = 400;
    std::thread host ([&]
                      {
                          for (int i = 0; i < loads; ++i)
                              curve.loadFromString (text); });
    for (int i = 0; i < 2000; ++i)
    {
        // A callback that owns something, as an editor's owns its safe pointer.
        auto owned = std::make_shared<int> (i);
        // Replacing the callback destroys the previous one and the integer it owns. Reading that
        // integer inside the call would touch freed memory if a load were still using the old
        // callback.
        curve.onChange = [&calls, owned]
        { calls += *owned >= 0 ? 1 : 0; };
        curve.editMode = 1;
        EXPECT_EQ (curve.presetIndex, WaveshaperCurve::customPreset);
    }
    host.join();
    // Either callback adds exactly one, so a lost or doubled call changes the total.
    EXPECT_EQ (calls.load(), loads);
}

// A host restores curves on one thread and saves on another: every saved curve is one that was
// loaded, never one load's preset and points beside another's table.
TEST (WaveshaperCurve, HostThreadLoadsBesideSavesOnAnotherThreadThreaded)
{
    // The two differ in preset, points and table, so a mix of them cannot equal either text.
    WaveshaperCurve first, second;
    first.loadPreset (6);
    first.drawLine (-0.5f, 0.2f, 0.5f, -0.2f);
    second.loadPreset (3);
    const juce::String texts[] { first.saveToString(), second.saveToString() };

    WaveshaperCurve curve;
    // Loaded before the host starts, because a save of the new curve's soft clip would match
    // neither text and count as torn.
    curve.loadFromString (texts[0]);
    std::atomic<bool> done { false };
    std::thread host ([&]
                      {
                          // The last pass, i = 299, is odd and leaves the second text in the
                          // curve.
                          for (int i = 0; i < 300; ++i)
                              curve.loadFromString (texts[i % 2]);
                          done = true; });

    int saves = 0, torn = 0;
    while (! done.load() || saves < 10)
    {
        const auto saved = curve.saveToString();
        // The whole text is compared, which covers header, points and table in one check.
        torn += saved == texts[0] || saved == texts[1] ? 0 : 1;
        ++saves;
    }
    host.join();
    EXPECT_EQ (torn, 0) << "of " << saves << " saves";
    EXPECT_EQ (curve.saveToString(), texts[1]) << "the last load wins";
}
