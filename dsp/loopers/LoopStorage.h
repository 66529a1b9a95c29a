#pragma once

#include "dsp/ReservedMemory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <mutex>

namespace zu::dsp::loop
{
class LoopStorage;

// The process's one committer thread: every few milliseconds each storage gets a pass.
class LoopCommitter : private juce::Thread
{
public:
    static constexpr int intervalMs = 10;

    LoopCommitter();
    ~LoopCommitter() override;

    void add (LoopStorage& storage);
    void remove (LoopStorage& storage);

private:
    void run() override;

    std::mutex listLock;
    juce::Array<LoopStorage*> storages;
};

// A recording buffer of up to two channels over reserved address space. The whole capacity is
// reserved at prepare; the process's committer thread commits pages ahead of what the owner
// wants (the record head plus a lead while recording, the held take otherwise) and gives back
// what lies beyond. The audio thread only reads committedSamples() and stores what it wants.
class LoopStorage
{
public:
    static constexpr int maxChannels = 2;
    // Kept committed ahead of the record head while recording. An idle buffer keeps a smaller
    // lead per channel (16 s at 48 kHz, 4 s at 192 kHz), so a recording that starts, even in a
    // faster-than-real-time render, has room before the committer wakes, and an idle processor's
    // eight buffers stay within 48 MB.
    static constexpr double recordLeadSeconds = 20.0;
    static constexpr size_t idleLeadBytes = (size_t) 3 << 20;

    LoopStorage();
    ~LoopStorage();

    // Reserves channels x capacity samples (a reservation of that size stays, anything else is
    // released first), views all of it and commits the idle lead. Not for the audio thread.
    bool prepare (int channels, int capacity, double sampleRate);
    // Views channels x length of the reservation, reserving anew when it does not fit (then the
    // content goes). Not for the audio thread.
    bool shape (int channels, int length);
    // Views channels x length when it fits the reservation; false otherwise. Takes no lock and
    // enters no kernel, so a transport change on any thread may call it.
    bool reshape (int channels, int length) noexcept;

    juce::AudioBuffer<float>& audio() noexcept { return view; }
    const juce::AudioBuffer<float>& audio() const noexcept { return view; }
    int capacity() const noexcept { return capacitySamples.load(); }

    // Samples of every viewed channel that may be read and written.
    int committedSamples() const noexcept;
    // The record head reached end: the committer keeps the lead ahead of it.
    void noteRecordHead (int end) noexcept;
    // The first samples hold material; the committer keeps them and gives back the rest.
    void hold (int samples) noexcept { wanted.store (std::max (samples, 0)); }
    // The committer's last attempt failed: the system is out of memory.
    bool commitFailed() const noexcept { return failed.load(); }

    // Commits the first samples of the viewed channels now (a file load). Not for the audio thread.
    bool commitUpTo (int samples);
    // One pass of the committer; tests may call it to stand in for the thread.
    void service();

    LoopStorage (const LoopStorage&) = delete;
    LoopStorage& operator= (const LoopStorage&) = delete;

private:
    bool reserve (int channels, int samples);
    void releaseAll() noexcept;
    bool commitChannels (int channels, int samples, bool touch);

    std::array<ReservedMemory, maxChannels> channelMemory;
    juce::AudioBuffer<float> view;
    std::atomic<int> capacitySamples { 0 }, reservedChannels { 0 }, viewedChannels { 0 };
    std::atomic<int> idleLead { 0 }, recordLead { 0 };
    std::atomic<int> wanted { 0 };
    std::atomic<bool> failed { false };
    std::atomic<bool> retiring { false }; // set by the destructor: the committer's pass ends early
    std::mutex memoryLock; // the committer and the preparing thread; never the audio thread
    juce::SharedResourcePointer<LoopCommitter> committer;
};

} // namespace zu::dsp::loop
