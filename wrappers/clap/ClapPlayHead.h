#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <clap/events.h>

namespace zu
{
// The host's transport as JUCE's play head; written and read on the audio thread only.
class ClapPlayHead : public juce::AudioPlayHead
{
public:
    void update (const clap_event_transport_t* transport) noexcept;
    juce::Optional<PositionInfo> getPosition() const override;

private:
    bool hasTransport = false;
    PositionInfo position;
};
} // namespace zu
