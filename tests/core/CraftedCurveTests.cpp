/*
 * Builds the text of a stored waveshaper curve with one chosen value in its table and outline,
 * loads it as a state, as a preset and through a comparison slot, and checks the live curve and
 * then the next save. Every combination gets a fresh processor, so no curve is left over from an
 * earlier one.
 */
#include "StateTestSupport.h"

using zu::test::PreparedProcessor;

// A shared project or preset can carry a waveshaper curve the editor could never draw: finite
// values far outside -1..1 pinned the amplifier's output at the clip or silenced it.
namespace
{
// The linear table holds 100 / 512 - 1 = -0.8047 here, well away from both limits, so a clamped 1
// or -1 cannot be mistaken for the ordinary entry.
constexpr int craftedTableIndex = 100;

// A stored curve: the linear table and outline, with one table entry and the middle outline
// point set to the crafted value.
juce::String craftedCurveText (float value)
{
    // Field order and widths must match what the processor saves, since the last check compares
    // whole texts. The count of 3 must equal the number of pairs written after it.
    juce::MemoryOutputStream out;
    out.writeByte (1); // edit mode
    out.writeByte (20); // "Custom"
    out.writeShort (3);
    for (const auto& [x, y] : { std::pair { -1.0f, -1.0f }, std::pair { value, value }, std::pair { 1.0f, 1.0f } })
    {
        out.writeFloat (x);
        out.writeFloat (y);
    }
    for (int i = 0; i < zu::dsp::WaveshaperCurve::tableSize; ++i)
        out.writeFloat (i == craftedTableIndex ? value : (float) i / 512.0f - 1.0f);
    return out.getMemoryBlock().toBase64Encoding();
}

juce::String savedCurveText (PreparedProcessor& p)
{
    const auto xml = zu::test::unwrap (p.save());
    // An empty result makes the caller's comparison fail instead of dereferencing a null element.
    if (xml == nullptr || xml->getChildByName ("WaveshaperCurve") == nullptr)
        return {};
    return xml->getChildByName ("WaveshaperCurve")->getStringAttribute ("curve");
}

juce::MemoryBlock curveDocument (const juce::String& children)
{
    return zu::test::wrapXml ("<Parameters>" + children + "</Parameters>");
}
} // namespace

TEST (CraftedCurveTest, CurveValuesOutsideTheUnitRangeAreClampedOnEveryPath)
{
    struct Case
    {
        float stored, expected;
    };
    const Case cases[] = { { 1.0e6f, 1.0f }, { -3.0e38f, -1.0f }, { 4.0f, 1.0f }, { 1.0f, 1.0f }, { -1.0f, -1.0f } };
    enum class Path
    {
        state,
        preset,
        slot
    };

    for (const auto& c : cases)
    {
        for (const auto path : { Path::state, Path::preset, Path::slot })
        {
            const char* pathName = path == Path::state ? "state" : (path == Path::preset ? "preset" : "slot");
            SCOPED_TRACE (testing::Message() << "stored " << c.stored << " through the " << pathName);
            const auto element = "<WaveshaperCurve curve=\"" + craftedCurveText (c.stored) + "\" editMode=\"1\"/>";
            PreparedProcessor p;
            if (path == Path::state)
                p.load (curveDocument (element));
            else if (path == Path::preset)
                p.loadPreset (curveDocument (element));
            else
            {
                // Slot 0 is current after this load, so the curve waits in slot 1 until it is
                // recalled.
                p.load (curveDocument ("<ComparisonSlots currentSlot=\"0\"><Slot0 compThreshold=\"0.5\"/><Slot1 compThreshold=\"0.25\" _waveshaperCurve=\""
                                       + craftedCurveText (c.stored) + "\"/></ComparisonSlots>"));
                p.processor.slotManager.recallSlot (1);
            }

            const auto& curve = p.processor.effectChain.amplifier.waveshaperCurve;
            EXPECT_EQ (curve.presetIndex, 20) << "the crafted curve was taken, not refused";
            EXPECT_EQ (curve.copyTable()[craftedTableIndex], c.expected);
            // The neighbour, 101 / 512 - 1, must stay as stored: clamping may not rescale the
            // table. Division by 512 is exact, so equality holds.
            EXPECT_EQ (curve.copyTable()[craftedTableIndex + 1], (float) (craftedTableIndex + 1) / 512.0f - 1.0f);
            // A clamped middle point coincides with an end point, yet must not be dropped.
            ASSERT_EQ (curve.points.size(), 3u);
            EXPECT_EQ (curve.points[1].x, c.expected);
            EXPECT_EQ (curve.points[1].y, c.expected);
            EXPECT_EQ (savedCurveText (p), craftedCurveText (c.expected)) << "the next save holds the clamped curve, a valid one byte for byte";
        }
    }
}
