#pragma once

#include "dsp/EffectContract.h"
#include "dsp/ParameterBinding.h"
#include "dsp/PolledAsyncUpdater.h"
#include "dsp/loopers/AudioFileLoader.h"
#include "dsp/loopers/LoopPlayback.h"
#include "dsp/loopers/LoopStorage.h"
#include <array>
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

namespace zu
{
// Adds an audio file, or its own recording of the input, to the head of the chain: a loop region
// with edge fades, five speeds forwards or reversed, and stepping through the file's folder.
// Button presses from any thread only set flags; file work and allocation run on the message thread.
class TestAudioPlayer : public dsp::EffectContract,
                        public juce::AudioProcessorValueTreeState::Listener,
                        private dsp::PolledAsyncUpdater
{
public:
    static constexpr int initialLoadSamples = 44100;
    static constexpr int recordFadeSamples = 64;
    static constexpr int shortestTake = 128;
    static constexpr int edgeFadeSamples = 64;
    static constexpr double defaultRecordSeconds = 999.0;

    TestAudioPlayer();
    ~TestAudioPlayer() override;

    // Reserves the record buffer (committed only ahead of a recording, see LoopStorage); the
    // material and the transport stay as they are.
    void prepare (double newSampleRate, int blockSize, double maxSeconds);
    void attach (juce::AudioProcessorValueTreeState* tree);
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Audio thread, no lock. left and right may be one pointer (a mono block takes both sides).
    // A gain at or below -100 dB falls back to the gain parameter.
    void process (float* left, float* right, int numSamples, float gainDb) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept { process (left, right, numSamples, -100.0f); }
    void processMono (float* samples, int numSamples) noexcept { process (samples, samples, numSamples, -100.0f); }

    // Lock-free: whether process has anything to do (material to play or a recording running).
    bool needsProcessing() const noexcept { return recording.load() || current.load() != nullptr; }

    // Any thread but the audio thread.
    bool loadFile (const juce::File& file);
    void randomFile();
    bool saveRecording (const juce::File& file);
    void computeWaveformDisplay (int numColumns);

    // The message-thread half of presses and of a recording that reached its limit; the poll
    // timer calls it, tests call it directly.
    void handlePendingWork() { handleUpdateNowIfNeeded(); }

    double getLengthSeconds() const;
    double getPositionSeconds() const;
    float getPositionProportion() const;
    float getLoadProgress() const;
    int getNumLoadedSamples() const;
    int getNumTotalSamples() const;
    bool isLoading() const;
    juce::File getCurrentFile() const;
    juce::String getDisplayName() const;
    juce::Array<juce::File> getFileList() const;
    int getCurrentIndex() const;
    double getSampleRate() const noexcept { return sampleRate.load(); }
    const dsp::loop::LoopStorage& getRecordStorage() const noexcept { return recordStorage; }

    static double speedFactor (int index) noexcept;
    const dsp::ParameterBinding& getParameterBinding() const noexcept { return binding; }

    std::atomic<bool> playing { false }, reversePlayback { false }, recording { false };
    std::atomic<int> playbackSpeedIndex { 2 };
    std::atomic<float> loopStart { 0.0f }, loopEnd { 1.0f };
    std::atomic<double> playPosition { 0.0 };
    std::atomic<int> recordPosition { 0 };
    // Set when a recording stopped because no more memory could be committed; the panel takes it.
    std::atomic<bool> recordingOutOfMemory { false };

    std::atomic<bool> waveformDirty { true };
    std::vector<float> waveformMin, waveformMax;
    int waveformColumns = 0;
    dsp::loop::WaveformScan waveformScan;

private:
    // What plays: a file with the loader that fills it, or a finished recording. It is replaced
    // as a whole and freed only once the audio thread no longer holds it.
    struct Material
    {
        juce::AudioBuffer<float> audio;
        AudioFileLoader loader; // declared after audio: its thread stops before the buffer goes
        juce::uint32 generation = 0;
    };

    enum Button : size_t
    {
        playButton,
        reverseButton,
        recordButton,
        halfSpeedButton,
        doubleSpeedButton,
        prevFileButton,
        nextFileButton,
        buttonCount
    };

    static const std::array<dsp::ParameterEntry<TestAudioPlayer>, buttonCount + 1> parameterTable;
    template <Button which>
    static constexpr dsp::ParameterEntry<TestAudioPlayer> buttonEntry (const char* id);
    void handleButton (Button which, float newValue, dsp::ValueSource source);
    void pressDirection (bool reversed) noexcept;

    void handleAsyncUpdate() override;
    bool allocateRecordBuffer (int length);
    void toggleRecording();
    void startRecording();
    void takeOverRecording (int length);
    void stepFile (int steps);
    void publish (std::unique_ptr<Material> next);
    void freeRetired();
    void adoptFile (const juce::File& file, juce::Array<juce::File> folder);

    Material* acquireMaterial() noexcept;
    void recordBlock (const float* left, const float* right, int numSamples) noexcept;
    void playBlock (const Material& material, float* left, float* right, int numSamples, float gain) noexcept;

    dsp::ParameterBinding binding { *this };
    std::array<std::atomic<float>, buttonCount> lastButtonValues {};
    std::atomic<int> pendingRecordPresses { 0 }, pendingFileSteps { 0 };
    std::atomic<bool> limitReached { false };
    std::atomic<float> parameterGainDb { 0.0f };

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> maxRecordLength { 0 };
    // Reserved at prepare, committed ahead of the record head. A finished take is copied out, so
    // its pages stay committed until the next recording (which gives back what lies past its
    // lead) or a prepare at another rate: the audio thread may still be ending a block in them.
    dsp::loop::LoopStorage recordStorage;
    std::array<float*, 2> recordChannels {};
    int recordCapacity = 0;

    std::atomic<Material*> current { nullptr };
    std::atomic<Material*> inUse { nullptr };
    juce::uint32 playedGeneration = 0;

    // The player lock: message-side state (material ownership, file, name, folder list). The
    // audio thread never takes it.
    juce::CriticalSection lock;
    std::unique_ptr<Material> owned;
    std::vector<std::unique_ptr<Material>> retired;
    juce::uint32 generations = 0;
    juce::File currentFile;
    juce::String displayName;
    juce::Array<juce::File> fileList;
    int currentIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (TestAudioPlayer)
};
} // namespace zu
