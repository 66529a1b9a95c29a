/*
 * Drives the built CLAP plug-in through its C interface the way a host would, checking its
 * parameters, saved state, audio, latency and editor. A global test environment loads the module
 * before the first test, and factory() then supplies the plug-in factory from which PluginInstance
 * objects are created against a TestHost. Values go in as events through flush or process and come
 * back through get_value, the output events or a saved state, which are compared with the golden
 * layout or with a second render. Instances must be activated before they process, and an editor
 * must be created before it is sized, attached or shown. The ClapHost fixture closes its tests by
 * requiring that the host recorded no violations, and tests outside that fixture make the same
 * check themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ClapModule.h"
#include "ClapTestSupport.h"
#include "NativeParentWindow.h"
#include "support/SlotSwitchSignals.h"
#ifndef _WIN32
#include "support/X11Popups.h"
#endif
#if VELMORIC2_HAVE_XTEST
#include "support/X11Pointer.h"
#endif

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>

using namespace zu::test;
using ::testing::IsEmpty;

namespace
{
// Read during static initialisation, before any test runs. It is signed, so comparisons with the
// plug-in's unsigned counts cast it.
const int layoutSize = (int) readGoldenLayout().size();
// An upper bound on a linear sample magnitude, not a decibel figure: the block size test compares
// it directly with the peak of its reference render.
constexpr float hardClip = 1.9952623f;

// The module stays loaded for the whole run, as in a host, and is closed the way a host closes it.
class ModuleEnvironment : public ::testing::Environment
{
public:
    // Loading waits for SetUp, which GoogleTest calls once before the first test, instead of
    // happening during static initialisation when the environment object is built.
    void SetUp() override { module = std::make_unique<ClapModule> (VELMORIC2_CLAP_MODULE); }
    // Closes the module after the last test but before static destruction. Test fixtures and the
    // instances they hold are gone by then, so no plug-in code is still needed when the library
    // goes away.
    void TearDown() override { module.reset(); }

    // Null before SetUp and after TearDown. factory() and the tests dereference it without a
    // check, so they must not be reached from a static initialiser or from the expressions that
    // generate test parameters.
    static inline std::unique_ptr<ClapModule> module;
};

// The variable exists for the sake of its initialiser, which registers the environment before
// main. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment (new ModuleEnvironment);

// The reference points into the loaded module and is therefore good between the environment's
// SetUp and TearDown.
const clap_plugin_factory_t& factory()
{
    return ModuleEnvironment::module->getFactory();
}

// Amplitude ratio, hence the division by 20 and not 10: 6 dB gives about 1.995 and -12 dB about
// 0.251.
double decibelsToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}

// GoogleTest builds a new fixture for each test, so counters and violations in the host start
// afresh. Instances that are local to a test body are destroyed before TearDown, which means that
// breaches made while destroying them are counted as well.
class ClapHost : public ::testing::Test
{
protected:
    // A derived fixture that overrides this has to call it, as ClapGestures does, or its tests
    // lose the check for violations.
    void TearDown() override { EXPECT_THAT (host.getViolations(), IsEmpty()); }

    const clap_plugin_params_t& params (const PluginInstance& p) const { return p.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS); }
    const clap_plugin_state_t& state (const PluginInstance& p) const { return p.extension<clap_plugin_state_t> (CLAP_EXT_STATE); }

    // Finds the golden row, then asks the plug-in for the parameter at that row's index and
    // returns the id it reports. This rests on the golden order being the host order, which
    // ParametersMatchTheLayoutInHostOrderThreaded checks. A misspelt string id throws, and so
    // fails the test instead of addressing some other parameter.
    clap_id idOf (const PluginInstance& p, const std::string& stringId) const
    {
        for (const auto& row : golden)
            if (row.id == stringId)
            {
                clap_param_info_t info {};
                params (p).get_info (p.get(), (uint32_t) row.index, &info);
                return info.id;
            }
        throw std::runtime_error ("unknown parameter " + stringId);
    }

    double valueOf (const PluginInstance& p, const std::string& stringId) const
    {
        // If get_value refuses and leaves the variable alone, the result stays NaN. NaN equals
        // nothing and lies near nothing, so the comparisons in the tests fail instead of passing
        // on a leftover number.
        double value = std::numeric_limits<double>::quiet_NaN();
        params (p).get_value (p.get(), idOf (p, stringId), &value);
        return value;
    }

    // Sends the values as events at time 0, in the order of the list, with no audio processed. The
    // tests call this helper before activate, because CLAP has flush run on the main thread while
    // a plug-in is inactive and on the audio thread while it is active.
    void flush (const PluginInstance& p, const std::vector<std::pair<std::string, double>>& values, OutputEvents& out) const
    {
        InputEvents in;
        for (const auto& [id, value] : values)
            in.addValue (0, idOf (p, id), value);
        params (p).flush (p.get(), in.get(), out.get());
    }

    // The limiter, on by default, delays by its look-ahead; tests of exact timing switch it off.
    void switchLimiterOff (const PluginInstance& p) const
    {
        OutputEvents out;
        flush (p, { { "limiterEnabled", 0.0 } }, out);
    }

    // The cap goes to the stream, so a small one makes the plug-in deliver its state over many
    // short calls, while the default is in effect no cap. A refused save is recorded as a failure
    // but does not stop the test, and the bytes written so far are returned.
    std::vector<uint8_t> save (const PluginInstance& p, size_t bytesPerCall = std::numeric_limits<size_t>::max()) const
    {
        MemoryStreams streams (bytesPerCall);
        EXPECT_TRUE (state (p).save (p.get(), &streams.out));
        return streams.bytes;
    }

    TestHost host;
    const std::vector<GoldenParameter> golden = readGoldenLayout();
};

TEST_F (ClapHost, ModuleExportsOnlyTheEntryThreaded)
{
    EXPECT_NE (ModuleEnvironment::module->findSymbol ("clap_entry"), nullptr);
    // The plug-in creation function, under C and C++ linkage, and a JUCE singleton accessor. Were
    // such symbols visible, the dynamic linker could bind them to those of another JUCE plug-in
    // loaded in the same process, and the two would share state.
    for (auto* hidden : { "createPluginFilter", "_ZN4juce14MessageManager11getInstanceEv", "_Z18createPluginFilterv" })
        EXPECT_EQ (ModuleEnvironment::module->findSymbol (hidden), nullptr) << hidden;
}

TEST_F (ClapHost, EntryAndFactoryDescribeOnePluginThreaded)
{
    const auto& entry = ModuleEnvironment::module->getEntry();
    EXPECT_EQ (entry.clap_version.major, 1u);
    EXPECT_EQ (entry.clap_version.minor, 2u);
    EXPECT_EQ (entry.clap_version.revision, 7u);
    EXPECT_EQ (entry.get_factory ("clap.preset-discovery-factory/2"), nullptr);

    const auto& f = factory();
    ASSERT_EQ (f.get_plugin_count (&f), 1u);
    // Index 1 is the first one past the end when the count is 1.
    EXPECT_EQ (f.get_plugin_descriptor (&f, 1), nullptr);

    const auto* d = f.get_plugin_descriptor (&f, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, pluginId);
    EXPECT_STREQ (d->name, "velmoric2");
    EXPECT_STREQ (d->vendor, "quorvand lumetra");
    EXPECT_STREQ (d->description, "velmoric2");
    EXPECT_STREQ (d->version, "2.02");
    EXPECT_STREQ (d->manual_url, "");
    EXPECT_STREQ (d->support_url, "");

    std::vector<std::string> features;
    // CLAP ends the feature list with a null pointer instead of giving a length. The comparison
    // below covers the order of the features as well as their names.
    for (auto** feature = d->features; *feature != nullptr; ++feature)
        features.emplace_back (*feature);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "distortion", "delay", "reverb", "pitch-shifter", "equalizer" }));
}

TEST_F (ClapHost, CreateRefusesAnyOtherIdThreaded)
{
    const auto& f = factory();
    // Near misses: another digit at the end, nothing, capitals, and a trailing space. Together
    // they show that the id is matched exactly, without trimming or case folding.
    for (auto* id : { "com.quorvand-lumetra.velmoric3", "", "COM.QUORVAND-LUMETRA.VELMORIC2", "com.quorvand-lumetra.velmoric2 " })
        EXPECT_EQ (f.create_plugin (&f, host.get(), id), nullptr) << '"' << id << '"';
    EXPECT_EQ (f.create_plugin (&f, host.get(), nullptr), nullptr);
    // Here the id is right and the host is missing; creation must still be refused, since a
    // plug-in reaches its host through that pointer.
    EXPECT_EQ (f.create_plugin (&f, nullptr, pluginId), nullptr);
}

TEST_F (ClapHost, OffersItsExtensionsAndDrivesJuceThroughTheHostThreaded)
{
    {
        // The instance lives in a scope of its own so that the counts after it are taken once it
        // has been destroyed.
        PluginInstance p (factory(), host);
        for (auto* id : { CLAP_EXT_AUDIO_PORTS, CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_LATENCY, CLAP_EXT_TAIL, CLAP_EXT_GUI })
            EXPECT_NE (p.get()->get_extension (p.get(), id), nullptr) << id;
        for (auto* id : { "clap.note-ports", "clap.unknown", "" })
            EXPECT_EQ (p.get()->get_extension (p.get(), id), nullptr) << id;

#ifdef _WIN32
        // The host's own message loop dispatches JUCE's messages: no timers, no descriptors.
        for (auto* id : { CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT })
            EXPECT_EQ (p.get()->get_extension (p.get(), id), nullptr) << id;
        EXPECT_EQ (host.getTimerCount(), 0u);
#else
        for (auto* id : { CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT })
            EXPECT_NE (p.get()->get_extension (p.get(), id), nullptr) << id;
        EXPECT_GE (host.getTimerCount(), 1u);
        EXPECT_GE (host.getDescriptorCount(), 1u);
#endif
        // Lets the host's loop run with the instance alive, so that the teardown which follows
        // happens with a loop that has already been in use.
        host.pump (std::chrono::milliseconds (50));
    }
    // Exactly zero, where the checks above ask for at least one: a timer or descriptor still
    // registered now would have the host call into an instance that no longer exists.
    EXPECT_EQ (host.getTimerCount(), 0u);
    EXPECT_EQ (host.getDescriptorCount(), 0u);
}

TEST_F (ClapHost, AudioPortsAreOneStereoPairProcessedInPlaceThreaded)
{
    PluginInstance p (factory(), host);
    const auto& ports = p.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);

    for (const auto& [isInput, name] : { std::pair (true, "Input"), std::pair (false, "Output") })
    {
        ASSERT_EQ (ports.count (p.get(), isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports.get (p.get(), 0, isInput, &info));
        EXPECT_STREQ (info.name, name);
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS, 0u);
        // The pair is the id of the port on the opposite side that may share its buffer, so input
        // and output name each other through 0. The render with a shared buffer is checked in
        // SilenceStaysSilentAndInPlaceMatchesSeparateBuffersThreaded.
        EXPECT_EQ (info.in_place_pair, 0u);
        EXPECT_FALSE (ports.get (p.get(), 1, isInput, &info));
    }
}

TEST_F (ClapHost, PortsConfigSwitchesBetweenStereoAndMonoWhileInactiveThreaded)
{
    PluginInstance p (factory(), host);
    const auto& configs = p.extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto& ports = p.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);

    ASSERT_EQ (configs.count (p.get()), 2u);
    std::vector<std::pair<clap_id, uint32_t>> offered;
    for (uint32_t i = 0; i < 2; ++i)
    {
        clap_audio_ports_config_t c {};
        ASSERT_TRUE (configs.get (p.get(), i, &c));
        EXPECT_EQ (c.main_input_channel_count, c.main_output_channel_count);
        EXPECT_TRUE (c.has_main_input && c.has_main_output);
        offered.emplace_back (c.id, c.main_output_channel_count);
    }
    EXPECT_EQ (offered, (std::vector<std::pair<clap_id, uint32_t>> { { 0, 2 }, { 1, 1 } }));
    // The configurations on offer have the ids 0 and 1, so 7 must be refused.
    EXPECT_FALSE (configs.select (p.get(), 7));

    // Asks the ports extension anew on each call, because a selection has to show there at once
    // and not just in the list of configurations.
    auto channels = [&] (bool isInput)
    {
        clap_audio_port_info_t info {};
        ports.get (p.get(), 0, isInput, &info);
        return std::pair (info.channel_count, std::string (info.port_type));
    };

    ASSERT_TRUE (configs.select (p.get(), 1));
    EXPECT_EQ (channels (true), std::pair (1u, std::string (CLAP_PORT_MONO)));
    EXPECT_EQ (channels (false), std::pair (1u, std::string (CLAP_PORT_MONO)));

    // The level is measured from frame 0. With the limiter's delay, the output window would begin
    // with silence and miss the end of the input, which would pull the ratio below the expected
    // gain.
    switchLimiterOff (p);
    ASSERT_TRUE (p.activate (48000.0, 256));
    // The channel count is fixed while the plug-in is active. The same call succeeds further down,
    // after deactivate.
    EXPECT_FALSE (configs.select (p.get(), 0));

    // Mono runs the processor's mono path: input gain still applies.
    const auto input = sine (1, 4800, 48000.0, 440.0, 0.03f);
    const auto output = p.process (input, 256, { { 0, idOf (p, "inputGain"), 6.0 } });
    EXPECT_NEAR (rms (output[0], 0, 4800) / rms (input[0], 0, 4800), decibelsToGain (6.0), 0.01);
    p.deactivate();

    ASSERT_TRUE (configs.select (p.get(), 0));
    EXPECT_EQ (channels (false).first, 2u);
}

TEST_F (ClapHost, ParametersMatchTheLayoutInHostOrderThreaded)
{
    PluginInstance p (factory(), host);
    // A second instance shows that the ids belong to the parameters and not to one instance:
    // automation recorded in a host has to find the same parameter after the session is reopened.
    PluginInstance second (factory(), host);
    const auto& ext = params (p);
    ASSERT_EQ (golden.size(), (size_t) layoutSize);
    ASSERT_EQ (ext.count (p.get()), (uint32_t) layoutSize);

    std::set<clap_id> ids;
    for (const auto& row : golden)
    {
        SCOPED_TRACE (row.id);
        clap_param_info_t info {}, other {};
        ASSERT_TRUE (ext.get_info (p.get(), (uint32_t) row.index, &info));
        ASSERT_TRUE (params (second).get_info (second.get(), (uint32_t) row.index, &other));

        EXPECT_EQ (info.id, expectedParameterId (row.id));
        EXPECT_EQ (info.id, other.id);
        ids.insert (info.id);
        EXPECT_STREQ (info.name, row.name.c_str());
        EXPECT_STREQ (info.module, "");
        // The processor's ranges are single precision.
        EXPECT_FLOAT_EQ ((float) info.min_value, (float) row.start);
        EXPECT_FLOAT_EQ ((float) info.max_value, (float) row.end);
        // JUCE snaps a default to the parameter's interval (a Q of 0.707 in steps of 0.01 reads 0.71).
        const auto snappedDefault = row.start + std::round ((row.defaultValue - row.start) / row.interval) * row.interval;
        // The tolerance is relative for large defaults and has a floor for small ones: a default
        // of 0 may be off by 1e-5, one of 1000 by 0.01.
        EXPECT_NEAR (info.default_value, snappedDefault, 1e-5 * std::max (1.0, std::abs (snappedDefault)));
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, row.kind != "float");
        EXPECT_EQ (info.flags & (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_MODULATABLE | CLAP_PARAM_IS_READONLY), 0u);

        // A starting value meant to match no default, so that a get_value which returns true
        // without writing anything is caught.
        double value = -12345.0;
        ASSERT_TRUE (ext.get_value (p.get(), info.id, &value));
        EXPECT_DOUBLE_EQ (value, info.default_value);
    }
    // The set drops duplicates, so it reaches the full size just when no two parameters share an
    // id.
    EXPECT_EQ (ids.size(), (size_t) layoutSize);

    clap_param_info_t info {};
    EXPECT_FALSE (ext.get_info (p.get(), layoutSize, &info));
}

TEST_F (ClapHost, ValueTextRoundTripsThroughTheProcessorsParametersThreaded)
{
    PluginInstance p (factory(), host);
    const auto& ext = params (p);

    auto toText = [&] (clap_id id, double value)
    {
        // Filled beforehand so that a call which claims success without writing shows up as a
        // wrong text and not as stray memory.
        char text[256] = "unchanged";
        EXPECT_TRUE (ext.value_to_text (p.get(), id, value, text, sizeof (text)));
        return std::string (text);
    };

    for (const auto& row : golden)
    {
        SCOPED_TRACE (row.id);
        clap_param_info_t info {};
        ASSERT_TRUE (ext.get_info (p.get(), (uint32_t) row.index, &info));
        EXPECT_EQ (toText (info.id, info.default_value), row.defaultText);

        for (auto plain : { info.min_value, info.default_value, info.max_value, 0.5 * (info.min_value + info.max_value) })
        {
            const auto text = toText (info.id, plain);
            double parsed = std::numeric_limits<double>::quiet_NaN();
            ASSERT_TRUE (ext.text_to_value (p.get(), info.id, text.c_str(), &parsed)) << text;
            EXPECT_GE (parsed, info.min_value);
            EXPECT_LE (parsed, info.max_value);
            // Compares texts and not numbers. Printing rounds, and the midpoint of a stepped
            // parameter may lie between two steps, so the parsed value can differ from the one
            // printed; printing it once more must still give the same text.
            EXPECT_EQ (toText (info.id, parsed), text);
        }
    }

    const auto choiceRow = std::find_if (golden.begin(), golden.end(), [] (const auto& r)
                                         { return r.id == "flangerMode"; });
    ASSERT_NE (choiceRow, golden.end());
    EXPECT_EQ (toText (idOf (p, "flangerMode"), 1.0), "Barberpole Up");

    // "Barberpole Up" needs 14 bytes with its terminator and gets 4. The call must still succeed,
    // leaving at most three characters and a terminator, without which strlen would run past the
    // array.
    char small[4];
    EXPECT_TRUE (ext.value_to_text (p.get(), idOf (p, "flangerMode"), 1.0, small, sizeof (small)));
    EXPECT_LT (std::strlen (small), sizeof (small));
}

TEST_F (ClapHost, UnknownParameterIdsAreRefusedThreaded)
{
    PluginInstance p (factory(), host);
    const auto& ext = params (p);
    const auto unknown = expectedParameterId ("noSuchParameter");
    double value = 0.0;
    char text[64];
    EXPECT_FALSE (ext.get_value (p.get(), unknown, &value));
    EXPECT_FALSE (ext.value_to_text (p.get(), unknown, 0.0, text, sizeof (text)));
    EXPECT_FALSE (ext.text_to_value (p.get(), unknown, "1", &value));
    // The id is valid here; it is the value that has no text.
    EXPECT_FALSE (ext.value_to_text (p.get(), idOf (p, "inputGain"), std::nan (""), text, sizeof (text)));
}

TEST_F (ClapHost, OutputIsTheSameForEveryBlockSizeAcrossActivationsThreaded)
{
    PluginInstance p (factory(), host);
    const auto& tail = p.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto input = sine (2, 9000, rate, 997.0, 0.25f);

        ASSERT_TRUE (p.activate (rate, 512));
        // The tail is given in samples, so it has to follow the rate of the current activation:
        // three seconds are 132300 samples at 44.1 kHz and 144000 at 48 kHz.
        EXPECT_EQ (tail.get (p.get()), (uint32_t) std::lround (3.0 * rate));
        const auto reference = p.process (input, 512);
        p.deactivate();
        EXPECT_GT (peak (reference), 0.1f);
        EXPECT_LE (peak (reference), hardClip);

        // The last three run longer blocks than announced (up to 17 times): the wrapper slices them itself.
        const std::pair<uint32_t, uint32_t> runs[] = { { 1, 1 }, { 7, 7 }, { 64, 64 }, { 4096, 4096 }, { 1000, 64 }, { 9000, 512 }, { 9000, 65536 } };
        for (const auto& [block, maxFrames] : runs)
        {
            SCOPED_TRACE (block);
            ASSERT_TRUE (p.activate (rate, maxFrames));
            // The same instance renders again and again, so delay lines, filters or envelopes left
            // from the previous run would alter the start of this one. The exact comparison below
            // depends on activation and reset clearing them.
            p.get()->reset (p.get());
            const auto output = p.process (input, block);
            EXPECT_EQ (p.lastStatus, CLAP_PROCESS_CONTINUE);
            p.deactivate();
            // Equality to the bit, not within a tolerance: splitting the signal differently must
            // not change a single sample. The assertion ends the test at the first block size that
            // differs.
            ASSERT_EQ (output, reference);
        }
    }
}

TEST_F (ClapHost, SilenceStaysSilentAndInPlaceMatchesSeparateBuffersThreaded)
{
    PluginInstance p (factory(), host), inPlace (factory(), host);
    ASSERT_TRUE (p.activate (48000.0, 480));
    ASSERT_TRUE (inPlace.activate (48000.0, 480));

    const Signal silence (2, std::vector<float> (9600, 0.0f));
    // Exactly zero, so at the default settings the chain may add no noise or offset of its own.
    EXPECT_EQ (peak (p.process (silence, 480)), 0.0f);

    const auto input = sine (2, 9600, 48000.0, 220.0, 0.2f);
    // By now p has processed 9600 frames of silence while inPlace is fresh. The outputs can match
    // only if those frames left no trace in p, so this checks more than the shared buffer.
    EXPECT_EQ (inPlace.process (input, 480, {}, nullptr, true), p.process (input, 480));
}

TEST_F (ClapHost, TwoInstancesGiveTheSameOutputThreaded)
{
    PluginInstance a (factory(), host), b (factory(), host);
    clap_event_transport_t transport {};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 128.0;
    // Both instances are given the address and not a copy, so the transport has to stay alive and
    // unchanged until both renders are done.
    a.transport = b.transport = &transport;

    ASSERT_TRUE (a.activate (44100.0, 256));
    ASSERT_TRUE (b.activate (44100.0, 256));
    const auto input = sine (2, 8820, 44100.0, 330.0, 0.3f);
    const auto first = a.process (input, 256);
    EXPECT_EQ (b.process (input, 256), first);
    EXPECT_GT (peak (first), 0.1f);
}

struct GainCase
{
    const char* parameter;
    double db;
};

class GainEvents : public ClapHost, public ::testing::WithParamInterface<GainCase>
{
};

// Renders the same input through an untouched instance and one that gets the gain at frame 0, then
// compares their levels. Measuring against a reference and not against the input leaves out
// whatever the rest of the chain does to the level.
TEST_P (GainEvents, ChangeTheLevelByTheirDecibelsThreaded)
{
    const auto [parameter, db] = GetParam();
    PluginInstance reference (factory(), host), changed (factory(), host);
    ASSERT_TRUE (reference.activate (48000.0, 512));
    ASSERT_TRUE (changed.activate (48000.0, 512));

    // Quiet enough that the limiter stays out of the way; the output gain glides for 20 ms.
    const auto input = sine (2, 24000, 48000.0, 500.0, 0.03f);
    const auto a = reference.process (input, 512);
    OutputEvents out;
    const auto b = changed.process (input, 512, { { 0, idOf (changed, parameter), db } }, &out);

    // Measuring starts at frame 4800, which is 100 ms in, past the glide and the limiter's delay.
    // The tolerance is half a percent of the expected ratio: 6 dB must give about 1.995, within
    // 0.01.
    for (size_t ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (rms (b[ch], 4800, 24000) / rms (a[ch], 4800, 24000), decibelsToGain (db), 0.005 * decibelsToGain (db));
    EXPECT_NEAR (valueOf (changed, parameter), db, 1e-9);
    EXPECT_THAT (out.events, IsEmpty()); // the host's own change is not echoed back
}

INSTANTIATE_TEST_SUITE_P (ClapHost, GainEvents, ::testing::Values (GainCase { "inputGain", 6.0 }, GainCase { "inputGain", -12.0 }, GainCase { "outputGain", -6.0 }, GainCase { "outputGain", 3.5 }), [] (const auto& info)
                          {
                              // GoogleTest accepts neither a minus sign nor a dot in a test name,
                              // so the sign becomes a word and the value is written in tenths: -12
                              // dB on inputGain gives inputGainMinus120, and 3.5 dB on outputGain
                              // gives outputGainPlus35.
                              const auto tenths = (int) std::lround (std::abs (info.param.db) * 10.0);
                              return std::string (info.param.parameter) + (info.param.db < 0 ? "Minus" : "Plus") + std::to_string (tenths); });

TEST_F (ClapHost, EventsTakeEffectAtTheirSampleWithinABlockThreaded)
{
    const auto input = sine (2, 2048, 48000.0, 300.0, 0.1f);
    // With blocks of 1024, these fall just after the start of a block, well inside it, on its last
    // sample, and at sample 476 of the second block, where the position has to be converted to one
    // relative to that block.
    for (const uint32_t at : { 1u, 100u, 1023u, 1500u })
    {
        SCOPED_TRACE (at);
        PluginInstance reference (factory(), host), changed (factory(), host);
        switchLimiterOff (reference);
        switchLimiterOff (changed);
        ASSERT_TRUE (reference.activate (48000.0, 1024));
        ASSERT_TRUE (changed.activate (48000.0, 1024));
        // An input sample leaves the plug-in this much later, so a change at input sample 100 must
        // first show at output sample 100 plus the latency. An earlier difference would mean that
        // the event was applied ahead of its time, a later one that it was delayed.
        const auto latency = (size_t) changed.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY).get (changed.get());

        // Both runs see an event at the block start, so only the one at `at` tells them apart.
        const auto a = reference.process (input, 1024, { { 0, idOf (reference, "inputGain"), 0.0 } });
        const auto b = changed.process (input, 1024, { { 0, idOf (changed, "inputGain"), 0.0 }, { at, idOf (changed, "inputGain"), 6.0 } });

        size_t firstDifference = 0;
        while (firstDifference < a[0].size() && a[0][firstDifference] == b[0][firstDifference])
            ++firstDifference;
        EXPECT_EQ (firstDifference, at + latency);
    }
}

TEST_F (ClapHost, FlushAppliesHostValuesWhileInactiveThreaded)
{
    PluginInstance p (factory(), host);
    OutputEvents out;
    flush (p, { { "outputGain", -3.0 }, { "flangerMode", 2.0 }, { "compEnabled", 1.0 } }, out);
    EXPECT_DOUBLE_EQ (valueOf (p, "outputGain"), -3.0);
    EXPECT_DOUBLE_EQ (valueOf (p, "flangerMode"), 2.0);
    EXPECT_DOUBLE_EQ (valueOf (p, "compEnabled"), 1.0);

    // Out of range and non-finite values: clamped or ignored, never stored as they came.
    flush (p, { { "outputGain", 1000.0 }, { "inputGain", std::nan ("") } }, out);
    // 1000 is clamped to the upper end, 24. The input gain was not set before, so after the NaN it
    // still reads its default of 0.
    EXPECT_DOUBLE_EQ (valueOf (p, "outputGain"), 24.0);
    EXPECT_DOUBLE_EQ (valueOf (p, "inputGain"), 0.0);
    EXPECT_THAT (out.events, IsEmpty());
    EXPECT_EQ (host.flushRequests.load(), 0);
}

// Plain numbers of a saved state by parameter ID: the document's parameters and, apart, the
// comparison slots' normalised values.
struct SavedNumbers
{
    // Kept as lists and not maps, so that an id saved more than once, as in several slots, has
    // each of its values checked.
    std::vector<std::pair<std::string, double>> plain, normalised;
};

// Scans for tags instead of parsing XML, and relies on attributes being in double quotes and on no
// '>' inside a value. The first eight bytes are skipped; a state shorter than that yields an empty
// text and so no numbers, without reading past its end.
SavedNumbers savedNumbers (const std::vector<uint8_t>& state)
{
    // The processor's binary XML: a magic number and a size, then the document's text.
    const std::string text (state.begin() + (std::ptrdiff_t) std::min<size_t> (8, state.size()), state.end());
    SavedNumbers numbers;
    for (auto open = text.find ('<'), close = open; open != std::string::npos; open = text.find ('<', close))
    {
        if ((close = text.find ('>', open)) == std::string::npos)
            break;
        const auto element = text.substr (open + 1, close - open - 1);
        // The name also ends at a slash, so a closing tag such as /PARAM gets an empty name and is
        // passed over.
        const auto name = element.substr (0, element.find_first_of (" \t\r\n/"));
        // Requires a digit after the prefix: Slot1 counts, Slots does not. The cast matters
        // because isdigit is undefined for negative char values.
        const auto isSlot = name.size() > 4 && name.compare (0, 4, "Slot") == 0 && std::isdigit ((unsigned char) name[4]) != 0;
        if (name != "PARAM" && ! isSlot)
            continue;

        std::map<std::string, std::string> attributes;
        // Works outwards from the equals sign. In PARAM id="x", the sign is at index 8, the name
        // starts after the last space, at 6, and the value runs from 10 to the closing quote at
        // 11. The search then goes on from that quote, so an equals sign inside a value is not
        // taken for another attribute.
        for (auto equals = element.find ('=', name.size()); equals != std::string::npos; equals = element.find ('=', equals))
        {
            const auto nameStart = element.find_last_of (" \t\r\n", equals) + 1;
            const auto valueEnd = element.find ('"', equals + 2);
            attributes[element.substr (nameStart, equals - nameStart)] = element.substr (equals + 2, valueEnd - equals - 2);
            equals = valueEnd;
        }
        // strtod also reads "nan" and "inf", so a value saved as not finite arrives here as such
        // and fails the caller's range check instead of turning into a harmless 0.
        if (! isSlot)
            numbers.plain.emplace_back (attributes["id"], std::strtod (attributes["value"].c_str(), nullptr));
        else
            for (const auto& [id, value] : attributes)
                numbers.normalised.emplace_back (id, std::strtod (value.c_str(), nullptr));
    }
    return numbers;
}

// The ends of a range as the plug-in's floats hold them (-0.3f lies below -0.3).
bool withinRange (double value, const GoldenParameter& row)
{
    // One millionth of the range. For a range from -0.3 to 0.3 that is 6e-7, ample for -0.3f,
    // which lies about 1.2e-8 below -0.3. A NaN fails both comparisons below and so counts as out
    // of range.
    const auto slack = 1.0e-6 * (row.end - row.start);
    return value >= row.start - slack && value <= row.end + slack;
}

// A host value that is not a number leaves the parameter as it is; infinities and values out of
// range are clamped. Checked for each kind of parameter, in what the plug-in reports and saves.
TEST_F (ClapHost, HostValuesThatAreNotNumbersOrOutOfRangeAreNeitherHeldNorSavedThreaded)
{
    // Holds pointers into golden, which is constant and outlives the map.
    std::map<std::string, const GoldenParameter*> rowOf;
    for (const auto& row : golden)
        rowOf[row.id] = &row;
    // One parameter of each kind (float, int, bool, choice), away from the ends; the switch on.
    const std::pair<std::string, double> probes[] { { "outputGain", -9.5 }, { "phaserStages", 5.0 }, { "compEnabled", 1.0 }, { "flangerMode", 1.0 } };
    const auto infinity = std::numeric_limits<double>::infinity();
    const auto block = sine (2, 512, 48000.0, 997.0, 0.25f);

    for (const auto hostValue : { std::numeric_limits<double>::quiet_NaN(), infinity, -infinity, 2.0, -1.0, 1.0e30 })
    {
        SCOPED_TRACE (hostValue);
        PluginInstance p (factory(), host);
        ASSERT_TRUE (p.activate (48000.0, 512));
        // Puts the whole list at frame 0 of one 512-frame block, so these values travel through
        // process, the path that automation takes, and not through flush.
        const auto send = [&] (const std::vector<std::pair<std::string, double>>& values)
        {
            std::vector<ParameterEvent> events;
            for (const auto& [id, value] : values)
                events.push_back ({ 0, idOf (p, id), value });
            p.process (block, 512, events);
        };

        send ({ std::begin (probes), std::end (probes) });
        std::vector<std::pair<std::string, double>> toProbes, toAll;
        for (const auto& [id, before] : probes)
            toProbes.emplace_back (id, hostValue);
        send (toProbes);
        for (const auto& [id, before] : probes)
        {
            const auto& row = *rowOf.at (id);
            // NaN has to be handled first, because std::clamp would hand it through. For the
            // output gain, NaN leaves -9.5 in place, 1.0e30 ends at 24, and -1.0 is within range
            // and arrives unchanged.
            const auto expected = std::isnan (hostValue) ? before : std::clamp (hostValue, row.start, row.end);
            EXPECT_NEAR (valueOf (p, id), expected, 1.0e-4) << id;
        }

        // Every parameter at once.
        for (const auto& row : golden)
            toAll.emplace_back (row.id, hostValue);
        send (toAll);
        // Counted by kind of parameter, so that a failure names the kinds affected in one line
        // instead of listing the whole layout.
        std::map<std::string, int> reported, saved;
        for (const auto& row : golden)
            if (! withinRange (valueOf (p, row.id), row))
                ++reported[row.kind];
        const auto numbers = savedNumbers (save (p));
        // Guards the scan itself: had it found no numbers, the loops below would have nothing to
        // check and the test would pass for nothing.
        EXPECT_GE (numbers.plain.size(), golden.size());
        for (const auto& [id, value] : numbers.plain)
            if (const auto it = rowOf.find (id); it != rowOf.end() && ! withinRange (value, *it->second))
                ++saved[it->second->kind];
        // Slot values are normalised, so their range is 0 to 1 whatever the parameter. The
        // condition is a negated "inside" so that NaN, for which any comparison is false, counts
        // as a failure.
        for (const auto& [id, value] : numbers.normalised)
            if (const auto it = rowOf.find (id); it != rowOf.end() && ! (value >= 0.0 && value <= 1.0))
                ++saved[it->second->kind];
        EXPECT_THAT (reported, IsEmpty());
        EXPECT_THAT (saved, IsEmpty());
    }
}

class StateStreams : public ClapHost, public ::testing::WithParamInterface<size_t>
{
};

TEST_P (StateStreams, SaveLoadSaveIsByteIdenticalThreaded)
{
    const auto bytesPerCall = GetParam();
    std::vector<uint8_t> saved;
    {
        // Scoped so that the instance that saved is gone before the other is created; the values
        // can then come from the bytes alone.
        PluginInstance source (factory(), host);
        OutputEvents out;
        flush (source, { { "outputGain", -7.5 }, { "psSemitones", 3.0 }, { "reverbEnabled", 1.0 } }, out);
        saved = save (source, bytesPerCall);
    }
    ASSERT_FALSE (saved.empty());

    PluginInstance restored (factory(), host);
    // Creating an instance may already have caused rescans, so the check below looks for an
    // increase and not for a fixed number.
    const auto rescansBefore = host.rescans.load();
    MemoryStreams streams (bytesPerCall);
    streams.bytes = saved;
    ASSERT_TRUE (state (restored).load (restored.get(), &streams.in));

    EXPECT_DOUBLE_EQ (valueOf (restored, "outputGain"), -7.5);
    EXPECT_DOUBLE_EQ (valueOf (restored, "psSemitones"), 3.0);
    EXPECT_DOUBLE_EQ (valueOf (restored, "reverbEnabled"), 1.0);
    // A second save must reproduce the bytes exactly, so the state can hold nothing that varies
    // from save to save, such as a time or an unstable order of attributes.
    EXPECT_EQ (save (restored, bytesPerCall), saved);

    // The host learns the restored values by rescanning, not as recorded changes.
    EXPECT_GT (host.rescans.load(), rescansBefore);
    EXPECT_NE (host.rescanFlags.load() & CLAP_PARAM_RESCAN_VALUES, 0u);
    OutputEvents out;
    // With no input events, the flush just collects what the plug-in has waiting for the host.
    // Restored values queued here would be recorded by the host as automation.
    params (restored).flush (restored.get(), nullptr, out.get());
    EXPECT_THAT (out.events, IsEmpty());
}

// No cap, one byte at a time, and three bytes at a time; three does not divide the eight-byte
// header evenly, so a read can straddle its end.
INSTANTIATE_TEST_SUITE_P (ClapHost, StateStreams, ::testing::Values (std::numeric_limits<size_t>::max(), 1, 3));

// What a session reopened in a host sees: loading a state must not tell the host of changes that
// did not happen, or it marks the session modified on open.
struct StateLoadCase
{
    const char* name;
    bool sameInstance; // the instance that saved loads it back, else a fresh one
    bool changeValuesBeforeSave; // the saved state differs from a fresh instance's defaults
    // 1 in the single case where a load alters values: a fresh instance that receives a state
    // other than its defaults. The instance that saved already holds the values it loads, and
    // defaults loaded into a fresh instance change nothing.
    int expectedRescans;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the bytes of the struct.
void PrintTo (const StateLoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class StateLoadHostCalls : public ClapHost, public ::testing::WithParamInterface<StateLoadCase>
{
};

TEST_P (StateLoadHostCalls, TellTheHostOnlyOfValuesThatReallyChanged)
{
    const auto& c = GetParam();
    auto source = std::make_unique<PluginInstance> (factory(), host);
    if (c.changeValuesBeforeSave)
    {
        OutputEvents out;
        flush (*source, { { "outputGain", -7.5 }, { "reverbEnabled", 1.0 } }, out);
    }
    MemoryStreams streams;
    streams.bytes = save (*source);
    if (! c.sameInstance)
        source.reset();
    auto restored = c.sameInstance ? std::move (source) : std::make_unique<PluginInstance> (factory(), host);
    auto& p = *restored;
    // Messages left over from creation and from the flush are delivered now, so that they are not
    // counted against the load.
    host.pump (std::chrono::milliseconds (50));

    // Snapshots, because the counters run for the life of the host. The checks further down look
    // at the differences, which belong to the load, the activation and the processing that follow.
    const int rescans = host.rescans, dirty = host.dirtyMarks, flushes = host.flushRequests, restarts = host.restartRequests;
    host.rescanFlags = 0;
    ASSERT_TRUE (state (p).load (p.get(), &streams.in));
    host.pump (std::chrono::milliseconds (100));
    ASSERT_TRUE (p.activate (48000.0, 256));
    OutputEvents processed;
    p.process (sine (2, 4096, 48000.0, 440.0, 0.1f), 256, {}, &processed);
    host.pump (std::chrono::milliseconds (100));
    OutputEvents flushed;
    // Together with the events gathered during processing, this covers both ways in which a
    // plug-in can hand parameter changes to its host.
    params (p).flush (p.get(), nullptr, flushed.get());

    EXPECT_EQ (host.rescans - rescans, c.expectedRescans);
    if (c.expectedRescans > 0)
        EXPECT_NE (host.rescanFlags.load() & CLAP_PARAM_RESCAN_VALUES, 0u);
    EXPECT_EQ (host.dirtyMarks - dirty, 0);
    EXPECT_EQ (host.flushRequests - flushes, 0);
    EXPECT_EQ (host.restartRequests - restarts, 0);
    EXPECT_THAT (processed.events, IsEmpty());
    EXPECT_THAT (flushed.events, IsEmpty());
    if (c.changeValuesBeforeSave)
        EXPECT_DOUBLE_EQ (valueOf (p, "outputGain"), -7.5);
}

INSTANTIATE_TEST_SUITE_P (ClapHost, StateLoadHostCalls, ::testing::Values (StateLoadCase { "SameInstanceDefaults", true, false, 0 }, StateLoadCase { "SameInstanceChanged", true, true, 0 }, StateLoadCase { "FreshInstanceDefaults", false, false, 0 }, StateLoadCase { "FreshInstanceChanged", false, true, 1 }), [] (const auto& info)
                          { return std::string (info.param.name); });

// A checker's strictest state test: random values, a save, other random values, a load; every
// parameter the host sees must come back as saved, whatever the seed.
TEST_F (ClapHost, EveryParameterComesBackFromAStateSavedWithRandomValuesThreaded)
{
    PluginInstance p (factory(), host);
    const auto count = params (p).count (p.get());
    ASSERT_EQ (count, (uint32_t) layoutSize);
    std::vector<clap_param_info_t> infos (count);
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_TRUE (params (p).get_info (p.get(), i, &infos[i]));

    // Seeded once per round and then shared by both calls of randomise, so the second set of
    // values continues the sequence and differs from the saved one, while a failing seed can be
    // repeated.
    std::mt19937 random;
    const auto randomise = [&]
    {
        InputEvents in;
        for (const auto& info : infos)
            in.addValue (0, info.id, std::uniform_real_distribution<double> (info.min_value, info.max_value) (random));
        OutputEvents out;
        params (p).flush (p.get(), in.get(), out.get());
    };
    for (const unsigned seed : { 1u, 2u, 3u, 4u })
    {
        SCOPED_TRACE (seed);
        random.seed (seed);
        randomise();
        MemoryStreams streams;
        ASSERT_TRUE (state (p).save (p.get(), &streams.out));
        // The expected values are read back from the plug-in and not taken from what was sent,
        // since stepped parameters are sent fractions that they cannot hold.
        std::vector<double> saved (count);
        for (uint32_t i = 0; i < count; ++i)
            params (p).get_value (p.get(), infos[i].id, &saved[i]);

        randomise();
        ASSERT_TRUE (state (p).load (p.get(), &streams.in));
        for (uint32_t i = 0; i < count; ++i)
        {
            double value = std::numeric_limits<double>::quiet_NaN();
            params (p).get_value (p.get(), infos[i].id, &value);
            // The tolerance is a ten-thousandth of the range, so a parameter spanning 48 units may
            // be off by 0.0048.
            EXPECT_NEAR (value, saved[i], 1.0e-4 * (infos[i].max_value - infos[i].min_value)) << infos[i].name << " not restored";
        }
    }
}

TEST_F (ClapHost, StateStreamFailuresAreReportedThreaded)
{
    PluginInstance p (factory(), host);
    OutputEvents out;
    flush (p, { { "outputGain", 5.0 } }, out);

    MemoryStreams failingWrite;
    failingWrite.failing = true;
    EXPECT_FALSE (state (p).save (p.get(), &failingWrite.out));

    // Reads in pieces of at most two bytes, so the refusals below are also tested with the state
    // arriving over many calls.
    auto load = [&] (std::vector<uint8_t> bytes, bool failing)
    {
        MemoryStreams streams (2);
        streams.bytes = std::move (bytes);
        streams.failing = failing;
        return state (p).load (p.get(), &streams.in);
    };

    const auto good = save (p);
    EXPECT_FALSE (load (good, true));
    EXPECT_FALSE (load ({}, false));
    EXPECT_FALSE (load ({ 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e' }, false));
    // The first half of a valid state: its header is right, but the document breaks off.
    EXPECT_FALSE (load (std::vector<uint8_t> (good.begin(), good.begin() + (long) good.size() / 2), false));

    // A processing instruction inside an element followed by text sends JUCE's parser into an
    // endless loop: the bytes must be refused before it sees them, not hang the host.
    const std::string crafted = "<Parameters><?p?>x</Parameters>";
    // Builds the same frame that a real state has, so that the refusal is due to the document and
    // not to its header: four magic bytes, the length with its lowest byte first, the text and a
    // closing zero that the length includes. The 31 characters here give a length of 32.
    std::vector<uint8_t> wrapped { 'V', 'C', '2', '!' };
    const auto length = (uint32_t) crafted.size() + 1;
    for (int shift = 0; shift < 32; shift += 8)
        wrapped.push_back ((uint8_t) (length >> shift));
    wrapped.insert (wrapped.end(), crafted.begin(), crafted.end());
    wrapped.push_back (0);
    EXPECT_FALSE (load (wrapped, false));
    // The value set before the refused loads is still there: a state that is turned down must
    // leave the parameters as they were. The last check shows that a good state still loads after
    // the failures.
    EXPECT_DOUBLE_EQ (valueOf (p, "outputGain"), 5.0);
    EXPECT_TRUE (load (good, false));
}

TEST_F (ClapHost, LatencyChangesUnderAutomationReachTheHostOnItsMainThreadThreaded)
{
    PluginInstance p (factory(), host);
    const auto& latency = p.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_TRUE (p.activate (48000.0, 512));
    const auto before = latency.get (p.get());

    // Pitch-shifter changes report a new latency from the audio thread while the host automates.
    const auto input = sine (2, 4800, 48000.0, 440.0, 0.1f);
    // With blocks of 512, the three events land at the starts of the first three blocks, so the
    // changes come one after another during processing and not all at once.
    p.process (input, 512, { { 0, idOf (p, "psEnabled"), 1.0 }, { 512, idOf (p, "psAlgorithm"), 1.0 }, { 1024, idOf (p, "psSemitones"), 7.0 } });
    host.pump (std::chrono::milliseconds (100));

    p.deactivate();
    ASSERT_TRUE (p.activate (48000.0, 512));
    const auto after = latency.get (p.get());
    // CLAP lets the latency change while a plug-in is being activated, so an active one has to ask
    // the host for a restart. The check goes both ways: a changed latency needs a request, and an
    // unchanged one must not cause any.
    EXPECT_EQ (host.restartRequests.load() > 0, after != before);
}

struct GuiHost
{
    const char* name;
    bool hostDrivesEventLoop;
};

class GuiEmbedding : public ::testing::TestWithParam<GuiHost>
{
};

TEST_P (GuiEmbedding, EmbedsTheEditorInTheHostsNativeWindowThreaded)
{
    if (! NativeParentWindow::canOpen())
        GTEST_SKIP() << "no X display";

    // Declared before the host and the instance, so the native window outlives the editor embedded
    // in it.
    const NativeParentWindow parent (1400, 930);
    ASSERT_TRUE (parent.isOpen());

    TestHost host ({ GetParam().hostDrivesEventLoop, true });
    {
        PluginInstance p (factory(), host);
        const auto& gui = p.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);

        EXPECT_TRUE (gui.is_api_supported (p.get(), nativeWindowApi, false));
        EXPECT_FALSE (gui.is_api_supported (p.get(), nativeWindowApi, true));
        EXPECT_FALSE (gui.is_api_supported (p.get(), foreignWindowApi, false));
        const char* api = nullptr;
        bool floating = true;
        ASSERT_TRUE (gui.get_preferred_api (p.get(), &api, &floating));
        EXPECT_STREQ (api, nativeWindowApi);
        EXPECT_FALSE (floating);
        EXPECT_FALSE (gui.create (p.get(), foreignWindowApi, false));

        ASSERT_TRUE (gui.create (p.get(), nativeWindowApi, false));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui.get_size (p.get(), &w, &h));
        EXPECT_EQ (std::pair (w, h), std::pair (1400u, 930u));
        EXPECT_TRUE (gui.can_resize (p.get()));
        clap_gui_resize_hints_t hints {};
        ASSERT_TRUE (gui.get_resize_hints (p.get(), &hints));
        EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
        // Cross multiplication compares the ratios without rounding and accepts reduced forms: 140
        // to 93 passes, as 140 times 930 and 93 times 1400 are both 130200. The casts keep large
        // hints from overflowing 32 bits.
        EXPECT_EQ ((uint64_t) hints.aspect_ratio_width * 930u, (uint64_t) hints.aspect_ratio_height * 1400u);

        const auto window = parent.asClapWindow();
        ASSERT_TRUE (gui.set_parent (p.get(), &window));
        ASSERT_TRUE (gui.show (p.get()));

        // The child window may appear some time after show returns, so this waits for up to about
        // two seconds and goes on as soon as it is there.
        for (int i = 0; i < 100 && parent.childCount() == 0; ++i)
            host.pump (std::chrono::milliseconds (20));
        EXPECT_EQ (parent.childCount(), 1u);
        host.pump (std::chrono::milliseconds (200));

        ASSERT_TRUE (gui.set_size (p.get(), 700, 465));
        ASSERT_TRUE (gui.get_size (p.get(), &w, &h));
        EXPECT_EQ (std::pair (w, h), std::pair (700u, 465u));
        host.pump (std::chrono::milliseconds (100));

        EXPECT_TRUE (gui.hide (p.get()));
        gui.destroy (p.get());
        host.pump (std::chrono::milliseconds (50));

        // A second editor after the first is gone, destroyed without ever being attached.
        ASSERT_TRUE (gui.create (p.get(), nativeWindowApi, false));
        gui.destroy (p.get());
    }
    EXPECT_THAT (host.getViolations(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P (ClapHost, GuiEmbedding, ::testing::Values (GuiHost { "HostDriven", true }, GuiHost { "OwnMessageThread", false }), [] (const auto& info)
                          { return std::string (info.param.name); });

#if VELMORIC2_HAVE_XTEST
// Touch and latch automation record a parameter only between a gesture's begin and end; the editor
// is embedded at the parent's origin at scale 1, and the parent at the screen's.
class ClapGestures : public ClapHost
{
protected:
    void SetUp() override
    {
        if (! NativeParentWindow::canOpen() || ! movePointerTo (0, 0))
            GTEST_SKIP() << "no X display with XTEST";
        // Forgiving, as hosts are (Xvfb without a window manager refuses some of JUCE's hints).
        previousXErrorHandler = XSetErrorHandler ([] (Display*, XErrorEvent*)
                                                  { return 0; });
        ASSERT_TRUE (parent.isOpen());
        ASSERT_TRUE (p.activate (48000.0, 512));
        // Assigned inside the assertion so that TearDown can tell whether there is an editor to
        // destroy.
        ASSERT_TRUE (created = gui.create (p.get(), nativeWindowApi, false));
        const auto window = parent.asClapWindow();
        ASSERT_TRUE (gui.set_parent (p.get(), &window));
        ASSERT_TRUE (gui.set_size (p.get(), 1400, 930));
        ASSERT_TRUE (gui.show (p.get()));
        host.pump (std::chrono::milliseconds (1500));
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp has skipped or failed halfway, so the editor
        // and the error handler are each undone only if they were set up. The handler goes back
        // after the editor is destroyed, so errors raised by that are still tolerated.
        if (created)
            gui.destroy (p.get());
        if (previousXErrorHandler != nullptr)
            XSetErrorHandler (previousXErrorHandler);
        ClapHost::TearDown();
    }

    // Runs 512 frames of silence and appends what the plug-in reports to out. The list keeps
    // growing over the calls, so a test clears it before the part it wants to judge.
    void processBlock (const std::vector<ParameterEvent>& events = {})
    {
        p.process (Signal (2, std::vector<float> (512, 0.0f)), 512, events, &out);
    }

    // A step of the user's hand, the host processing a block after it.
    void handStep (int x, int y, std::optional<bool> button = {})
    {
        // An empty button leaves the mouse button as it is. The editor has to handle the pointer
        // before the block runs, as it is that block which carries the resulting events to the
        // host.
        movePointerTo (x, y);
        if (button.has_value())
            setLeftButton (*button);
        host.pump (std::chrono::milliseconds (60));
        processBlock();
    }

    // Hovers first, then presses, drags in eight steps and lets go. Screen y grows downwards, so
    // an upward drag subtracts: 40 pixels move by 5 at a time, and 0 makes a plain click. The five
    // idle steps at the end give late events time to come out.
    void press (int x, int y, int dragUp = 0)
    {
        handStep (x, y);
        handStep (x, y, true);
        for (int step = 1; step <= 8; ++step)
            handStep (x, y - dragUp * step / 8);
        handStep (x, y - dragUp, false);
        for (int i = 0; i < 5; ++i)
            handStep (x, y - dragUp);
    }

    // Every value inside a gesture of its parameter, every gesture ended; the values per id.
    std::map<clap_id, int> framedValues() const
    {
        // Tracks whether a gesture is open for each id. std::exchange sets the new state and
        // returns the old one, so a second begin or a stray end is noticed at once, and an id seen
        // for the first time counts as closed.
        std::map<clap_id, bool> open;
        std::map<clap_id, int> values;
        for (const auto& e : out.events)
        {
            if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
                EXPECT_FALSE (std::exchange (open[e.id], true)) << "a begin inside a gesture on " << e.id;
            else if (e.type == CLAP_EVENT_PARAM_GESTURE_END)
                EXPECT_TRUE (std::exchange (open[e.id], false)) << "an end outside a gesture on " << e.id;
            else if (e.type == CLAP_EVENT_PARAM_VALUE)
            {
                ++values[e.id];
                EXPECT_TRUE (open[e.id]) << "the value " << e.value << " outside a gesture on " << e.id;
            }
        }
        for (const auto& [id, isOpen] : open)
            EXPECT_FALSE (isOpen) << "a gesture never ended on " << id;
        return values;
    }

    void expectNoGestures (const char* after) const
    {
        for (const auto& e : out.events)
            if (e.type != CLAP_EVENT_PARAM_VALUE)
            {
                // Looks the id up in reverse to name the parameter in the message, falling back to
                // the bare number if no row has it.
                const auto row = std::find_if (golden.begin(), golden.end(), [&] (const auto& r)
                                               { return idOf (p, r.id) == e.id; });
                ADD_FAILURE() << "a gesture on " << (row != golden.end() ? row->id : std::to_string (e.id)) << " after " << after;
            }
    }

    // A value inside its range for every parameter, at the block's start.
    std::vector<ParameterEvent> randomAutomation() const
    {
        // A fixed seed, so that a failure comes back with the same values on the next run.
        std::mt19937 random (48);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        std::vector<ParameterEvent> automation;
        for (const auto& row : golden)
        {
            clap_param_info_t info {};
            params (p).get_info (p.get(), (uint32_t) row.index, &info);
            automation.push_back ({ 0, info.id, info.min_value + (info.max_value - info.min_value) * unit (random) });
        }
        return automation;
    }

    // The editor's answers to a change on the host's main thread, and the blocks that hand them over.
    void settle()
    {
        // Pumps before processing in each round, so that what the editor does in answer to a
        // change can leave with the block that follows. Several rounds allow for answers that set
        // off further ones.
        for (int i = 0; i < 5; ++i)
        {
            host.pump (std::chrono::milliseconds (100));
            processBlock();
        }
    }

    // The order of these members matters. The window is built before the instance and destroyed
    // after it, so the editor does not lose its parent first; gui is initialised from p and must
    // follow it. The base class's host outlives them all.
    const NativeParentWindow parent { 1400, 930 };
    PluginInstance p { factory(), host };
    const clap_plugin_gui_t& gui = p.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    OutputEvents out;
    bool created = false;
    XErrorHandler previousXErrorHandler = nullptr;
};

// The user drives the embedded editor with the real pointer, the host processing a block between
// each of the hand's steps: each control kind's values reach the host inside its gestures.
TEST_F (ClapGestures, EditorEditsReachTheHostInsideGesturesAlone)
{
    press (60, 89); // the first tab, whichever the settings opened
    // Drops what the press on the tab produced, so that the first edit is judged on its own
    // events.
    out.events.clear();
    const struct
    {
        const char* name;
        int x, y, dragUp;
        const char* parameterID;
    } edits[] = {
        { "knob drag", 195, 325, 40, "compThreshold" },
        { "toggle", 225, 371, 0, "compAutoMakeup" },
        { "swap button", 647, 740, 0, "looperLimiterSwapped" },
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        press (edit.x, edit.y, edit.dragUp);
        // The call also checks how the gestures frame the values. Indexing the returned map gives
        // 0 for a parameter that sent nothing, which fails here with its name.
        EXPECT_GT (framedValues()[idOf (p, edit.parameterID)], 0) << edit.parameterID << " never reached the host";
        out.events.clear();
    }
}

// A state load brings no gesture back to the host, the editor open.
TEST_F (ClapGestures, StateLoadsBringNoGestureAlone)
{
    // Saved before the automation scatters the parameters, so that loading it gives the open
    // editor many changes to follow.
    const auto saved = save (p);
    processBlock (randomAutomation());
    settle();
    // The editor's answers to the automation have come in by now and are discarded; what is
    // collected from here on belongs to the load.
    out.events.clear();
    MemoryStreams streams;
    streams.bytes = saved;
    ASSERT_TRUE (state (p).load (p.get(), &streams.in));
    settle();
    expectNoGestures ("a state load");
}

// The host's automation of every parameter brings no gesture back. Disabled: the tempo-sync rate
// controls answer a host change of their partner or of sync/link by writing the other knob through
// its attachment, which frames each write as a gesture of its own.
TEST_F (ClapGestures, HostAutomationBringsNoGestureAlone)
{
    processBlock (randomAutomation());
    settle();
    expectNoGestures ("the host's automation");
}
#endif

TEST_F (ClapHost, EditorSizesKeepTheAspectWithinTheLimitsThreaded)
{
    if (! NativeParentWindow::canOpen())
        GTEST_SKIP() << "no X display";

    PluginInstance p (factory(), host);
    ASSERT_TRUE (p.activate (48000.0, 512));
    const auto& gui = p.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_TRUE (gui.create (p.get(), nativeWindowApi, false));

    // Pairs of an offered and an expected size. Where the shape is wrong, the side that leaves
    // less room decides: a width of 1000 gives a height of 1000 * 930 / 1400, about 664, and a
    // height of 700 gives a width of about 1054. The result is held between 700x465 and 2800x1860.
    const std::pair<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> cases[] = {
        { { 1400, 930 }, { 1400, 930 } },
        { { 2800, 1860 }, { 2800, 1860 } },
        { { 700, 465 }, { 700, 465 } },
        { { 5000, 5000 }, { 2800, 1860 } },
        { { 10, 10 }, { 700, 465 } },
        { { 1000, 930 }, { 1000, 664 } },
        { { 2100, 700 }, { 1054, 700 } },
        { { 0, 0 }, { 700, 465 } },
    };
    for (const auto& [offered, expected] : cases)
    {
        // Copied out of the table, because adjust_size writes its answer over the values it is
        // given.
        auto [w, h] = offered;
        ASSERT_TRUE (gui.adjust_size (p.get(), &w, &h));
        EXPECT_EQ (std::pair (w, h), expected) << offered.first << "x" << offered.second;
    }
    gui.destroy (p.get());
}

TEST_F (ClapHost, AHostChosenEditorSizeIsStoredWithTheStateAndReopensAtThatScaleThreaded)
{
    if (! NativeParentWindow::canOpen())
        GTEST_SKIP() << "no X display";

    const NativeParentWindow parent (2100, 1395);
    ASSERT_TRUE (parent.isOpen());
    std::vector<uint8_t> saved;
    {
        PluginInstance p (factory(), host);
        const auto& gui = p.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_TRUE (gui.create (p.get(), nativeWindowApi, false));
        const auto window = parent.asClapWindow();
        ASSERT_TRUE (gui.set_parent (p.get(), &window));
        ASSERT_TRUE (gui.show (p.get()));
        // Sizes a host imposes while the editor opens are not stored; after its scale check they are.
        host.pump (std::chrono::milliseconds (400));

        ASSERT_TRUE (gui.set_size (p.get(), 2100, 1395));
        host.pump (std::chrono::milliseconds (100));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui.get_size (p.get(), &w, &h));
        EXPECT_EQ (std::pair (w, h), std::pair (2100u, 1395u));
        gui.destroy (p.get());
        // Saved after the editor is destroyed, so the size must have been kept by the plug-in
        // itself. 2100x1395 is one and a half times 1400x930, a scale that the plain default could
        // not be mistaken for.
        saved = save (p);
    }

    PluginInstance restored (factory(), host);
    MemoryStreams streams;
    streams.bytes = saved;
    ASSERT_TRUE (state (restored).load (restored.get(), &streams.in));
    const auto& gui = restored.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_TRUE (gui.create (restored.get(), nativeWindowApi, false));
    uint32_t w = 0, h = 0;
    // Read straight after create, before a parent is set: a host uses this size to make the window
    // it will embed the editor in.
    ASSERT_TRUE (gui.get_size (restored.get(), &w, &h));
    EXPECT_EQ (std::pair (w, h), std::pair (2100u, 1395u));
    gui.destroy (restored.get());
    EXPECT_THAT (host.getViolations(), IsEmpty());
}

// Some hosts embed the editor in a small window first and set the size it asked for a moment later
// (or never); that passing size must neither be stored nor asked of the host. A host that keeps
// less room gets an editor of its size.
TEST_F (ClapHost, AnEditorFirstGivenASmallSizeOpensAndReopensAtItsScaleThreaded)
{
    if (! NativeParentWindow::canOpen())
        GTEST_SKIP() << "no X display";

    const NativeParentWindow parent (320, 200);
    ASSERT_TRUE (parent.isOpen());
    PluginInstance p (factory(), host);
    ASSERT_TRUE (p.activate (48000.0, 512));
    const auto& gui = p.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    struct Step
    {
        const char* name;
        std::pair<uint32_t, uint32_t> first;
        bool thenTheAskedSize;
    };
    const Step steps[] {
        { "briefly small", { 320, 200 }, true },
        { "small until closed", { 320, 200 }, false },
        { "less room", { 1050, 698 }, false },
    };
    // Zero means not yet known. The first round fills it in and the later ones compare with it, so
    // a passing size stored during an earlier round shows up as a different size asked for.
    std::pair<uint32_t, uint32_t> firstAsked {};
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        ASSERT_TRUE (gui.create (p.get(), nativeWindowApi, false));
        std::pair<uint32_t, uint32_t> asked;
        ASSERT_TRUE (gui.get_size (p.get(), &asked.first, &asked.second));
        if (firstAsked.first == 0)
            firstAsked = asked;
        EXPECT_EQ (asked, firstAsked) << "the stored scale is the one it opened with";

        const auto window = parent.asClapWindow();
        EXPECT_TRUE (gui.set_parent (p.get(), &window));
        EXPECT_TRUE (gui.set_size (p.get(), step.first.first, step.first.second));
        EXPECT_TRUE (gui.show (p.get()));
        // Taken after the small size has been set, so that the comparison covers the time in which
        // the editor settles and might ask for its own size back.
        const auto requestsBefore = host.resizeRequests.load();
        host.pump (std::chrono::milliseconds (400));
        EXPECT_EQ (host.resizeRequests.load(), requestsBefore) << "the passing size was asked of the host";

        std::pair<uint32_t, uint32_t> settled;
        if (step.thenTheAskedSize)
        {
            EXPECT_TRUE (gui.set_size (p.get(), asked.first, asked.second));
            host.pump (std::chrono::milliseconds (100));
            EXPECT_TRUE (gui.get_size (p.get(), &settled.first, &settled.second));
            EXPECT_EQ (settled, asked);
        }
        else if (step.first.first >= 700)
        {
            // Reached by the 1050x698 step alone. The 320x200 window is below the editor's
            // smallest size, 700x465, so for that step no final size is expected.
            EXPECT_TRUE (gui.get_size (p.get(), &settled.first, &settled.second));
            EXPECT_EQ (settled, step.first) << "the editor takes the room the host keeps";
        }
        gui.destroy (p.get());
        host.pump (std::chrono::milliseconds (50));
    }
}

#ifndef _WIN32
// A host that hides the window it embeds the editor in (Ardour does when its editor is closed), one
// that hides the editor, and one that destroys it: no tooltip of the editor's stays on screen.
namespace clap_cursor_errors
{
    // Global because Xlib takes a plain function pointer as its error handler, which cannot carry
    // any state. The test sets it back to zero before it starts counting.
    int badCursors = 0;
    int countBadCursor (Display*, XErrorEvent* event)
    {
        // Other errors are let through uncounted. Returning at all is what matters, as Xlib's
        // default handler would end the process.
        if (event->error_code == BadCursor)
            ++badCursors;
        return 0;
    }
} // namespace clap_cursor_errors

// The module's JUCE closes its display connection with its last instance and opens a new one for
// the next: the knobs' cursors of the second editor must be of the new connection (a host with
// Xlib's default error handler would end on a stale one).
TEST_F (ClapHost, AnEditorOpenedAfterTheLastInstanceClosedSetsLiveCursorsAlone)
{
    if (! NativeParentWindow::canOpen())
        GTEST_SKIP() << "no X display";
    const NativeParentWindow parent (1400, 930);
    ASSERT_TRUE (parent.isOpen());
    clap_cursor_errors::badCursors = 0;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("instance " + std::to_string (round + 1));
        // Local to the loop body, so the first instance is gone, and the module's last one with
        // it, before the second round begins.
        PluginInstance p (factory(), host);
        const auto& gui = p.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_TRUE (gui.create (p.get(), nativeWindowApi, false));
        const auto previous = XSetErrorHandler (clap_cursor_errors::countBadCursor);
        const auto window = parent.asClapWindow();
        ASSERT_TRUE (gui.set_parent (p.get(), &window));
        ASSERT_TRUE (gui.set_size (p.get(), 1400, 930));
        ASSERT_TRUE (gui.show (p.get()));
        host.pump (std::chrono::milliseconds (300));
        // Across the header's input gain knob and a panel's knobs, each setting its own cursor.
        for (const auto& [x, y] : { std::pair { 700, 10 }, { 195, 325 }, { 260, 325 }, { 195, 300 } })
        {
            parent.movePointerTo (x, y);
            host.pump (std::chrono::milliseconds (100));
        }
        gui.destroy (p.get());
        // X reports errors some time after the request that caused them, so the counting handler
        // stays in place until those from the last moves and from the destruction have had time to
        // arrive.
        host.pump (std::chrono::milliseconds (100));
        XSetErrorHandler (previous);
    }
    EXPECT_EQ (clap_cursor_errors::badCursors, 0);
}

TEST_F (ClapHost, NoTooltipOutlivesTheEditorHiddenOrDestroyedAlone)
{
    if (! NativeParentWindow::canOpen())
        GTEST_SKIP() << "no X display";

    const NativeParentWindow parent (1400, 930);
    ASSERT_TRUE (parent.isOpen());
    // No popup may be on the screen beforehand, as the counts below cover whatever popups are
    // shown and take them to be the editor's.
    ASSERT_EQ (zu::test::countShownPopupWindows(), 0);
    PluginInstance p (factory(), host);
    ASSERT_TRUE (p.activate (48000.0, 512));
    const auto& gui = p.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_TRUE (gui.create (p.get(), nativeWindowApi, false));
    const auto window = parent.asClapWindow();
    ASSERT_TRUE (gui.set_parent (p.get(), &window));
    ASSERT_TRUE (gui.set_size (p.get(), 1400, 930));
    ASSERT_TRUE (gui.show (p.get()));
    host.pump (std::chrono::milliseconds (300));

    // Onto the "<" slot button (its tip "Previous snapshot slot") from elsewhere, as a user would.
    const auto showTip = [&] (int offset)
    {
        // Starts away from the button, so that moving onto it is a new entry even if the pointer
        // was left there by the call before. The long wait after the second move gives the tip
        // time to appear.
        parent.movePointerTo (700, 10);
        host.pump (std::chrono::milliseconds (100));
        parent.movePointerTo (1158 - offset, 87 - offset);
        host.pump (std::chrono::milliseconds (1200));
        return zu::test::countShownPopupWindows();
    };
    // Hidden by the host's own window (the editor hears nothing of it), then by the editor's.
    const auto setShown = [&] (bool byHostWindow, bool shown)
    {
        if (byHostWindow)
            parent.setMapped (shown);
        else
            shown ? gui.show (p.get()) : gui.hide (p.get());
    };
    for (const bool byHostWindow : { true, false })
    {
        SCOPED_TRACE (byHostWindow ? "the host's window hidden" : "the editor hidden");
        // The tip must be seen first, or the count of zero after hiding would prove nothing. In
        // the second round this also shows that tips work again after the host's window has been
        // hidden and shown.
        ASSERT_EQ (showTip (0), 1) << "the slot button's tip is up";
        setShown (byHostWindow, false);
        host.pump (std::chrono::milliseconds (400));
        EXPECT_EQ (zu::test::countShownPopupWindows(), 0);
        setShown (byHostWindow, true);
        host.pump (std::chrono::milliseconds (200));
    }

    ASSERT_EQ (showTip (8), 1) << "shown again, the editor has its tips back";
    gui.destroy (p.get());
    host.pump (std::chrono::milliseconds (200));
    EXPECT_EQ (zu::test::countShownPopupWindows(), 0) << "the editor was destroyed";
}
#endif

TEST (ClapOwnMessageThread, RunsWhenTheHostOffersNoEventLoopThreaded)
{
    // This host offers no event loop, so the instance has to get its messages dispatched without
    // the host's timers, which the count of zero below confirms. The test does not use the
    // ClapHost fixture and therefore checks for violations itself at the end.
    TestHost host ({ false, false });
    std::vector<uint8_t> saved;
    {
        PluginInstance p (factory(), host);
        EXPECT_EQ (host.getTimerCount(), 0u);
        const auto& params = p.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        EXPECT_EQ (params.count (p.get()), (uint32_t) layoutSize);

        InputEvents in;
        OutputEvents out;
        in.addValue (0, expectedParameterId ("outputGain"), -2.0);
        params.flush (p.get(), in.get(), out.get());

        ASSERT_TRUE (p.activate (44100.0, 128));
        const auto output = p.process (sine (2, 4410, 44100.0, 440.0, 0.1f), 128);
        EXPECT_GT (peak (output), 0.05f);

        MemoryStreams streams;
        ASSERT_TRUE (p.extension<clap_plugin_state_t> (CLAP_EXT_STATE).save (p.get(), &streams.out));
        saved = streams.bytes;
        host.pump (std::chrono::milliseconds (30));
    }

    // Created after the first instance has gone, so whatever took the place of the host's loop has
    // to work a second time in the same process.
    PluginInstance restored (factory(), host);
    MemoryStreams streams;
    streams.bytes = saved;
    ASSERT_TRUE (restored.extension<clap_plugin_state_t> (CLAP_EXT_STATE).load (restored.get(), &streams.in));
    double value = 0.0;
    restored.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS).get_value (restored.get(), expectedParameterId ("outputGain"), &value);
    EXPECT_DOUBLE_EQ (value, -2.0);
    EXPECT_THAT (host.getViolations(), IsEmpty());
}
// Slot switches as a CLAP host drives them: events at their sample, real time paced by the clock
// with the host's main thread running, or offline (the render extension) as fast as it goes.
class ClapSlotSwitch : public ClapHost, public ::testing::WithParamInterface<zu::test::slot_switch::SwitchCase>
{
};

TEST_P (ClapSlotSwitch, FadesWhereverItLandsAndRecallsTheTargetInTheStreamThreaded)
{
    namespace ss = zu::test::slot_switch;
    // Events at their sample: offline, the second select at 0.5 s comes after the first switch's
    // fade-in even in blocks of 8192, which the whole block's start would still find under way.
    auto c = GetParam();
    c.secondTaken = c.secondTaken || c.offline;
    PluginInstance p (factory(), host);
    OutputEvents out;
    // Gives the starting slot an output gain of its own, -6, so that the final value tells which
    // slot was recalled. The limiter is off to keep its look-ahead out of the timing.
    flush (p, { { "limiterEnabled", 0.0 }, { "outputGain", -6.0 } }, out);
    if (c.offline)
        ASSERT_TRUE (p.extension<clap_plugin_render_t> (CLAP_EXT_RENDER).set (p.get(), CLAP_RENDER_OFFLINE));
    ASSERT_TRUE (p.activate (ss::sampleRate, (uint32_t) c.block));
    const auto latency = (int) p.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY).get (p.get());

    const auto frames = (size_t) ss::renderLength (c);
    Signal input (2, std::vector<float> (frames));
    for (auto& channel : input)
        for (size_t i = 0; i < frames; ++i)
            channel[i] = ss::input ((int) i);
    std::vector<ParameterEvent> events { { (uint32_t) ss::firstSwitchAt, idOf (p, "selectSlotB"), 1.0 } };
    if (c.twoSwitches)
        events.push_back ({ (uint32_t) ss::secondSwitchAt, idOf (p, "selectSlotA"), 1.0 });
    // The last argument sets the pace: 0 renders as fast as possible, while the sample rate keeps
    // the render in step with the clock and leaves the main thread time to do its part.
    const auto output = p.process (input, (uint32_t) c.block, events, nullptr, false, c.offline ? 0.0 : ss::sampleRate);

    // In real time a switch may come later by one block plus a quarter of a second; offline no
    // delay is allowed, so the switch must fall exactly where it is expected.
    const auto realTimeSlack = c.block + (int) (0.25 * ss::sampleRate);
    ss::expectSwitches (output[0], c, latency, c.offline ? 0 : realTimeSlack, true);
    // Back at -6 if the second switch was taken and returned to slot A; otherwise slot B is the
    // one in force, with the default of 0.
    EXPECT_DOUBLE_EQ (valueOf (p, "outputGain"), c.twoSwitches && c.secondTaken ? -6.0 : 0.0);
}

INSTANTIATE_TEST_SUITE_P (HostBlocks, ClapSlotSwitch, ::testing::ValuesIn (zu::test::slot_switch::switchCases()), zu::test::slot_switch::switchCaseName);

// The parameter selects offline rendering when true and a render paced by the clock when false.
class ClapHostChangesAfterASelect : public ClapHost, public ::testing::WithParamInterface<bool>
{
};

// Select slot C at frame 0, then Reverb Enabled at frame 1 and Tremolo Enabled at frame 2 of the
// same call: both stay, the plug-in never tells the host otherwise, and a state saved afterwards
// brings them back.
TEST_P (ClapHostChangesAfterASelect, StayAfterTheRecallAndAreSavedThreaded)
{
    PluginInstance p (factory(), host);
    if (GetParam())
        ASSERT_TRUE (p.extension<clap_plugin_render_t> (CLAP_EXT_RENDER).set (p.get(), CLAP_RENDER_OFFLINE));
    ASSERT_TRUE (p.activate (48000.0, 64));
    // 400 blocks of 64 frames, a little over half a second, so that the recall has finished well
    // before the values are read.
    const auto input = sine (2, 400 * 64, 48000.0, 220.0, 0.25f);
    OutputEvents out;
    const auto reverb = idOf (p, "reverbEnabled"), tremolo = idOf (p, "tremoloEnabled");
    // The three events share the first block, so the two switches are set just after the slot was
    // asked for. A recall that simply wrote the slot's contents over the parameters would undo
    // them.
    p.process (input, 64, { { 0, idOf (p, "selectSlotC"), 1.0 }, { 1, reverb, 1.0 }, { 2, tremolo, 1.0 } }, &out, false, GetParam() ? 0.0 : 48000.0);

    EXPECT_EQ (valueOf (p, "reverbEnabled"), 1.0);
    EXPECT_EQ (valueOf (p, "tremoloEnabled"), 1.0);
    EXPECT_EQ (valueOf (p, "selectSlotC"), 1.0);
    for (const auto& e : out.events)
    {
        // The recall may report other parameters to the host, so just the two that the host set
        // itself are judged here.
        if (e.type == CLAP_EVENT_PARAM_VALUE && (e.id == reverb || e.id == tremolo))
        {
            EXPECT_EQ (e.value, 1.0) << "the plug-in told the host " << e.value;
        }
    }

    const auto saved = save (p);
    PluginInstance restored (factory(), host);
    MemoryStreams streams;
    streams.bytes = saved;
    ASSERT_TRUE (state (restored).load (restored.get(), &streams.in));
    // The saved state must contain the values as they stood after the host's changes, and not the
    // contents that slot C had when it was recalled.
    EXPECT_EQ (valueOf (restored, "reverbEnabled"), 1.0);
    EXPECT_EQ (valueOf (restored, "tremoloEnabled"), 1.0);
    EXPECT_EQ (valueOf (restored, "selectSlotC"), 1.0);
}

INSTANTIATE_TEST_SUITE_P (RenderModes, ClapHostChangesAfterASelect, ::testing::Values (false, true), zu::test::slot_switch::renderModeName);
} // namespace
