#include "FuzzProcessor.h"

// A host's state blob, as setStateInformation receives it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& harness = zu::fuzz::FuzzProcessor::get();
    harness.forgetSlots();
    harness.processor().setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));
    harness.saveAndPlay();
    return 0;
}
