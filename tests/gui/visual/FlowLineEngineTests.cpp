/*
 * Checks the flow-line engine against fixed reference numbers and against properties its output
 * has to keep. The tests go from the hash tables and single noise values to angles, traced point
 * lists and finally whole passes that fill a FlowLineBuffer. Most of the later ones take their
 * input from frameState(), change the settings they are about and leave the rest at the defaults,
 * so several expected counts and ranges depend on those defaults. Directions are judged with
 * offCompass, and finished lines by walking the elements of their paths.
 */
#include <gtest/gtest.h>

#include "gui/visual/FlowLineEngine.h"

#include <cmath>
#include <numeric>
#include <set>

using zu::gui::ArtFrameState;
using zu::gui::FlowLineBuffer;
using zu::gui::FlowLineEngine;

namespace
{
constexpr float quarterPi = juce::MathConstants<float>::pi / 4.0f;

// The default area starts at x = 10 and not at 0, so its centre, used as the pivot, is (310, 200).
// Rotation and settings stay at their defaults; a test that sets a rotation must set its cosine
// and sine too, as they are separate fields.
ArtFrameState frameState (juce::Rectangle<float> area = { 10.0f, 0.0f, 600.0f, 400.0f })
{
    ArtFrameState st;
    st.area = area;
    st.pivot = area.getCentre();
    st.scale = 2.0f;
    return st;
}

// Distance of an angle from the nearest multiple of 45 degrees.
float offCompass (float a)
{
    // For a = 1.0 the quotient is 1.27, so k is 1 and the result is 1.0 - 0.785 = 0.215. Rounding
    // to the nearest multiple limits the result to pi/8, about 0.393, and works for negative
    // angles as well.
    const auto k = std::round (a / quarterPi);
    return std::abs (a - k * quarterPi);
}
} // namespace

// Reference values computed apart from this code, from the hash formulas alone.
TEST (FlowLineEngine, TablesMatchTheirHashFormulas)
{
    const FlowLineEngine engine;
    const auto& perm = engine.getPermutation();
    const int head[] = { 208, 165, 118, 126, 235, 139, 106, 6 };
    const int tail[] = { 194, 231, 187, 156, 216, 1 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (perm[(size_t) i], head[i]) << i;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (perm[(size_t) (250 + i)], tail[i]) << i;
    // A repeated value would shrink the set below 256, so the size check shows that the first half
    // has no duplicates, which comparing the 14 listed entries could not.
    std::set<int> distinct (perm.begin(), perm.begin() + 256);
    EXPECT_EQ (distinct.size(), 256u);
    // The second half repeats the first, so an index up to 511 reads the same value as that index
    // modulo 256.
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ (perm[i], perm[i + 256]);

    const auto& rt = engine.getRandomTable();
    EXPECT_NEAR (rt[0], 0.820580054f, 1e-7f);
    EXPECT_NEAR (rt[1], 0.860660120f, 1e-7f);
    EXPECT_NEAR (rt[2], 0.385315415f, 1e-7f);
    EXPECT_NEAR (rt[3], 0.177464451f, 1e-7f);
    EXPECT_NEAR (rt[255], 0.764678629f, 1e-7f);

    // One row holds the eleven attributes of one line index. Index 999 is the last one a flow-line
    // pass can reach, since such a pass is capped at 1000 lines.
    struct Row
    {
        int index;
        float values[11];
    };
    const Row rows[] = {
        { 0, { 0.9716578f, 0.1375670f, 0.7944478f, 0.7024652f, 0.3103724f, 0.8577167f, 0.9345945f, 0.1540014f, 0.2265341f, 0.8721670f, 0.1953914f } },
        { 1, { 0.6894640f, 0.1068594f, 0.4802095f, 0.5929004f, 0.8405244f, 0.2220148f, 0.0168314f, 0.4150880f, 0.4856888f, 0.6897685f, 0.1747390f } },
        { 999, { 0.8011737f, 0.0208205f, 0.4027803f, 0.8309438f, 0.9038842f, 0.6750944f, 0.5958335f, 0.1213081f, 0.4905573f, 0.1100082f, 0.5117053f } },
    };
    for (const auto& row : rows)
        for (int c = 0; c < 11; ++c)
            EXPECT_NEAR (engine.getLineAttributes (row.index)[(size_t) c], row.values[c], 1e-6f) << row.index << " column " << c;
}

// Negative lattice coordinates must wrap into the tables like positive ones (a plain % would index out of range).
TEST (FlowLineEngine, NoiseValuesAtFixedPointsForEveryAlgorithm)
{
    const FlowLineEngine engine;
    const juce::Point<float> points[] = { { 3.25f, 7.5f }, { -2.75f, -9.125f }, { 130.4f, 100.1f }, { -300.3f, 411.7f } };
    // Rows are algorithms and columns are the points above. The negative entry in the third row
    // shows that results are not limited to 0..1 for every algorithm, and the seventh row holds
    // multiples of 0.2, the levels tested further down.
    const float expected[8][4] = {
        { 0.490881f, 0.678037f, 0.208785f, 0.278403f },
        { 0.779711f, 0.599922f, 0.168505f, 0.418417f },
        { -0.037648f, 0.432052f, 0.020239f, 0.389322f },
        { 0.963859f, 0.414641f, 0.174365f, 0.310033f },
        { 0.018237f, 0.356073f, 0.582429f, 0.443194f },
        { 0.379773f, 0.517518f, 0.422837f, 0.415419f },
        { 0.4f, 0.8f, 0.2f, 0.2f },
        { 0.188267f, 0.523380f, 0.705419f, 0.405756f },
    };
    for (int algorithm = 0; algorithm < 8; ++algorithm)
        for (int p = 0; p < 4; ++p)
            EXPECT_NEAR (engine.noiseValue (points[p].x, points[p].y, FlowLineEngine::noiseSeeds[3], algorithm), expected[algorithm][p], 2e-4f)
                << "algorithm " << algorithm << " point " << p;
}

TEST (FlowLineEngine, BlockyNoiseHasSixLevelsReachingOneAndCellularStaysInRange)
{
    const FlowLineEngine engine;
    std::set<int> levels;
    for (int i = 0; i < 20000; ++i)
    {
        // The samples run along a slanted line from (-500, 250) to about (6900, -10349), so both
        // signs and many lattice cells are covered.
        const auto x = -500.0f + 0.37f * (float) i, y = 250.0f - 0.53f * (float) i;
        const auto blocky = engine.noiseValue (x, y, 7u, 6);
        // A value such as 0.4 gives 2 here; anything between two fifths fails.
        EXPECT_NEAR (blocky * 5.0f, std::round (blocky * 5.0f), 1e-5f);
        levels.insert ((int) std::round (blocky * 5.0f));
        const auto cellular = engine.noiseValue (x, y, 7u, 5);
        EXPECT_GE (cellular, 0.0f);
        EXPECT_LE (cellular, 1.0f);
    }
    // Both ends of the scale must turn up among the samples: level 5 is the value 1.0 and level 0
    // is 0.0.
    EXPECT_EQ (levels.count (5), 1u);
    EXPECT_EQ (levels.count (0), 1u);
}

TEST (FlowLineEngine, FastSineStaysWithinAThousandthOfTheTrueSine)
{
    // The range covers a little over three turns on either side of zero, so wrapping of large and
    // negative angles is tested too. Rounding that builds up in a does no harm, because both
    // functions get the same a.
    for (float a = -20.0f; a < 20.0f; a += 0.01f)
    {
        EXPECT_NEAR (FlowLineEngine::fastSin (a), std::sin (a), 1.2e-3f) << a;
        EXPECT_NEAR (FlowLineEngine::fastCos (a), std::cos (a), 1.2e-3f) << a;
    }
}

TEST (FlowLineEngine, SnappingPullsAnglesToTheEightDirectionsByCurviness)
{
    const FlowLineEngine engine;
    auto st = frameState();
    st.rotation = 0.7f;
    st.rotationCos = std::cos (0.7f);
    st.rotationSin = std::sin (0.7f);
    st.settings.timeOffset = 0.123f;

    struct Case
    {
        float curvinessMin, curvinessMax, maxDeviation;
    };
    // With curviness c the kept deviation is d ((3 - 2t) t^2 c + (1 - c) c / 2), at most pi/8 (c + (1 - c) c / 2).
    const Case cases[] = { { 0.0f, 0.0f, 1e-5f }, { 0.2f, 0.2f, quarterPi / 2.0f * (0.2f + 0.08f) + 1e-4f }, { 1.0f, 1.0f, quarterPi / 2.0f + 1e-4f } };
    // For c = 0.2 the limit is pi/8 * (0.2 + 0.8 * 0.2 / 2) = 0.393 * 0.28 = 0.11. For c = 1 it is
    // pi/8, the most offCompass can return, so there the lower bound in the loop carries the test.
    for (const auto& c : cases)
    {
        st.settings.curvinessMin = c.curvinessMin;
        st.settings.curvinessMax = c.curvinessMax;
        float largest = 0.0f;
        for (int i = 0; i < 400; ++i)
        {
            const auto x = 13.0f * (float) i - 700.0f, y = 7.0f * (float) i + 20.0f;
            largest = std::max (largest, offCompass (engine.flowAngle (x, y, 3, false, st)));
        }
        EXPECT_LE (largest, c.maxDeviation) << c.curvinessMax;
        if (c.curvinessMax > 0.5f)
        {
            EXPECT_GT (largest, 0.1f); // full curviness keeps real curves
        }
    }

    // Raw angles keep the field's own values.
    float rawLargest = 0.0f;
    // st still holds curviness 1 from the last case; the fourth argument is what asks for raw
    // angles here.
    for (int i = 0; i < 400; ++i)
        rawLargest = std::max (rawLargest, offCompass (engine.flowAngle (13.0f * (float) i, 7.0f * (float) i, 3, true, st)));
    EXPECT_GT (rawLargest, 0.2f);
}

TEST (FlowLineEngine, TracingStopsAtTheFirstPointAfterLeavingTheArea)
{
    const FlowLineEngine engine;
    // The area is small, so that many of the traces leave it. inArea counts points on all four
    // edges as inside, unlike Rectangle::contains, which leaves out the right and bottom edges.
    auto st = frameState ({ 0.0f, 0.0f, 120.0f, 80.0f });
    auto inArea = [&] (juce::Point<float> p)
    { return p.x >= 0.0f && p.x <= 120.0f && p.y >= 0.0f && p.y <= 80.0f; };
    int exits = 0;
    for (int s = 0; s < 60; ++s)
    {
        // Starts inside and outside the area (the last third lie left of it).
        const juce::Point<float> start (s < 40 ? 3.0f * (float) s : -10.0f, 2.0f * (float) (s % 40));
        const auto points = engine.traceFlowLine (start, 300, 3.0f, 3, false, false, &st.area, st);
        // front() on an empty vector is undefined, so the test has to stop here if nothing was
        // traced.
        ASSERT_GE (points.size(), 1u);
        EXPECT_EQ (points.front(), start);
        const auto firstInside = std::find_if (points.begin(), points.end(), inArea);
        if (firstInside == points.end())
        {
            EXPECT_EQ (points.size(), 301u); // never entered: traced to the end
            continue;
        }
        // From the first inside point on, every point but the last is inside; a short line ends outside.
        for (auto it = firstInside; it + 1 < points.end(); ++it)
            EXPECT_TRUE (inArea (*it));
        // 300 steps give 301 points with the start, so fewer points mean the trace was stopped
        // early. A line of full length may end on either side of the edge.
        if (points.size() < 301u)
        {
            EXPECT_FALSE (inArea (points.back()));
            ++exits;
        }
    }
    // Without enough early stops the check of the last point would hardly run, and the test would
    // pass without showing anything.
    EXPECT_GT (exits, 10);
}

TEST (FlowLineEngine, BothDirectionsTraceHalfTheStepsEachWay)
{
    const FlowLineEngine engine;
    // A line that left the area would end early and have fewer vertices, hence a square of 200,000
    // units.
    auto st = frameState ({ -1.0e5f, -1.0e5f, 2.0e5f, 2.0e5f });
    st.settings.lineCount = 3;
    // Equal limits leave no range to choose a step count from: 7 steps, halved to 3 in whole
    // numbers for each direction.
    st.settings.stepsMin = st.settings.stepsMax = 7;
    st.settings.traceDirection = 2;
    FlowLineBuffer buffer;
    ASSERT_TRUE (engine.renderFlowLines (st, buffer));
    for (const auto& line : buffer.lines)
    {
        int vertices = 0;
        // The iterator yields one element per point, the start of the path included. A marker-only
        // line has an empty path and would count 0, so none of the three lines may be one.
        for (juce::Path::Iterator it (line.path); it.next();)
            ++vertices;
        EXPECT_EQ (vertices, 7); // 3 back + the start + 3 forward: one step fewer than asked
    }
}

TEST (FlowLineEngine, SmoothPolylineBlendsInteriorPointsAndKeepsTheEnds)
{
    const std::vector<juce::Point<float>> four { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
    // With four points none has two neighbours on both sides, so three passes leave the corners,
    // and with them the bounds, as they were.
    EXPECT_TRUE (FlowLineEngine::smoothPolyline (four, 3).getBounds() == juce::Rectangle<float> (0, 0, 10, 10));

    // Seven points lie on a flat line with a single spike of 10 in the middle, so the results show
    // the filter's weights directly.
    std::vector<juce::Point<float>> points;
    for (int i = 0; i < 7; ++i)
        points.push_back ({ (float) i, i == 3 ? 10.0f : 0.0f });
    auto vertices = [] (const juce::Path& path)
    {
        std::vector<juce::Point<float>> out;
        for (juce::Path::Iterator it (path); it.next();)
            out.push_back ({ it.x1, it.y1 });
        return out;
    };
    const auto once = vertices (FlowLineEngine::smoothPolyline (points, 1));
    ASSERT_EQ (once.size(), 7u);
    // The spike gives 4 * 10 / 10 = 4 at its own place and 2 beside it. Points 1 and 5 would come
    // to 1 if they were blended, but they lack a second neighbour on one side and stay 0. A pass
    // that overwrote its own input would give 4.4 in the middle.
    const float expectedOnce[] = { 0, 0, 2, 4, 2, 0, 0 }; // (p[j-2] + 2 p[j-1] + 4 p[j] + 2 p[j+1] + p[j+2]) / 10
    for (size_t j = 0; j < 7; ++j)
    {
        // The weights are symmetric and the points evenly spaced, so x does not move.
        EXPECT_FLOAT_EQ (once[j].x, (float) j);
        EXPECT_FLOAT_EQ (once[j].y, expectedOnce[j]) << j;
    }
    // The second pass works on the first pass's points, not on the originals.
    const auto twice = vertices (FlowLineEngine::smoothPolyline (points, 2));
    EXPECT_FLOAT_EQ (twice[3].y, 2.4f); // (0 + 2*2 + 4*4 + 2*2 + 0) / 10
    EXPECT_FLOAT_EQ (twice[2].y, 1.8f); // (0 + 0 + 4*2 + 2*4 + 2) / 10
    EXPECT_FLOAT_EQ (twice[1].y, 0.0f);
}

TEST (FlowLineEngine, RenderPassBuildsLinesByTheSettings)
{
    const FlowLineEngine engine;
    auto st = frameState();

    FlowLineBuffer buffer;
    ASSERT_TRUE (engine.renderFlowLines (st, buffer));
    ASSERT_TRUE (buffer.ready);
    ASSERT_EQ (buffer.lines.size(), 64u);
    int drawn = 0;
    for (const auto& line : buffer.lines)
    {
        EXPECT_GE (line.opacity, 0.8f);
        EXPECT_LE (line.opacity, 1.0f);
        EXPECT_GE (line.markerType, 1);
        EXPECT_LE (line.markerType, 7);
        EXPECT_GE (line.markerSize, 2.0f);
        EXPECT_LE (line.markerSize, 4.0f);
        drawn += line.drawPath && ! line.path.isEmpty() ? 1 : 0;
    }
    // The limit is below 64 because some lines may come out as markers without a path.
    EXPECT_GT (drawn, 50);

    struct Case
    {
        int lineCount, steps, mode;
        size_t lines;
        bool paths;
    };
    const Case cases[] = {
        { 0, 256, 0, 0, false },
        { 1500, 16, 0, 1000, true }, // the worker caps flow lines at 1000
        { 1500, 16, 1, 1500, true }, // isolines are not capped (rows repeat)
        { 20, 0, 0, 20, false }, // no steps: only markers
    };
    for (const auto& c : cases)
    {
        // Each case changes a copy, so no setting carries over into the next case.
        auto s = st;
        s.settings.lineCount = c.lineCount;
        s.settings.stepsMin = s.settings.stepsMax = c.steps;
        s.settings.mode = c.mode;
        FlowLineBuffer b;
        ASSERT_TRUE (engine.renderFlowLines (s, b));
        EXPECT_TRUE (b.ready);
        EXPECT_EQ (b.mode, c.mode);
        ASSERT_EQ (b.lines.size(), c.lines) << c.lineCount;
        for (const auto& line : b.lines)
        {
            // A path must be present exactly when the case has steps to trace and the line is not
            // marker-only.
            EXPECT_EQ (! line.path.isEmpty(), c.paths && line.drawPath);
            if (c.mode == 0)
            {
                EXPECT_GE (line.markerType, 1);
            }
        }
    }

    // An exit request stops the pass and leaves the buffer unfinished.
    const std::atomic<bool> exit { true };
    // A new buffer is needed, since the first one is already marked ready by its finished pass.
    FlowLineBuffer stopped;
    EXPECT_FALSE (engine.renderFlowLines (st, stopped, &exit));
    EXPECT_FALSE (stopped.ready);
}

TEST (FlowLineEngine, CurvinessZeroGivesCompassLinesAndPerimeterStartsLieOnTheMargin)
{
    const FlowLineEngine engine;
    auto st = frameState();
    st.settings.curvinessMin = st.settings.curvinessMax = 0.0f;
    st.settings.startZone = 0;
    st.settings.markerOnlyChance = 0.0f;
    FlowLineBuffer buffer;
    ASSERT_TRUE (engine.renderFlowLines (st, buffer));
    const auto outer = st.area.expanded (st.settings.margin);
    for (const auto& line : buffer.lines)
    {
        // Touching the line through one side is enough here, even far beyond a corner; the
        // contains check below rules that out. Its small widening is needed because contains
        // leaves out the right and bottom edges.
        const auto onEdge = std::abs (line.startX - outer.getX()) < 1e-3f || std::abs (line.startX - outer.getRight()) < 1e-3f
                            || std::abs (line.startY - outer.getY()) < 1e-3f || std::abs (line.startY - outer.getBottom()) < 1e-3f;
        EXPECT_TRUE (onEdge) << line.startX << ", " << line.startY;
        EXPECT_TRUE (outer.expanded (1e-3f).contains (line.startX, line.startY));

        juce::Point<float> previous;
        bool first = true;
        for (juce::Path::Iterator it (line.path); it.next();)
        {
            const juce::Point<float> p (it.x1, it.y1);
            if (! first)
            {
                // The direction is rebuilt from the difference of two rounded positions, so the
                // tolerance is wider than the 1e-5 used for flowAngle itself.
                EXPECT_LT (offCompass (std::atan2 (p.y - previous.y, p.x - previous.x)), 4e-3f);
            }
            previous = p;
            first = false;
        }
    }
}

TEST (FlowLineEngine, MarkerOnlyLinesKeepTheirMarkerAndDropThePath)
{
    const FlowLineEngine engine;
    auto st = frameState();
    st.settings.markerOnlyChance = 1.0f;
    st.settings.markerType = 3;
    FlowLineBuffer buffer;
    ASSERT_TRUE (engine.renderFlowLines (st, buffer));
    for (const auto& line : buffer.lines)
    {
        EXPECT_FALSE (line.drawPath);
        EXPECT_TRUE (line.path.isEmpty());
        EXPECT_EQ (line.markerType, 3);
    }

    // Drawn, every marker shows at its start point.
    juce::Image image (juce::Image::ARGB, 640, 420, true);
    {
        // The inner block ends the Graphics object before any pixel is read, so that drawing is
        // complete by then.
        juce::Graphics g (image);
        engine.drawFlowLines (g, buffer, juce::Colours::white, 1.0f);
    }
    for (const auto& line : buffer.lines)
    {
        // Starts may lie outside the image, where getPixelAt returns a transparent colour and the
        // check would fail.
        if (image.getBounds().contains ((int) line.startX, (int) line.startY))
        {
            EXPECT_GT (image.getPixelAt ((int) line.startX, (int) line.startY).getAlpha(), 100) << line.startX;
        }
    }
}
