#include "FuzzProcessor.h"

// A preset file's bytes, as the editor's preset loading passes them on.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& harness = zu::fuzz::FuzzProcessor::get();
    harness.forgetSlots();
    harness.processor().loadPresetData (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));
    harness.saveAndPlay (zu::fuzz::FuzzProcessor::Save::preset);
    return 0;
}
