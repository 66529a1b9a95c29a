/*
 * Turns the host's transport into JUCE's position record. update rebuilds the whole record from
 * the transport it is given; getPosition then hands it to whoever asks through the play head, or
 * an empty result while the host gives no transport.
 */
#include "ClapPlayHead.h"

namespace zu
{
namespace
{
    // CLAP positions are fixed-point integers: 3 * CLAP_BEATTIME_FACTOR becomes 3.0 beats.
    double beats (clap_beattime t) noexcept { return (double) t / (double) CLAP_BEATTIME_FACTOR; }
    double seconds (clap_sectime t) noexcept { return (double) t / (double) CLAP_SECTIME_FACTOR; }

    bool has (const clap_event_transport_t& t, uint32_t flag) noexcept { return (t.flags & flag) != 0; }
} // namespace

void ClapPlayHead::update (const clap_event_transport_t* transport) noexcept
{
    hasTransport = transport != nullptr;
    if (! hasTransport)
        return;

    const auto& t = *transport;
    // Started empty, so a field the host leaves out now does not keep its value from the last
    // update.
    PositionInfo info;
    info.setIsPlaying (has (t, CLAP_TRANSPORT_IS_PLAYING));
    info.setIsRecording (has (t, CLAP_TRANSPORT_IS_RECORDING));
    info.setIsLooping (has (t, CLAP_TRANSPORT_IS_LOOP_ACTIVE));

    if (has (t, CLAP_TRANSPORT_HAS_TEMPO))
        info.setBpm (t.tempo);
    if (has (t, CLAP_TRANSPORT_HAS_TIME_SIGNATURE))
        info.setTimeSignature (TimeSignature { (int) t.tsig_num, (int) t.tsig_denom });
    if (has (t, CLAP_TRANSPORT_HAS_SECONDS_TIMELINE))
        info.setTimeInSeconds (seconds (t.song_pos_seconds));

    if (has (t, CLAP_TRANSPORT_HAS_BEATS_TIMELINE))
    {
        info.setPpqPosition (beats (t.song_pos_beats));
        info.setPpqPositionOfLastBarStart (beats (t.bar_start));
        info.setBarCount ((int64_t) t.bar_number);
        // The loop ends are read in beats, so they need this timeline as well as an active loop.
        if (has (t, CLAP_TRANSPORT_IS_LOOP_ACTIVE))
            info.setLoopPoints (LoopPoints { beats (t.loop_start_beats), beats (t.loop_end_beats) });
    }

    position = info;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    if (! hasTransport)
        return {};
    return position;
}
} // namespace zu
