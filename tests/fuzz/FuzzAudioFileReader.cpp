#include "FuzzProcessor.h"
#include "dsp/GraphicEQBands.h"
#include "dsp/loopers/AudioFileLoader.h"

#include <cmath>
#include <cstring>

// An audio file a user picks, named by its first bytes as the program that made it would name it.
// It goes through the screen and the loader as the loopers and the test player take it, and through
// the graphic EQ's impulse-response matching; the buffers must stay within the openers' caps.
namespace
{
const char* audioExtensionFor (const uint8_t* data, size_t size)
{
    struct Magic
    {
        const char* bytes;
        const char* extension;
    };
    static const Magic magics[] = { { "RIFF", ".wav" }, { "RF64", ".wav" }, { "FORM", ".aiff" }, { "fLaC", ".flac" }, { "OggS", ".ogg" } };
    for (const auto& magic : magics)
        if (size >= 4 && std::memcmp (data, magic.bytes, 4) == 0)
            return magic.extension;
    return ".mp3";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zu::fuzz::FuzzProcessor::get(); // the temporary HOME
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("audio");
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String ("input") + audioExtensionFor (data, size));
    zu::fuzz::require (file.replaceWithData (data, size), "audio file written");

    // Two seconds at 48 kHz, all read at once on this thread.
    constexpr int maxSamples = 96000;
    zu::AudioFileLoader loader;
    juce::AudioBuffer<float> audio;
    if (loader.load (file, audio, maxSamples, maxSamples, zu::AudioFileLoader::maxPlayableChannels))
    {
        zu::fuzz::require (! loader.isLoading(), "the whole file read at once");
        zu::fuzz::require (audio.getNumChannels() >= 1 && audio.getNumChannels() <= zu::AudioFileLoader::maxPlayableChannels,
                           "a playable channel count");
        zu::fuzz::require (audio.getNumSamples() <= maxSamples, "the buffer within the length cap");
    }

    constexpr int maxImpulse = 4096;
    std::vector<float> samples;
    double rate = 0.0;
    if (zu::dsp::GraphicEqBands::readImpulseResponse (file, maxImpulse, samples, rate).wasOk())
        zu::fuzz::require (! samples.empty() && samples.size() <= (size_t) maxImpulse && std::isfinite (rate) && rate > 0.0,
                           "an impulse response within the cap at a valid rate");

    // The graphic EQ's matching as its panel runs it: the band values it measures stay finite and
    // within the bands' range, and the next block of audio goes through them.
    auto& fuzzProcessor = zu::fuzz::FuzzProcessor::get();
    auto& eq = fuzzProcessor.processor().effectChain.graphicEq1;
    if (eq.matchImpulseResponse (file))
    {
        const auto seeds = zu::dsp::GraphicEqBands::decodeSeeds (eq.getSeedsString());
        zu::fuzz::require (seeds.form == zu::dsp::GraphicEqBands::Seeds::Form::counted, "matched bands that read back");
        for (int i = 0; i < seeds.count; ++i)
            zu::fuzz::require (std::isfinite (seeds.values[(size_t) i]) && std::abs (seeds.values[(size_t) i]) <= 1.0f, "matched band values within -1..1");
    }
    fuzzProcessor.play();

    file.deleteFile();
    return 0;
}
