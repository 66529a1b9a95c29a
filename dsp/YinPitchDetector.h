#pragma once

#include <vector>

namespace zu::dsp
{
// The tuner's fundamental-frequency estimate by the YIN method over one window. detectPitch runs a
// whole window at once; startDetection / continueDetection give the same result with the
// difference function spread over the following audio blocks, so no callback carries all of it.
class YinPitchDetector
{
public:
    // Sizes every buffer; the only call that allocates.
    void prepare (double newSampleRate, int newWindowSize);

    // The fundamental in Hz, or 0 when none is found (then `confidence` is 0 too). Needs a whole
    // window of samples.
    float detectPitch (const float* samples, int count) noexcept;

    // Copies a window and starts a spread detection; one still running is finished first.
    void startDetection (const float* samples, int count) noexcept;
    // Runs the share of the pending detection that numSamples of audio pay for; true once a
    // result is ready, which `detectedFrequency` and `confidence` then hold.
    bool continueDetection (int numSamples) noexcept;

    float confidence = 0.0f;
    float detectedFrequency = 0.0f;

private:
    bool canDetect (const float* samples, int count) const noexcept;
    void restartScan() noexcept;
    // Computes up to numLags more lags of x's difference function; true once the result is known.
    bool advance (const float* x, int numLags) noexcept;
    void computeDifferences (const float* x, int firstLag, int endLag) noexcept;
    bool scanComputedLags() noexcept;
    float finishDetection() noexcept;
    void complete() noexcept;

    double sampleRate = 44100.0;
    int windowSize = 2048;
    int halfWindow = 1024;
    float threshold = 0.15f;
    std::vector<float> difference;

    std::vector<float> window;
    // Progress through the current window's lags: computed, normalised, searched; the threshold
    // dip once found (-1 before).
    int nextLag = 0, normalisedLags = 0, scannedLags = 0, dipLag = -1;
    float runningSum = 0.0f;
    bool pending = false;
    bool resultReady = false;
};
} // namespace zu::dsp
