#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace zu::core
{
// Input-level learning: while active, the audio thread raises `peak` to the raw input's block peaks
// and counts the samples; after three seconds `done` is set (learning goes on until the editor
// applies or cancels it), and the result is the input gain that puts that peak at `targetDb`.
struct InputCalibration
{
    static constexpr double learningSeconds = 3.0;

    std::atomic<bool> active { false };
    std::atomic<bool> done { false };
    std::atomic<float> peak { 0.0f };
    // Written by the audio thread, read by the editor's progress bar.
    std::atomic<int64_t> sampleCount { 0 };
    float targetDb = -3.0f;

    void start() noexcept;
    void cancel() noexcept;

    // Audio thread: one block of raw input, given by its peak.
    void measure (float blockPeak, int numSamples, double sampleRate) noexcept;

    // How far learning has come, 0..1; 0 while idle.
    float getProgress (double sampleRate) const noexcept;

    // Ends learning and returns the input gain in dB it found, or nothing when the input was silent.
    std::optional<float> finish() noexcept;
};
} // namespace zu::core
