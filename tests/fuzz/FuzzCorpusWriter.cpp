#include "FuzzProcessor.h"
#include "core/SettingsManager.h"
#include "dsp/loopers/CraftedAudioFiles.h"
#include "gui/widgets/ThemeColours.h"

#include <iostream>

// Writes the fuzz targets' seed corpora from what the real code saves: states and presets (the
// defaults, and six filled slots with modulation), modulation sections, settings files, audio files
// in every format the loaders read, and theme files.
namespace
{
using zu::modulation::ModulationSettings;

ModulationSettings lfo (int waveform, float depth)
{
    ModulationSettings s;
    s.lfoEnabled = true;
    s.lfoDepth = depth;
    s.waveform = waveform;
    s.tempoSync = waveform % 2 == 1;
    return s;
}

ModulationSettings envelope (float amount)
{
    ModulationSettings s;
    s.envEnabled = true;
    s.envAmount = amount;
    s.envAttackMs = 2.0f;
    s.envReleaseMs = 50.0f;
    return s;
}

void set (ZuEffectAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    zu::fuzz::require (parameter != nullptr, id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Every slot a different sound, most with modulation of their own; slot A is current at the end.
void fillSixSlots (ZuEffectAudioProcessor& p)
{
    const char* switches[] = { "compEnabled", "flangerEnabled", "phaserEnabled", "tremoloEnabled", "wahEnabled", "psEnabled" };
    for (int i = 5; i >= 0; --i)
    {
        set (p, "compThreshold", -10.0f - 3.0f * (float) i);
        set (p, "outputGain", -1.0f * (float) i);
        set (p, switches[i], 1.0f);
        p.effectChain.graphicEq1.setSeedsFromString ("seeds " + juce::String (i));
        p.modulationManager.clearAll();
        if (i != 3)
            p.modulationManager.setSettings ("outputGain", lfo (i, 0.2f + 0.1f * (float) i));
        if (i % 2 == 0)
            p.modulationManager.setSettings ("compThreshold", envelope (0.5f));
        p.slotManager.storeSlot (i);
    }
    p.slotManager.recallSlot (0);
}

void write (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.createDirectory();
    zu::fuzz::require (folder.getChildFile (name).replaceWithData (data, size), "corpus file written");
}

void write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& block)
{
    write (folder, name, block.getData(), block.getSize());
}

void write (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    write (folder, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void writeStateAndPreset (ZuEffectAudioProcessor& p, const juce::File& corpus, const juce::String& name)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    write (corpus.getChildFile ("state"), name + ".state", block);
    block.reset();
    p.getPresetData (block);
    write (corpus.getChildFile ("preset"), name + ".preset", block);
    if (auto modulation = p.modulationManager.createXml())
        write (corpus.getChildFile ("modulation"), name + ".xml", modulation->toString (juce::XmlElement::TextFormat().withoutHeader()));
}

void writeSettings (const juce::File& corpus)
{
    const auto folder = corpus.getChildFile ("settings");
    folder.createDirectory();
    zu::SettingsManager store (folder.getChildFile ("folders.json"));
    store.setLastPresetDirectory ("/home/user/presets");
    store.setLastThemeDirectory ("C:\\Themes \"mine\"");
    store.setLastAudioDirectory (juce::String::fromUTF8 ("/home/user/Klänge"));
    zu::SettingsManager empty (folder.getChildFile ("empty.json"));
    empty.saveSettings();
}
void writeAudioFiles (const juce::File& corpus)
{
    const auto folder = corpus.getChildFile ("audiofile");
    folder.createDirectory();
    juce::AudioBuffer<float> audio (2, 3000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        audio.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        audio.setSample (1, i, 0.25f * std::sin (0.011f * (float) i));
    }
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Seed
    {
        juce::AudioFormat& format;
        const char* name;
        int channels, bits, quality;
    };
    const Seed seeds[] = { { wav, "stereo16.wav", 2, 16, 0 }, { wav, "mono24.wav", 1, 24, 0 }, { wav, "float32.wav", 2, 32, 0 }, { aiff, "stereo16.aiff", 2, 16, 0 }, { flac, "stereo16.flac", 2, 16, 0 }, { ogg, "stereo.ogg", 2, 16, 3 } };
    for (const auto& seed : seeds)
    {
        const auto file = folder.getChildFile (seed.name);
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (seed.format.createWriterFor (stream.get(), 44100.0, (unsigned int) seed.channels, seed.bits, {}, seed.quality));
        zu::fuzz::require (writer != nullptr, seed.name);
        stream.release();
        zu::fuzz::require (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()), seed.name);
    }
    // Broadcast and 64-bit WAV layouts, with chunks of odd length before the samples.
    namespace crafted = zu::test::crafted;
    const auto odd = [] (const char* id, int bytes)
    { return crafted::Chunk { id, juce::MemoryBlock ((size_t) bytes, true) }; };
    crafted::WavShape broadcast { 1, 2, 24, 700, 0, -1, { crafted::bext ("impulse", "A=PCM,F=48000,W=24,M=stereo\r\n"), odd ("LIST", 5) } };
    write (folder, "rf64-bext.wav", crafted::rf64 (broadcast));
    write (folder, "bext-odd.wav", crafted::wav (broadcast));
    crafted::WavShape floats { 3, 1, 32, 500, 0, -1, { odd ("junk", 3), crafted::bext ("", "T") } };
    write (folder, "rf64-float-odd-chunks.wav", crafted::rf64 (floats));
    write (folder, "rf64-ds64-claims-more.wav", crafted::rf64 (floats, -1, (juce::int64) 1 << 40));
    write (folder, "stereo.mp3", zu::test::crafted::silentMp3 (0x00, 12));
    write (folder, "intensity-stereo.mp3", zu::test::crafted::silentMp3 (0x50, 12));
    write (folder, "mono.mp3", zu::test::crafted::silentMp3 (0xc0, 12));
}

void writeThemes (const juce::File& corpus)
{
    const auto folder = corpus.getChildFile ("theme");
    zu::gui::ThemeColours theme;
    theme.resetToDefaults();
    write (folder, "default.json", theme.toJsonText());
    theme.fillColour = juce::Colour (0x80123456);
    theme.disabledOverlayAlpha = 0.8f;
    theme.visualizerOutline = false;
    write (folder, "changed.json", theme.toJsonText());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <corpus folder>\n";
        return 2;
    }
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    auto& harness = zu::fuzz::FuzzProcessor::get();
    auto& p = harness.processor();
    writeStateAndPreset (p, corpus, "default");

    fillSixSlots (p);
    harness.saveAndPlay();
    writeStateAndPreset (p, corpus, "six-slots");

    writeSettings (corpus);
    writeAudioFiles (corpus);
    writeThemes (corpus);
    std::cout << "corpus written to " << corpus.getFullPathName() << "\n";
    return 0;
}
