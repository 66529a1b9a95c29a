#include "FuzzProcessor.h"

// The text of a "Modulation" section, read through the state's own document reader and restored
// into the modulation manager as a state load does.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1024 * 1024)
        return -1;

    juce::MemoryOutputStream blob;
    blob.writeInt (0x21324356);
    blob.writeInt ((int) size + 1);
    blob.write (data, size);
    blob.writeByte (0);

    auto& harness = zu::fuzz::FuzzProcessor::get();
    harness.forgetSlots();
    const auto xml = zu::core::StateSerializer::readDocument (blob.getData(), (int) blob.getDataSize());
    harness.processor().modulationManager.restoreFromXml (xml.get());
    harness.saveAndPlay();
    return 0;
}
