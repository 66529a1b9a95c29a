#pragma once

namespace zu::gui
{
// Everything that shapes the parameter-art lines; one per view, edited in place by the flow settings panel.
struct FlowSettings
{
    int mode = 0; // 0 flow lines, 1 isolines
    int lineCount = 64;
    int stepsMin = 256, stepsMax = 256;
    float opacityMin = 0.8f, opacityMax = 1.0f;
    float widthMin = 1.0f, widthMax = 1.0f;
    float markerSizeMin = 2.0f, markerSizeMax = 4.0f;
    int octavesMin = 3, octavesMax = 3;
    float driftMin = 0.1f, driftMax = 0.5f;
    int markerType = 8; // 0 none, 1..7 shapes, 8 random per line
    float markerOnlyChance = 0.0f;
    float curvinessMin = 0.0f, curvinessMax = 0.2f;
    bool disableSnapping = false;
    int startZone = 1; // 0 perimeter, 1 inside
    int traceDirection = 0; // 0 forward, 1 backward, 2 both
    float margin = 50.0f;
    float randomness = 0.5f;
    float positionInfluence = 1.0f;
    float rotationInfluence = 1.0f;
    float scaleInfluence = 1.0f;
    float seedPositionInfluence = 1.0f;
    float timeOffset = 0.0f;
    float offsetX = 0.0f, offsetY = 0.0f;
    float rotationDegrees = 0.0f;
    float scale = 2.0f;
    int pivotMode = 1; // 0 origin, 1 bounds centre, 2 custom, 3 random in bounds, 4 random on screen
    float pivotX = 0.0f, pivotY = 0.0f;
    int noiseVisualisation = 0; // 0 none, 1 direction field, 2 greyscale, 3 colour-coded
    int noiseAlgorithm = 1;
    bool smoothDisableSnapping = false;
    float smoothing = 0.0f;

    bool operator== (const FlowSettings&) const = default;
};
} // namespace zu::gui
