#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/events.h>
#include <clap/ext/params.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace zu
{
// The processor's parameters as CLAP sees them: stable ids hashed from the string IDs, plain
// values, host events applied to the JUCE parameters, and changes made inside the plug-in
// collected lock-free from any thread until the next process or flush hands them to the host.
class ClapParameters : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ClapParameters (juce::AudioProcessor& processor);
    ~ClapParameters() override;

    // FNV-1a over the UTF-8 bytes of a parameter ID, never CLAP_INVALID_ID.
    static clap_id hashParameterId (const juce::String& parameterID) noexcept;

    uint32_t count() const noexcept { return (uint32_t) numEntries; }
    bool getInfo (uint32_t index, clap_param_info_t& info) const;
    bool getValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue (clap_id id, const char* display, double& value) const;

    // Applies a host event if it is a parameter value; returns whether it was one.
    bool applyHostEvent (const clap_event_header_t& event);
    // Hands every collected change to the host, gestures around values. Not concurrent with itself.
    void pushChanges (const clap_output_events_t& out);

    // Called (on the changing thread) when a change is collected while none was waiting.
    std::function<void()> onChangesPending;

    // Changes made on the calling thread while this lives are not reported as host events: the
    // host learns them by rescanning (state restore), and only if a value really differs at the end.
    class ScopedSilentChanges
    {
    public:
        explicit ScopedSilentChanges (ClapParameters& p);
        ~ScopedSilentChanges();

        // Whether any parameter now holds another value than when this began.
        bool valuesChanged() const;

    private:
        ClapParameters& owner;
        std::vector<float> before;
        JUCE_DECLARE_NON_COPYABLE (ScopedSilentChanges)
    };

    bool changesSilencedOnThisThread() const noexcept { return silentThread.load() == std::this_thread::get_id(); }

private:
    enum PendingBits : uint32_t
    {
        valueChanged = 1,
        gestureBegan = 2,
        gestureEnded = 4,
        // Whether the plug-in's gesture was open after the last begin or end collected: a begin and
        // an end collected together say nothing of their order without it.
        gestureOpenAfter = 8
    };

    struct Entry
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        const juce::RangedAudioParameter* ranged = nullptr;
        clap_id id = CLAP_INVALID_ID;
        std::atomic<float> knownToHost { 0.0f };
        std::atomic<float> pendingValue { 0.0f };
        std::atomic<uint32_t> pending { 0 };
        bool gestureOpen = false;
    };

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    const Entry* find (clap_id id) const noexcept;
    Entry* entryForEvent (const clap_event_param_value_t& event) noexcept;
    Entry* entryAt (int parameterIndex) noexcept;
    void markPending (Entry& entry, uint32_t bits, uint32_t cleared = 0);
    void keepForNextCall (Entry& entry, uint32_t bits);
    bool pushEntry (Entry& entry, uint32_t& bits, const clap_output_events_t& out);
    static double toPlain (const Entry& entry, float normalised);
    static float toNormalised (const Entry& entry, double plain);

    size_t numEntries = 0;
    std::unique_ptr<Entry[]> entries;
    std::vector<std::pair<clap_id, int>> idToIndex; // sorted by id
    std::atomic<bool> anyPending { false };
    std::atomic<std::thread::id> silentThread {};
};
} // namespace zu
