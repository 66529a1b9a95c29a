/*
 * Feeds CLAP transport events to the play head and checks the position JUCE code would read from
 * it: nothing before the first update, full details when the flags announce them, empty fields
 * when they do not, and nothing again after a null transport.
 */
#include <gtest/gtest.h>

#include "ClapPlayHead.h"

// The host's transport in CLAP's fixed-point units, as the processor reads it through JUCE.
TEST (ClapPlayHead, TranslatesTheHostTransport)
{
    zu::ClapPlayHead head;
    EXPECT_FALSE (head.getPosition().hasValue());

    clap_event_transport_t t {};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
              | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_IS_LOOP_ACTIVE;
    t.tempo = 97.5;
    // Beats and seconds are integers scaled by a fixed factor, so ten beats plus a quarter of the
    // factor must read as 10.25, and six seconds plus half of it as 6.5.
    t.song_pos_beats = 10 * CLAP_BEATTIME_FACTOR + CLAP_BEATTIME_FACTOR / 4;
    t.song_pos_seconds = 6 * CLAP_SECTIME_FACTOR + CLAP_SECTIME_FACTOR / 2;
    t.bar_start = 8 * CLAP_BEATTIME_FACTOR;
    t.bar_number = 2;
    t.loop_start_beats = 4 * CLAP_BEATTIME_FACTOR;
    t.loop_end_beats = 12 * CLAP_BEATTIME_FACTOR;
    t.tsig_num = 7;
    t.tsig_denom = 8;
    head.update (&t);

    const auto position = head.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (position->getBpm(), juce::makeOptional (97.5));
    EXPECT_EQ (position->getPpqPosition(), juce::makeOptional (10.25));
    EXPECT_EQ (position->getTimeInSeconds(), juce::makeOptional (6.5));
    EXPECT_EQ (position->getPpqPositionOfLastBarStart(), juce::makeOptional (8.0));
    // The bar number passes through without an offset: 2 stays 2.
    EXPECT_EQ (position->getBarCount(), juce::makeOptional ((int64_t) 2));
    EXPECT_EQ (position->getTimeSignature(), juce::makeOptional (juce::AudioPlayHead::TimeSignature { 7, 8 }));
    EXPECT_EQ (position->getLoopPoints(), juce::makeOptional (juce::AudioPlayHead::LoopPoints { 4.0, 12.0 }));
    EXPECT_TRUE (position->getIsPlaying());
    // The recording flag was left out above, so this shows that playing does not imply recording.
    EXPECT_FALSE (position->getIsRecording());
    EXPECT_TRUE (position->getIsLooping());

    // A free-running host: only what it states is known.
    clap_event_transport_t bare {};
    head.update (&bare);
    EXPECT_FALSE (head.getPosition()->getBpm().hasValue());
    EXPECT_FALSE (head.getPosition()->getIsPlaying());
    // A null transport withdraws the position altogether, unlike the flagless one, which leaves a
    // position with empty fields.
    head.update (nullptr);
    EXPECT_FALSE (head.getPosition().hasValue());
}
