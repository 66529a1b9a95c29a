#include "FuzzProcessor.h"
#include "dsp/GraphicEQBands.h"
#include "dsp/loopers/AudioFileLoader.h"

#include <cstring>

// An audio file a user picks, named by its first bytes as the program that made it would name it.
// It goes through the screen and the loader as the loopers and the test player take it, and through
// the impulse-response matching; the buffers must stay within the openers' caps.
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

    file.deleteFile();
    return 0;
}
