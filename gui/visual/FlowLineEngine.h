#pragma once

#include "gui/visual/FlowSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace zu::gui
{
// One traced line as the worker leaves it.
struct FlowLine
{
    juce::Path path;
    float opacity = 0.0f;
    float width = 1.0f;
    float startX = 0.0f, startY = 0.0f;
    float markerSize = 0.0f;
    int markerType = 0;
    bool drawPath = true;
};

struct FlowLineBuffer
{
    std::vector<FlowLine> lines;
    bool ready = false;
    int mode = 0; // the settings mode the lines were traced for
};

// The values one render pass works from: a copy, so the worker never reads the view's live members.
struct ArtFrameState
{
    float offsetX = 0.0f, offsetY = 0.0f;
    float scale = 1.0f;
    float rotation = 0.0f;
    float fieldStrength = 0.5f, fieldFrequency = 0.5f;
    float rotationCos = 1.0f, rotationSin = 0.0f;
    float time = 0.0f, seedTime = 0.0f;
    float level = 0.0f;
    FlowSettings settings;
    juce::Rectangle<float> area;
    juce::Point<float> pivot;
};

// The parameter-art generator: fixed hash tables, eight noise algorithms, the snapped angle field,
// line tracing and smoothing, and the drawing of lines, markers, seeds and the noise field.
class FlowLineEngine
{
public:
    static constexpr int attributeRows = 1000;
    static constexpr int attributeColumns = 11;
    static constexpr int maxWorkerLines = 1000;

    FlowLineEngine();

    static std::uint32_t pcg (std::uint32_t x) noexcept;
    static float unit (std::uint32_t x) noexcept;
    static std::uint32_t mix (std::uint32_t x) noexcept;
    static float fastSin (float a) noexcept;
    static float fastCos (float a) noexcept;

    static const std::array<std::uint32_t, 32> noiseSeeds;
    const std::array<std::uint8_t, 512>& getPermutation() const noexcept { return permutation; }
    const std::array<float, 256>& getRandomTable() const noexcept { return randomTable; }
    const std::array<float, attributeColumns>& getLineAttributes (int row) const noexcept { return lineAttributes[(size_t) row]; }

    float noiseValue (float x, float y, std::uint32_t seed, int algorithm) const noexcept;
    float flowAngle (float x, float y, int octaves, bool raw, const ArtFrameState&) const noexcept;

    // Traces from start; with an area, tracing stops at the first point outside it after having been inside.
    std::vector<juce::Point<float>> traceFlowLine (juce::Point<float> start, int steps, float stepLength, int octaves, bool raw, bool reverse, const juce::Rectangle<float>* area, const ArtFrameState&) const;

    // The worker's pass (flow lines in mode 0, smoothed isolines in mode 1); returns false when stopped early.
    bool renderFlowLines (const ArtFrameState&, FlowLineBuffer&, const std::atomic<bool>* exitFlag = nullptr) const;

    static juce::Path smoothPolyline (const std::vector<juce::Point<float>>& points, int iterations);

    // With an exit flag (the worker's), drawing stops at the next line once it is set.
    void drawFlowLines (juce::Graphics&, const FlowLineBuffer&, juce::Colour, float level, const std::atomic<bool>* exitFlag = nullptr) const;
    void drawSmoothedFlowLines (juce::Graphics&, const FlowLineBuffer&, juce::Colour, float level, const std::atomic<bool>* exitFlag = nullptr) const;
    void drawSeedLines (juce::Graphics&, const std::vector<juce::Point<float>>& seeds, juce::Colour, const ArtFrameState&) const;
    static void drawSeedHandles (juce::Graphics&, const std::vector<juce::Point<float>>& seeds, juce::Colour);
    void drawNoiseVisualisation (juce::Graphics&, juce::Rectangle<float> area, juce::Colour, const ArtFrameState&) const;
    static void drawMarker (juce::Graphics&, float x, float y, float size, juce::Colour, float width, int type);

private:
    float valueNoise (float x, float y, std::uint32_t seed) const noexcept;
    float hashNoise (float x, float y, std::uint32_t seed) const noexcept;
    float simplexNoise (float x, float y, std::uint32_t seed) const noexcept;
    float cellularNoise (float x, float y, std::uint32_t seed) const noexcept;
    juce::Point<float> startPoint (int index, int lineCount, const std::array<float, attributeColumns>& row, bool withRotationTerms, const ArtFrameState&) const noexcept;
    std::vector<juce::Point<float>> traceLine (juce::Point<float> start, int steps, float stepLength, int octaves, bool raw, const juce::Rectangle<float>& area, const ArtFrameState&) const;
    void renderSmoothedLines (const ArtFrameState&, FlowLineBuffer&, const std::atomic<bool>* exitFlag) const;

    std::array<std::uint8_t, 512> permutation {};
    std::array<float, 256> randomTable {};
    std::vector<std::array<float, attributeColumns>> lineAttributes;
};
} // namespace zu::gui
