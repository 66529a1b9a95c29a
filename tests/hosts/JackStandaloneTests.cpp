// The standalone program on a real JACK server (jackd with its dummy driver): it must open JUCE's
// JACK device from its saved audio set-up, and a second JACK client that plays a burst into its
// input ports must hear the processor's output gain and the reverb's tail on its output ports.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "core/ZuEffectAudioProcessor.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double jackRate = 48000.0;
constexpr int jackPeriod = 256;
constexpr int burstStart = 4800, burstLength = 24000, recordLength = 72000;

template <typename Condition>
bool waitFor (Condition condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

// The player and recorder. A program's ports appear before it processes, so the client first plays
// short pilot tones until one comes back, waits until the output has fallen quiet again, and only
// then plays the signal and records what comes back from the same period on.
class TestClient
{
public:
    explicit TestClient (std::vector<float> signalToPlay)
        : signal (std::move (signalToPlay)), recorded (2, std::vector<float> (recordLength))
    {
        // Polling a server that is still starting makes libjack complain at every try.
        jack_set_error_function ([] (const char*) {});
        jack_set_info_function ([] (const char*) {});
        client = jack_client_open ("velmoric2-test", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        for (int ch = 0; ch < 2; ++ch)
        {
            outs[ch] = jack_port_register (client, ("play_" + std::to_string (ch + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            ins[ch] = jack_port_register (client, ("record_" + std::to_string (ch + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        jack_set_process_callback (
            client, [] (jack_nframes_t n, void* self)
            { return static_cast<TestClient*> (self)->process (n); },
            this);
        jack_activate (client);
    }

    ~TestClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool isOpen() const { return client != nullptr; }
    jack_client_t* get() const { return client; }

    bool connectTo (const std::string& program)
    {
        auto ok = true;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto n = std::to_string (ch + 1);
            ok = connected (jack_connect (client, jack_port_name (outs[ch]), (program + ":in_" + n).c_str())) && ok;
            ok = connected (jack_connect (client, (program + ":out_" + n).c_str(), jack_port_name (ins[ch]))) && ok;
        }
        return ok;
    }

    // A connection made before counts: a program's ports appear before its client is active, so
    // connecting is tried again until every one stands.
    static bool connected (int result) { return result == 0 || result == EEXIST; }

    void start() { phase = Phase::pilot; }
    bool finished() const { return phase.load() == Phase::measuring && position.load() >= recordLength; }
    const std::vector<std::vector<float>>& recording() const { return recorded; }

private:
    enum class Phase
    {
        idle,
        pilot,
        settling,
        measuring
    };

    int process (jack_nframes_t frames)
    {
        float* play[2] = { static_cast<float*> (jack_port_get_buffer (outs[0], frames)), static_cast<float*> (jack_port_get_buffer (outs[1], frames)) };
        const float* record[2] = { static_cast<float*> (jack_port_get_buffer (ins[0], frames)), static_cast<float*> (jack_port_get_buffer (ins[1], frames)) };
        float peak = 0.0f;
        for (jack_nframes_t i = 0; i < frames; ++i)
            peak = std::max (peak, std::abs (record[0][i]));

        const auto now = phase.load();
        const auto at = position.load();
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const auto s = (size_t) at + i;
            auto value = 0.0f;
            if (now == Phase::pilot && s % 12000 < 480)
                value = 0.1f * (float) std::sin (0.1 * (double) s);
            else if (now == Phase::measuring && s < signal.size())
                value = signal[s];
            for (int ch = 0; ch < 2; ++ch)
            {
                play[ch][i] = value;
                if (now == Phase::measuring && s < (size_t) recordLength)
                    recorded[(size_t) ch][s] = record[ch][i];
            }
        }

        auto next = at + (int) frames;
        if (now == Phase::pilot && peak > 1.0e-3f)
            phase = Phase::settling, next = 0;
        else if (now == Phase::settling && peak > 1.0e-4f)
            next = 0;
        else if (now == Phase::settling && at >= quietBeforeMeasuring)
            phase = Phase::measuring, next = 0;
        position = next;
        return 0;
    }

    static constexpr int quietBeforeMeasuring = 9600;
    std::vector<float> signal;
    std::vector<std::vector<float>> recorded;
    jack_client_t* client = nullptr;
    jack_port_t* outs[2] {};
    jack_port_t* ins[2] {};
    std::atomic<Phase> phase { Phase::idle };
    std::atomic<int> position { 0 };
};

std::vector<float> burst()
{
    std::vector<float> s ((size_t) recordLength, 0.0f);
    for (int i = burstStart; i < burstStart + burstLength; ++i)
        s[(size_t) i] = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / jackRate);
    return s;
}

double rmsDecibels (const std::vector<float>& x, int from, int length)
{
    double sum = 0.0;
    for (int i = from; i < from + length; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return 10.0 * std::log10 (sum / length + 1.0e-30);
}

int onset (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > 1.0e-3f)
            return (int) i;
    return -1;
}

// The state the program starts with (saved where it keeps its settings) and what the same state
// gives for the burst when the processor is driven directly, as the expected rendering.
struct Reference
{
    juce::MemoryBlock state;
    std::vector<float> left;
};

Reference renderReference (const std::vector<float>& input)
{
    ZuEffectAudioProcessor processor;
    const auto set = [&processor] (const juce::String& id, float plain)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    set ("outputGain", -6.0f);
    set ("limiterEnabled", 0.0f);
    set ("reverbEnabled", 1.0f);
    set ("reverbMix", 0.3f);

    Reference r;
    processor.getStateInformation (r.state);
    processor.setPlayConfigDetails (2, 2, jackRate, jackPeriod);
    processor.prepareToPlay (jackRate, jackPeriod);
    juce::AudioBuffer<float> block (2, jackPeriod);
    juce::MidiBuffer midi;
    for (size_t at = 0; at + jackPeriod <= input.size(); at += jackPeriod)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input.data() + at, jackPeriod);
        processor.processBlock (block, midi);
        r.left.insert (r.left.end(), block.getReadPointer (0), block.getReadPointer (0) + jackPeriod);
    }
    processor.releaseResources();
    return r;
}

// Where the standalone reads its audio set-up and its last state, as JUCE's standalone app names it.
void writeProgramSettings (const juce::MemoryBlock& state)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "velmoric2";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    juce::PropertiesFile settings (options);

    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", "system");
    setup.setAttribute ("audioInputDeviceName", "system");
    setup.setAttribute ("audioDeviceRate", jackRate);
    setup.setAttribute ("audioDeviceBufferSize", jackPeriod);
    settings.setValue ("audioSetup", &setup);
    settings.setValue ("shouldMuteInput", false);
    settings.setValue ("filterState", state.toBase64Encoding());
    ASSERT_TRUE (settings.saveIfNeeded());
}

bool portExists (jack_client_t* client, const std::string& name)
{
    return jack_port_by_name (client, name.c_str()) != nullptr;
}
} // namespace

TEST (JackStandalone, PlaysThroughTheProcessorOnARealJackServer)
{
    // A server of its own: parallel runs and a user's own server are left alone.
    const auto server = "velmoric2-test-" + std::to_string (getpid());
    setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
    setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

    const auto input = burst();
    const auto reference = renderReference (input);
    writeProgramSettings (reference.state);

    // Synchronous mode: on a loaded machine a late client delays the cycle instead of being skipped,
    // so the recording stays whole (its x-runs only make the server chatter, which is dropped).
    // A server killed before it cleans up leaves its shared memory behind, and the next one may
    // hang at start: it is always given the time to end by itself.
    struct Server : zu::test::ChildProcess
    {
        using ChildProcess::ChildProcess;
        ~Server() { stop (std::chrono::seconds (30)); }
    };
    // The program quits cleanly on SIGINT, closing its JACK client: in synchronous mode the server
    // would wait for a client that vanished.
    struct Program : zu::test::ChildProcess
    {
        using ChildProcess::ChildProcess;
        ~Program() { stop (std::chrono::seconds (5), SIGINT); }
    };
    Server jackd ({ VELMORIC2_JACKD, "-n", server, "--no-realtime", "--sync", "--timeout", "1000", "-d", "dummy", "-r", std::to_string ((int) jackRate), "-p", std::to_string (jackPeriod), "-w", std::to_string (jackPeriod * 1000000 / (int) jackRate), "-C", "2", "-P", "2" },
                  {},
                  true);
    std::optional<TestClient> client;
    ASSERT_TRUE (waitFor ([&]
                          {
        client.emplace (input);
        return client->isOpen() || (client.reset(), false); },
                          std::chrono::seconds (20)))
        << "jackd did not start (a killed server's files left in /dev/shm stop it)";

    Program program ({ VELMORIC2_STANDALONE });
    ASSERT_TRUE (waitFor ([&]
                          { return program.exited() || (portExists (client->get(), "velmoric2:in_2") && portExists (client->get(), "velmoric2:out_2")); },
                          std::chrono::seconds (60)));
    ASSERT_FALSE (program.exited()) << "the program ended";
    ASSERT_TRUE (waitFor ([&]
                          { return client->connectTo ("velmoric2"); },
                          std::chrono::seconds (30)));

    client->start();
    ASSERT_TRUE (waitFor ([&]
                          { return client->finished(); },
                          std::chrono::seconds (60)))
        << "the program's output never settled";

    const auto& left = client->recording()[0];
    const auto heard = onset (left), expected = onset (reference.left);
    ASSERT_GE (heard, 0) << "nothing came back from the program";
    ASSERT_GE (expected, 0);
    // JACK hands the signal on a period later, round the loop through the program.
    EXPECT_LE (std::abs (heard - expected), jackPeriod);

    // Output gain: the burst's steady part; the reverb: its tail after the burst ends.
    const auto burstWindow = 12000, tailWindow = 9600, tailFrom = burstStart + burstLength + 2400;
    const auto steady = rmsDecibels (left, heard + 4800, burstWindow);
    const auto steadyExpected = rmsDecibels (reference.left, expected + 4800, burstWindow);
    EXPECT_NEAR (steady, steadyExpected, 0.5);
    EXPECT_NEAR (steadyExpected, rmsDecibels (input, burstStart + 4800, burstWindow) - 6.0, 2.0);

    const auto tail = rmsDecibels (left, tailFrom + heard - expected, tailWindow);
    const auto tailExpected = rmsDecibels (reference.left, tailFrom, tailWindow);
    EXPECT_GT (tailExpected, steadyExpected - 40.0) << "the reference has no reverb tail";
    EXPECT_NEAR (tail, tailExpected, 3.0);
    EXPECT_FALSE (program.exited());
}
