#include "StateTestSupport.h"
#include "support/AudioClock.h"
#include "support/MessagePump.h"

namespace
{
// Listens as JUCE's VST3 wrapper does: a change that reaches it while it is still delivering a
// host's own change is taken for an echo of that change and never reaches the host.
struct EchoDroppingHost : juce::AudioProcessorListener
{
    explicit EchoDroppingHost (juce::AudioProcessor& p)
        : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            shown.push_back (parameter->getValue());
        processor.addListener (this);
    }

    ~EchoDroppingHost() override { processor.removeListener (this); }

    void set (const juce::String& id, float value)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->paramID == id)
            {
                const juce::ScopedValueSetter<int> delivering (deliveredIndex, parameter->getParameterIndex());
                shown[(size_t) deliveredIndex] = value;
                parameter->setValueNotifyingHost (value);
            }
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (deliveredIndex >= 0 && index != deliveredIndex)
            ++dropped;
        else
            shown[(size_t) index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<float> shown;
    int deliveredIndex = -1;
    int dropped = 0;
};
// A processor takes its wrapper's kind when it is made, as JUCE's VST3 wrapper makes it.
struct MadeAsVst3
{
    MadeAsVst3() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3); }
    ~MadeAsVst3() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};
} // namespace

// A VST3 host that selects a slot while no audio runs gets the switch on the message thread; the
// recalled values and the other select switches must reach it after its own change, or the host
// shows values the plug-in no longer holds and a state saved then disagrees with it.
TEST (HostParameterEcho, ASlotSelectedByTheHostWithoutAudioReportsEveryRecalledValue)
{
    const MadeAsVst3 asVst3;
    zu::test::PreparedProcessor p;
    zu::test::letTheAudioStop();
    p.set ("inputGain", 6.0f);
    p.set ("compThreshold", -30.0f);

    EchoDroppingHost host (p.processor);
    host.set ("selectSlotC", 1.0f);
    zu::test::pumpMessages();
    EXPECT_EQ (p.processor.slotManager.getCurrentSlot(), 2);
    EXPECT_FLOAT_EQ (p.get ("inputGain"), 0.0f) << "slot C starts from the defaults";

    EXPECT_EQ (host.dropped, 0) << "changes made while the host's own was delivered";
    const auto& all = p.processor.getParameters();
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ (host.shown[(size_t) i], all[i]->getValue()) << dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i])->paramID;

    host.set ("selectSlotA", 1.0f);
    zu::test::pumpMessages();
    EXPECT_EQ (p.processor.slotManager.getCurrentSlot(), 0);
    EXPECT_FLOAT_EQ (p.get ("inputGain"), 6.0f);
    EXPECT_EQ (host.dropped, 0);
    EXPECT_EQ (host.shown[(size_t) p.parameter ("inputGain").getParameterIndex()], p.parameter ("inputGain").getValue());
}
