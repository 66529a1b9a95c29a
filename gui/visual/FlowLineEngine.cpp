/*
 * Turns noise into angles, follows those angles step by step to build curved lines, and draws the
 * lines with optional markers. Rendering and drawing are separate passes that share a
 * FlowLineBuffer: a render pass fills it from an ArtFrameState and sets its ready flag last, and a
 * draw pass does nothing until that flag is set and the mode matches its own. Seed lines skip the
 * buffer and are traced and stroked in one go. The constructor fills the lookup tables from fixed
 * constants and the const methods only read them, so equal state gives equal lines.
 */
#include "gui/visual/FlowLineEngine.h"

#include "dsp/WorkerStep.h"

#include <algorithm>
#include <cmath>

namespace zu::gui
{
namespace
{
    // Checked before every line, so that the worker's owner never waits for more than one line.
    bool flowStopRequested (const std::atomic<bool>* exitFlag)
    {
        // Without a flag there is nobody to stop the work, so the loops run to their end.
        if (exitFlag == nullptr)
            return false;
        dsp::WorkerStep::reached ("parameter art");
        return exitFlag->load (std::memory_order_relaxed);
    }

    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float eighthTurn = pi / 4.0f;

    // The slope is zero at t = 0 and t = 1, so neighbouring noise cells join without a crease. For
    // example 0.25 becomes 0.0625 * 2.5 = 0.156.
    float smooth (float t) noexcept { return t * t * (3.0f - 2.0f * t); }
    float lerp (float a, float b, float t) noexcept { return a + (b - a) * t; }

    // A true modulo, so that negative lattice coordinates wrap into the tables like positive ones.
    int wrap256 (int v) noexcept { return ((v % 256) + 256) % 256; }

    // Counts all four edges as inside, unlike juce::Rectangle::contains, which leaves out the
    // right and bottom edges.
    bool liesIn (const juce::Rectangle<float>& area, juce::Point<float> p) noexcept
    {
        return p.x >= area.getX() && p.x <= area.getRight() && p.y >= area.getY() && p.y <= area.getBottom();
    }

    juce::Path polyline (const std::vector<juce::Point<float>>& points)
    {
        juce::Path path;
        if (points.empty())
            return path;
        // A juce::Path stores three floats for each line point, a marker and two coordinates, so
        // this avoids regrowing the path while it is built.
        path.preallocateSpace (3 * (int) points.size() + 8);
        path.startNewSubPath (points.front());
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo (points[i]);
        return path;
    }

    // Tests the points and not the segments between them: a segment that crosses the area with
    // both ends outside does not count.
    bool anyInside (const std::vector<juce::Point<float>>& points, const juce::Rectangle<float>& area)
    {
        return std::any_of (points.begin(), points.end(), [&] (auto p)
                            { return liesIn (area, p); });
    }

    juce::Path diamondPath (float x, float y, float s)
    {
        juce::Path diamond;
        diamond.startNewSubPath (x, y - s);
        diamond.lineTo (x + s, y);
        diamond.lineTo (x, y + s);
        diamond.lineTo (x - s, y);
        diamond.closeSubPath();
        return diamond;
    }

    // Truncation makes high an exclusive bound for t below 1: pickInt (2, 6, 0.99) is 2 + 3 = 5.
    // Equal bounds return that bound.
    int pickInt (int low, int high, float t) noexcept { return low + static_cast<int> (static_cast<float> (high - low) * t); }
    // Splits 0..1 into seven equal parts for types 1 to 7. The clamp matters because unit() can
    // round up to exactly 1, which would otherwise give 8.
    int randomMarker (float t) noexcept { return juce::jlimit (1, 7, 1 + static_cast<int> (7.0f * t)); }
} // namespace

// Octave k of the flow field reads entry k % 32, entry 10 also seeds the curviness field, and the
// constructor mixes the entries into the line attributes. Changing a value therefore changes both
// the field and the look of the lines.
const std::array<std::uint32_t, 32> FlowLineEngine::noiseSeeds {
    0x0b719151,
    0x6f47bdb6,
    0x2e1d6ab7,
    0x99946224,
    0xa5ecf18d,
    0x7789ff42,
    0x2093fb53,
    0x6ac77c90,
    0x26441989,
    0x93bccd8e,
    0x77d8f9af,
    0xafcfd1bc,
    0x20cbc545,
    0x253c349a,
    0xfbc581cb,
    0x4ea64da8,
    0xe06870c1,
    0x95190066,
    0x4ea86fa7,
    0x91e69c54,
    0x9fca57fd,
    0xfaa4bcf2,
    0x7ee25f43,
    0xb03b29c0,
    0x1a6976f9,
    0x9ebdb63e,
    0x1641ac9f,
    0x5e8921ec,
    0x314189b5,
    0x67daf84a,
    0xc31e73bb,
    0x58dc70d8
};

// Relies on unsigned arithmetic wrapping modulo 2^32. The top four bits of s choose the first
// shift, from 4 to 19, so the bits are scrambled differently from input to input.
std::uint32_t FlowLineEngine::pcg (std::uint32_t x) noexcept
{
    const std::uint32_t s = x * 747796405u + 2891336453u;
    const std::uint32_t w = ((s >> ((s >> 28u) + 4u)) ^ s) * 277803737u;
    return w ^ (w >> 22u);
}

float FlowLineEngine::unit (std::uint32_t x) noexcept
{
    // The division runs in double because a float cannot hold all 32 bits. The final rounding to
    // float can still turn the largest hashes into exactly 1, so callers must allow for 1 as well
    // as 0.
    return static_cast<float> (static_cast<double> (pcg (x)) / 4294967296.0);
}

// Rotating, multiplying by an odd number and adding a constant are each reversible modulo 2^32, so
// two different keys stay different until unit() hashes them.
std::uint32_t FlowLineEngine::mix (std::uint32_t x) noexcept
{
    return ((x << 13u) | (x >> 19u)) * 5u + 0xe6546b64u;
}

float FlowLineEngine::fastSin (float a) noexcept
{
    // Brings the angle into -pi..pi, the only range in which the parabola below follows a sine.
    a -= std::floor (a / twoPi + 0.5f) * twoPi;
    // The factors are 4/pi and 4/pi^2, which make the parabola hit 0, 1 and 0 at 0, pi/2 and pi.
    // The next line pulls it closer to the sine: for a = 0.5236 (30 degrees) y is 0.5556, and the
    // result is 0.500.
    const auto y = 1.2732395f * a - 0.4052847f * a * std::abs (a);
    return 0.225f * (y * std::abs (y) - y) + y;
}

float FlowLineEngine::fastCos (float a) noexcept { return fastSin (a + pi * 0.5f); }

FlowLineEngine::FlowLineEngine()
{
    for (int i = 0; i < 256; ++i)
        permutation[(size_t) i] = static_cast<std::uint8_t> (i);
    std::uint32_t a = 0xdeadbeefu;
    // A Fisher-Yates shuffle, which keeps each value from 0 to 255 exactly once. The index comes
    // from the upper bits of a, because the low bits of such a generator repeat after very few
    // steps.
    for (std::uint32_t i = 255; i >= 1; --i)
    {
        a = a * 1103515245u + 12345u;
        std::swap (permutation[i], permutation[(a >> 16u) % (i + 1u)]);
    }
    // The second half repeats the first, so a lookup can add a column to a permuted row without
    // wrapping the sum. The largest index used is 255 + 256 = 511, in simplexNoise.
    std::copy (permutation.begin(), permutation.begin() + 256, permutation.begin() + 256);

    std::uint32_t b = 0xcafebabeu;
    for (auto& entry : randomTable)
    {
        // Each hash feeds the next one, so the table depends on its fill order. The value is
        // already hashed and is scaled directly, without unit().
        b = pcg (b);
        entry = static_cast<float> (static_cast<double> (b) / 4294967296.0);
    }

    lineAttributes.resize (attributeRows);
    for (std::uint32_t i = 0; i < (std::uint32_t) attributeRows; ++i)
    {
        // Columns as used by the renderers: 0 and 1 start position, 2 steps, 3 opacity, 4 width, 5
        // marker size, 6 octaves, 7 drift, 8 random marker type, 9 marker-only chance, 10 step
        // length. The rows never change after this, so line i keeps its character from frame to
        // frame.
        const std::uint32_t c = i * 7331u + noiseSeeds[i % 32u];
        auto& row = lineAttributes[i];
        row[0] = unit (c);
        row[1] = unit (mix (c ^ 1u));
        for (std::uint32_t j = 0; j < 7; ++j)
            row[2 + j] = unit (mix (c ^ (100u + j)));
        row[9] = unit (mix (c ^ 200u));
        row[10] = unit (mix (c ^ 2u));
    }
}

// Blends the random values at the four corners of the lattice cell around the point. Only the low
// byte of the seed counts, and it shifts the lattice equally on both axes. The pattern repeats
// every 256 cells.
float FlowLineEngine::valueNoise (float x, float y, std::uint32_t seed) const noexcept
{
    const auto fx0 = std::floor (x), fy0 = std::floor (y);
    const auto low = static_cast<int> (seed & 0xffu);
    // wrap256 has to come before the & 255 of the next line: cell -3 with a low byte of 0 becomes
    // 253, a valid table index.
    const auto xs = wrap256 (low + static_cast<int> (fx0)), ys = wrap256 (low + static_cast<int> (fy0));
    const auto xs1 = (xs + 1) & 255, ys1 = (ys + 1) & 255;
    auto v = [this] (int a, int b)
    { return randomTable[permutation[(size_t) (permutation[(size_t) b] + a)]]; };
    const auto sx = smooth (x - fx0), sy = smooth (y - fy0);
    return lerp (lerp (v (xs, ys), v (xs1, ys), sx), lerp (v (xs, ys1), v (xs1, ys1), sx), sy);
}

// Blends like valueNoise, but hashes the cell coordinates instead of reading tables, so the whole
// seed counts and there is no 256-cell repeat.
float FlowLineEngine::hashNoise (float x, float y, std::uint32_t seed) const noexcept
{
    const auto fx0 = std::floor (x), fy0 = std::floor (y);
    // Converting a negative float straight to an unsigned type is undefined, so the value passes
    // through a signed integer. Cell -1 becomes 0xFFFFFFFF, and cx + 1u then wraps to 0, its
    // proper neighbour.
    const auto cx = static_cast<std::uint32_t> (static_cast<std::int64_t> (fx0));
    const auto cy = static_cast<std::uint32_t> (static_cast<std::int64_t> (fy0));
    auto v = [seed] (std::uint32_t xc, std::uint32_t yc)
    { return unit (mix (seed ^ mix ((xc + 1000u) ^ (yc + 1000u)))); };
    const auto sx = smooth (x - fx0), sy = smooth (y - fy0);
    return lerp (lerp (v (cx, cy), v (cx + 1u, cy), sx), lerp (v (cx, cy + 1u), v (cx + 1u, cy + 1u), sx), sy);
}

float FlowLineEngine::simplexNoise (float x, float y, std::uint32_t seed) const noexcept
{
    constexpr float skew = 0.36602542f, unskew = 0.21132487f;
    const auto s = (x + y) * skew;
    // Skewing turns the triangle grid into squares, so floor finds the cell; t then undoes the
    // skew to give the offset from the cell's corner. For (0.5, 0.2) s is 0.256, the cell is (0,
    // 0), and x0 > y0 picks the triangle whose middle corner is (1, 0).
    const auto i = std::floor (x + s), j = std::floor (y + s);
    const auto t = (i + j) * unskew;
    const float x0 = x - (i - t), y0 = y - (j - t);
    const int i1 = x0 > y0 ? 1 : 0, j1 = x0 > y0 ? 0 : 1;
    const float corners[3][2] = { { x0, y0 }, { x0 - (float) i1 + unskew, y0 - (float) j1 + unskew }, { x0 - 1.0f + 2.0f * unskew, y0 - 1.0f + 2.0f * unskew } };
    const int offsets[3][2] = { { 0, 0 }, { i1, j1 }, { 1, 1 } };
    const auto low = static_cast<int> (seed & 0xffu);
    const auto ii = wrap256 (low + static_cast<int> (i)), jj = wrap256 (low + static_cast<int> (j));

    float sum = 0.0f;
    for (int c = 0; c < 3; ++c)
    {
        const auto dx = corners[c][0], dy = corners[c][1];
        auto tc = 0.5f - dx * dx - dy * dy;
        // A corner's influence falls smoothly to zero at this distance, so skipping it leaves no
        // visible edge.
        if (tc < 0.0f)
            continue;
        const auto h = permutation[(size_t) (permutation[(size_t) (jj + offsets[c][1])] + ii + offsets[c][0])] & 7;
        // Three hash bits choose one of eight gradients: bit 2 says which axis gets the factor 2,
        // bits 1 and 0 set the signs. With h = 5 the result is 2 * dx - dy.
        const auto g = ((h & 4) ? dx : dy) * ((h & 2) ? -2.0f : 2.0f) + ((h & 1) ? -1.0f : 1.0f) * ((h & 4) ? dy : dx);
        tc *= tc;
        sum += tc * tc * g;
    }
    // Centres the result on 0.5 like the other noises; at (0, 0) the near corner adds 0 and the
    // others are out of range, so the result is exactly 0.5. It is not clamped.
    return sum * 35.0f + 0.5f;
}

// Returns the distance to the nearest of the random points, one per cell. The nearest may lie in
// an adjoining cell, hence the 3 by 3 search. Squared distances are compared so that one square
// root is enough, and the starting value of 10 always loses to the point in the centre cell, whose
// squared distance is at most 2.
float FlowLineEngine::cellularNoise (float x, float y, std::uint32_t seed) const noexcept
{
    const auto fx0 = std::floor (x), fy0 = std::floor (y);
    const auto fx = x - fx0, fy = y - fy0;
    const auto low = static_cast<int> (seed & 0xffu);
    const auto xs = wrap256 (low + static_cast<int> (fx0)), ys = wrap256 (low + static_cast<int> (fy0));
    float best = 10.0f;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto xn = wrap256 (xs + dx);
            const int row = permutation[(size_t) wrap256 (ys + dy)];
            const int mask = permutation[(size_t) wrap256 (ys + 17 + dy)] + 255;
            const auto jx = randomTable[permutation[(size_t) (xn + row)]] + (float) dx;
            const auto jy = randomTable[permutation[(size_t) ((xn + 37) & mask)]] + (float) dy;
            best = std::min (best, (fx - jx) * (fx - jx) + (fy - jy) * (fy - jy));
        }
    return juce::jlimit (0.0f, 1.0f, std::sqrt (best));
}

// Cases 3, 4, 6 and 7 reshape valueNoise; 1 and unknown numbers fall through to hashNoise.
float FlowLineEngine::noiseValue (float x, float y, std::uint32_t seed, int algorithm) const noexcept
{
    switch (algorithm)
    {
        case 0:
            return valueNoise (x, y, seed);
        case 2:
            return simplexNoise (x, y, seed);
        case 3:
        {
            // Folds the noise around its middle into ridges: 0.5 gives 1, 0.25 gives 0.25, and
            // both 0 and 1 give 0. Case 4 is the unsquared opposite, with valleys at 0.5.
            const auto r = 1.0f - std::abs (2.0f * valueNoise (x, y, seed) - 1.0f);
            return r * r;
        }
        case 4:
            return std::abs (2.0f * valueNoise (x, y, seed) - 1.0f);
        case 5:
            return cellularNoise (x, y, seed);
        case 6:
            // Cuts the noise into flat terraces 0.2 apart, so 0.5 becomes 3 / 5 = 0.6.
            return std::floor (6.0f * valueNoise (x, y, seed)) / 5.0f;
        case 7:
        {
            const auto r = std::hypot (x - 128.0f, y - 128.0f);
            // The seed term is near 10^7: in single precision its phase would be mostly rounding.
            const auto s = static_cast<float> (std::sin (0.05 * r + 3.0 * std::atan2 (y - 128.0f, x - 128.0f) + 0.01 * static_cast<double> (seed)));
            return (0.5f * s + 0.5f) * 0.6f + 0.4f * valueNoise (x * 0.5f, y * 0.5f, seed);
        }
        default:
            return hashNoise (x, y, seed);
    }
}

// Maps the point by offset, then rotation around the pivot, then scale, and sums octaves of noise
// there. The rotation uses the cosine and sine kept in the state, so they must belong to
// st.rotation. octaves must be at least 1, because the sum is divided by the total amplitude.
float FlowLineEngine::flowAngle (float x, float y, int octaves, bool raw, const ArtFrameState& st) const noexcept
{
    const auto& fs = st.settings;
    x += st.offsetX;
    y += st.offsetY;
    if (std::abs (st.rotation) > 0.001f)
    {
        const auto dx = x - st.pivot.x, dy = y - st.pivot.y;
        x = dx * st.rotationCos - dy * st.rotationSin + st.pivot.x;
        y = dx * st.rotationSin + dy * st.rotationCos + st.pivot.y;
    }

    auto f = (st.fieldFrequency * 0.6f + 0.6f) * 0.005f;
    float amplitude = 1.0f, sum = 0.0f, total = 0.0f;
    for (int k = 0; k < octaves; ++k)
    {
        const auto n = noiseValue (f * x * st.scale, f * y * st.scale, noiseSeeds[(size_t) (k % 32)], fs.noiseAlgorithm);
        sum += (n - 0.5f) * amplitude;
        total += amplitude;
        f *= 2.0f;
        amplitude *= 0.5f;
    }
    // Dividing by total keeps the noise share within half a turn either way at zero strength,
    // whatever the octave count, for noise within 0..1. The terms before it are equal at every
    // point and turn the whole field together.
    const auto angle = 0.01f * st.time + 0.2f * st.level + pi * fs.timeOffset + (sum / total) * twoPi * (st.fieldStrength * 0.8f + 1.0f);
    if (raw)
        return angle;

    // Curviness comes from a slow noise field of its own, so some regions run in straight eighth
    // turns while others bend freely.
    const auto c = lerp (fs.curvinessMin, fs.curvinessMax, noiseValue (x * st.scale * 0.002f, y * st.scale * 0.002f, noiseSeeds[10], fs.noiseAlgorithm));
    auto o = std::fmod (angle, twoPi);
    if (o < 0.0f)
        o += twoPi;
    // Pulls the angle towards the nearest multiple of 45 degrees. With c = 0 it lands exactly on
    // it; with c = 1 an angle of 1.0 has r = 0.785, d = 0.215 and t = 0.55, and comes out near
    // 0.91.
    const auto r = std::round (o / eighthTurn) * eighthTurn;
    auto d = o - r;
    d -= std::floor (d / twoPi + 0.5f) * twoPi;
    const auto t = 2.0f * std::abs (d) / eighthTurn;
    return r + d * ((3.0f - 2.0f * t) * t * t * c + (1.0f - c) * c * 0.5f);
}

// Returns the start and up to steps further points. With an area, the trace ends at the first
// point outside once it has been inside, and that point is kept so the line runs over the edge. A
// start outside may walk on until it enters.
std::vector<juce::Point<float>> FlowLineEngine::traceFlowLine (juce::Point<float> start, int steps, float stepLength, int octaves, bool raw, bool reverse, const juce::Rectangle<float>* area, const ArtFrameState& st) const
{
    std::vector<juce::Point<float>> points;
    points.reserve ((size_t) std::max (0, steps) + 1);
    points.push_back (start);
    bool inside = area != nullptr && liesIn (*area, start);
    auto current = start;
    for (int i = 0; i < steps; ++i)
    {
        const auto a = flowAngle (current.x, current.y, octaves, raw, st) + (reverse ? pi : 0.0f);
        current += juce::Point<float> (fastCos (a), fastSin (a)) * stepLength;
        points.push_back (current);
        if (area == nullptr)
            continue;
        if (liesIn (*area, current))
            inside = true;
        else if (inside)
            break;
    }
    return points;
}

std::vector<juce::Point<float>> FlowLineEngine::traceLine (juce::Point<float> start, int steps, float stepLength, int octaves, bool raw, const juce::Rectangle<float>& area, const ArtFrameState& st) const
{
    switch (st.settings.traceDirection)
    {
        case 1:
            return traceFlowLine (start, steps, stepLength, octaves, raw, true, &area, st);
        case 2:
        {
            // Traces half the steps each way and turns the backward half round, so that it ends at
            // the start. The forward half then drops its first point, which would repeat the
            // start. Seven steps give 3 + 1 + 3 = 7 points; one step gives only the start, which
            // the renderers reject.
            auto points = traceFlowLine (start, steps / 2, stepLength, octaves, raw, true, &area, st);
            std::reverse (points.begin(), points.end());
            const auto forward = traceFlowLine (start, steps / 2, stepLength, octaves, raw, false, &area, st);
            points.insert (points.end(), forward.begin() + 1, forward.end());
            return points;
        }
        default:
            return traceFlowLine (start, steps, stepLength, octaves, raw, false, &area, st);
    }
}

// With a start zone the row's random position is used across the area; without one the starts are
// spread along its outline, widened by the margin. lineCount must be above zero for the outline,
// and the index phases the sines so that lines drift out of step.
juce::Point<float> FlowLineEngine::startPoint (int index, int lineCount, const std::array<float, attributeColumns>& row, bool withRotationTerms, const ArtFrameState& st) const noexcept
{
    const auto& fs = st.settings;
    const auto i = static_cast<float> (index);
    const auto drift = lerp (fs.driftMin, fs.driftMax, row[7]);
    const auto p = fs.seedPositionInfluence, t = st.seedTime;
    const auto& area = st.area;

    if (fs.startZone != 0)
    {
        const auto rotationTerm = withRotationTerms ? 1.0f : 0.0f;
        const auto x = area.getX() + area.getWidth() * (row[0] + 0.02f * fastSin (t * drift + 0.23f * i) + 0.05f * p * fastSin (0.17f * i + 0.008f * st.offsetX) + rotationTerm * 0.02f * st.rotation * p * fastSin (0.31f * i));
        const auto y = area.getY() + area.getHeight() * (row[1] + 0.02f * fastCos (0.9f * t * drift + 0.19f * i) + 0.05f * p * fastCos (0.13f * i + 0.008f * st.offsetY) + rotationTerm * 0.02f * st.rotation * p * fastCos (0.29f * i));
        return { x, y };
    }

    const auto m = fs.margin;
    const auto w = area.getWidth() + 2.0f * m, h = area.getHeight() + 2.0f * m;
    const auto perimeter = 2.0f * (w + h);
    const auto n = static_cast<float> (lineCount);
    // Lines are spaced evenly by i / n, then shifted by jitter and drift. Adding one perimeter
    // lifts small negative sums, and the check below handles larger ones.
    auto u = std::fmod (20.0f * fastSin (t * drift + 0.23f * i) + (row[0] - 0.5f) * 2.0f * fs.randomness * (perimeter / n) + (i / n) * perimeter + 30.0f * p * fastSin (0.17f * i + 0.008f * st.offsetX) + perimeter, perimeter);
    if (u < 0.0f)
        u += perimeter;
    const auto left = area.getX() - m, top = area.getY() - m, right = area.getRight() + m, bottom = area.getBottom() + m;
    // Walks clockwise from the top left corner. With w = 100 and h = 50, u = 120 leaves 20 after
    // the top edge, so the point lies 20 down the right edge; u = 170 lies on the bottom edge, 20
    // in from the right.
    if (u < w)
        return { left + u, top };
    u -= w;
    if (u < h)
        return { right, top + u };
    u -= h;
    if (u < w)
        return { right - u, bottom };
    return { left, bottom - (u - w) };
}

// Returns true only when the buffer is complete. A stop leaves ready false, so the draw methods
// ignore the half-filled lines.
bool FlowLineEngine::renderFlowLines (const ArtFrameState& st, FlowLineBuffer& buffer, const std::atomic<bool>* exitFlag) const
{
    const auto& fs = st.settings;
    if (fs.mode == 1)
    {
        renderSmoothedLines (st, buffer, exitFlag);
        return buffer.ready;
    }

    // Rows are read directly by line index here, so maxWorkerLines must not exceed attributeRows.
    const auto n = std::clamp (fs.lineCount, 0, maxWorkerLines);
    buffer.lines.resize ((size_t) n);
    buffer.ready = false;
    buffer.mode = 0;
    for (int i = 0; i < n; ++i)
    {
        if (flowStopRequested (exitFlag))
            return false;

        const auto& row = lineAttributes[(size_t) i];
        auto& line = buffer.lines[(size_t) i];
        line.opacity = lerp (fs.opacityMin, fs.opacityMax, row[3]);
        line.width = lerp (fs.widthMin, fs.widthMax, row[4]);
        line.markerSize = lerp (fs.markerSizeMin, fs.markerSizeMax, row[5]);
        line.markerType = fs.markerType == 8 ? randomMarker (row[8]) : fs.markerType;
        const auto octaves = pickInt (fs.octavesMin, fs.octavesMax, row[6]);
        const auto stepLength = 2.0f + 2.0f * row[10];
        const auto steps = pickInt (fs.stepsMin, fs.stepsMax, row[2]);
        const auto start = startPoint (i, n, row, true, st);
        line.startX = start.x;
        line.startY = start.y;
        const auto markerOnly = fs.markerOnlyChance > row[9];
        line.drawPath = ! markerOnly;
        // resize keeps the lines of an earlier render, so the old path must go before any early
        // exit from this pass.
        line.path.clear();
        // The marker is still drawn for these lines, since its position and type are already set.
        // With too few steps drawPath may stay true, and the drawing code relies on the empty path
        // to skip the stroke.
        if (markerOnly || steps < 1)
            continue;

        const auto points = traceLine (start, steps, stepLength, octaves, fs.disableSnapping, st.area, st);
        if (points.size() < 2 || ! anyInside (points, st.area))
            line.drawPath = false;
        else
            line.path = polyline (points);
    }
    buffer.ready = true;
    return true;
}

void FlowLineEngine::renderSmoothedLines (const ArtFrameState& st, FlowLineBuffer& buffer, const std::atomic<bool>* exitFlag) const
{
    const auto& fs = st.settings;
    const auto n = std::max (0, fs.lineCount);
    buffer.lines.resize ((size_t) n);
    buffer.ready = false;
    buffer.mode = 1;
    for (int i = 0; i < n; ++i)
    {
        if (flowStopRequested (exitFlag))
            return;

        // The line count has no upper clamp in this mode, so rows are reused in turn. Lines
        // sharing a row still differ, because startPoint also uses the index.
        const auto& row = lineAttributes[(size_t) (i % attributeRows)];
        auto& line = buffer.lines[(size_t) i];
        line.opacity = lerp (fs.opacityMin, fs.opacityMax, row[3]);
        line.width = lerp (fs.widthMin, fs.widthMax, row[4]);
        line.markerType = 0;
        line.markerSize = 0.0f;
        const auto start = startPoint (i, n, row, false, st);
        line.startX = start.x;
        line.startY = start.y;
        line.path.clear();
        line.drawPath = false;

        const auto steps = pickInt (fs.stepsMin, fs.stepsMax, row[2]);
        if (steps < 1)
            continue;
        const auto points = traceLine (start, steps, 2.0f + 2.0f * row[10], pickInt (fs.octavesMin, fs.octavesMax, row[6]), fs.smoothDisableSnapping, st.area, st);
        if (points.size() < 2 || ! anyInside (points, st.area))
            continue;
        // The pass count grows in steps: a smoothing of 0.5 gives 1 + floor (1.5) = 2 passes, and
        // 1.0 gives 4.
        line.path = fs.smoothing > 0.0f ? smoothPolyline (points, 1 + static_cast<int> (std::floor (3.0f * fs.smoothing))) : polyline (points);
        line.drawPath = true;
    }
    buffer.ready = true;
}

juce::Path FlowLineEngine::smoothPolyline (const std::vector<juce::Point<float>>& points, int iterations)
{
    if (points.size() < 5)
        return polyline (points);

    auto current = points;
    auto next = points;
    for (int pass = 0; pass < iterations; ++pass)
    {
        // Weights 1, 2, 4, 2, 1 average each point with two neighbours on either side, so a lone
        // spike of 10 drops to 4. The two points at each end have too few neighbours and stay put,
        // which keeps the start of the line fixed.
        for (size_t j = 2; j + 2 < current.size(); ++j)
            next[j] = (current[j - 2] + current[j - 1] * 2.0f + current[j] * 4.0f + current[j + 1] * 2.0f + current[j + 2]) / 10.0f;
        std::swap (current, next);
        next = current;
    }
    return polyline (current);
}

void FlowLineEngine::drawFlowLines (juce::Graphics& g, const FlowLineBuffer& buffer, juce::Colour colour, float level, const std::atomic<bool>* exitFlag) const
{
    if (! buffer.ready || buffer.mode != 0)
        return;
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    for (const auto& line : buffer.lines)
    {
        if (flowStopRequested (exitFlag))
            return;
        // Level 0 halves the opacity and level 1 leaves it whole: 0.8 at level 0.5 gives 0.6.
        const auto c = colour.withAlpha (line.opacity * (0.5f + 0.5f * level));
        if (line.drawPath && ! line.path.isEmpty())
        {
            g.setColour (c);
            g.strokePath (line.path, juce::PathStrokeType (line.width, joint, juce::PathStrokeType::rounded));
        }
        drawMarker (g, line.startX, line.startY, line.markerSize, c, line.width, line.markerType);
    }
}

void FlowLineEngine::drawSmoothedFlowLines (juce::Graphics& g, const FlowLineBuffer& buffer, juce::Colour colour, float level, const std::atomic<bool>* exitFlag) const
{
    if (! buffer.ready || buffer.mode != 1)
        return;
    for (const auto& line : buffer.lines)
    {
        if (flowStopRequested (exitFlag))
            return;
        if (line.drawPath && ! line.path.isEmpty())
        {
            g.setColour (colour.withAlpha (line.opacity * (0.5f + 0.5f * level)));
            g.strokePath (line.path, juce::PathStrokeType (line.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }
}

// Traces forward from each given point with snapping on, whatever the direction and snapping
// settings say, and passes no area, so each line runs its full step count.
void FlowLineEngine::drawSeedLines (juce::Graphics& g, const std::vector<juce::Point<float>>& seeds, juce::Colour colour, const ArtFrameState& st) const
{
    const auto& fs = st.settings;
    for (size_t k = 0; k < seeds.size(); ++k)
    {
        // The key is the position in the list, so removing a seed changes the look of those after
        // it. The numbers passed to h match the constructor's, 0x64 being 100 for steps, and drift
        // is absent because the seeds are placed by the caller.
        const std::uint32_t base = static_cast<std::uint32_t> (k) * 9973u + 12345u;
        auto h = [base] (std::uint32_t v)
        { return unit (mix (base ^ v)); };
        const auto steps = pickInt (fs.stepsMin, fs.stepsMax, h (0x64));
        const auto opacity = lerp (fs.opacityMin, fs.opacityMax, h (0x65));
        const auto width = lerp (fs.widthMin, fs.widthMax, h (0x66));
        const auto markerSize = lerp (fs.markerSizeMin, fs.markerSizeMax, h (0x67));
        const auto octaves = pickInt (fs.octavesMin, fs.octavesMax, h (0x68));
        const auto markerType = fs.markerType == 8 ? randomMarker (h (0x6a)) : fs.markerType;
        const auto stepLength = 2.5f + 1.5f * h (2);

        const auto path = polyline (traceFlowLine (seeds[k], steps, stepLength, octaves, false, false, nullptr, st));
        g.setColour (colour.withAlpha (opacity));
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // Both calls need the same tolerance, so that the measured length leads exactly to the end
        // of the path, where the marker goes.
        const auto length = path.getLength (juce::AffineTransform(), 0.6f);
        const auto end = path.getPointAlongPath (length, juce::AffineTransform(), 0.6f);
        drawMarker (g, end.x, end.y, 0.8f * markerSize, colour.withAlpha (0.7f * opacity), width, markerType);
    }
}

void FlowLineEngine::drawSeedHandles (juce::Graphics& g, const std::vector<juce::Point<float>>& seeds, juce::Colour colour)
{
    for (const auto seed : seeds)
    {
        const auto x = seed.x, y = seed.y;
        g.setColour (colour.withAlpha (0.8f));
        g.strokePath (diamondPath (x, y, 8.0f), juce::PathStrokeType (1.5f));
        g.setColour (colour.withAlpha (1.0f));
        g.fillEllipse (x - 2.0f, y - 2.0f, 4.0f, 4.0f);
        g.setColour (colour.withAlpha (0.5f));
        g.drawLine (x, y - 12.0f, x, y - 8.0f, 1.0f);
        g.drawLine (x + 8.0f, y, x + 12.0f, y, 1.0f);
        g.drawLine (x, y + 8.0f, x, y + 12.0f, 1.0f);
        g.drawLine (x - 12.0f, y, x - 8.0f, y, 1.0f);
    }
}

void FlowLineEngine::drawMarker (juce::Graphics& g, float x, float y, float s, juce::Colour colour, float width, int type)
{
    // Type 0 means no marker, which is how the smoothed mode switches markers off.
    if (type <= 0 || type > 7)
        return;
    g.setColour (colour);
    const juce::Rectangle<float> box (x - s, y - s, 2.0f * s, 2.0f * s);
    const auto diamond = diamondPath (x, y, s);
    switch (type)
    {
        case 1:
            g.fillEllipse (box);
            break;
        case 2:
            g.drawEllipse (box, width);
            break;
        case 3:
            g.fillRect (box);
            break;
        case 4:
            g.drawRect (box, width);
            break;
        case 5:
            g.fillPath (diamond);
            break;
        default:
            g.strokePath (diamond, juce::PathStrokeType (width));
            // Types 6 and 7 share the outlined diamond; 7 adds a dot whose diameter is half of s.
            if (type == 7)
                g.fillEllipse (x - s / 4.0f, y - s / 4.0f, s / 2.0f, s / 2.0f);
            break;
    }
}

void FlowLineEngine::drawNoiseVisualisation (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, const ArtFrameState& st) const
{
    const auto mode = st.settings.noiseVisualisation;
    const auto x0 = area.getX(), y0 = area.getY(), right = area.getRight(), bottom = area.getBottom();
    if (mode == 1)
    {
        // This is 144 degrees, so the two barbs point back from the tip on either side of the
        // shaft.
        constexpr float headAngle = 2.5132742f;
        g.setColour (colour.withAlpha (0.4f));
        for (auto y = y0 + 12.5f; y < bottom; y += 25.0f)
            for (auto x = x0 + 12.5f; x < right; x += 25.0f)
            {
                // Uses the snapped angle with four octaves, so the arrows show the general field
                // and not the octave count or raw setting of a particular line.
                const auto a = flowAngle (x, y, 4, false, st);
                const juce::Point<float> d (5.0f * std::cos (a), 5.0f * std::sin (a));
                const auto tip = juce::Point<float> (x, y) + d;
                g.drawLine ({ juce::Point<float> (x, y) - d, tip }, 1.0f);
                for (const auto turn : { headAngle, -headAngle })
                    g.drawLine ({ tip, tip + juce::Point<float> (3.0f * std::cos (a + turn), 3.0f * std::sin (a + turn)) }, 1.0f);
            }
    }
    else if (mode == 2 || mode == 3)
    {
        const auto useRotation = std::abs (st.rotation) > 0.001f;
        for (auto y = y0; y < bottom; y += 8.0f)
            for (auto x = x0; x < right; x += 8.0f)
            {
                if (mode == 2)
                {
                    auto u = x + st.offsetX, v = y + st.offsetY;
                    if (useRotation)
                    {
                        const auto ru = st.rotationCos * u - st.rotationSin * v;
                        v = st.rotationCos * v + st.rotationSin * u;
                        u = ru;
                    }
                    const auto n = noiseValue (0.005f * st.scale * u, 0.005f * st.scale * v, noiseSeeds[0], st.settings.noiseAlgorithm);
                    const auto grey = static_cast<juce::uint8> (static_cast<int> (255.0f * n));
                    g.setColour (juce::Colour (grey, grey, grey, static_cast<juce::uint8> (80)));
                }
                else
                {
                    // Maps a full turn onto the hue circle, with angle 0 at hue 0.5. Where
                    // curviness is 0 only eight hues appear.
                    auto hue = std::fmod ((flowAngle (x, y, 4, false, st) + pi) / twoPi, 1.0f);
                    if (hue < 0.0f)
                        hue += 1.0f;
                    g.setColour (juce::Colour::fromHSV (hue, 0.7f, 0.8f, 0.3f));
                }
                g.fillRect (x, y, 8.0f, 8.0f);
            }
    }
}
} // namespace zu::gui
