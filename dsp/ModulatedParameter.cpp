/*
 * Reads a parameter as its stored base value plus an engine offset, held within the range.
 * attach() finds the engine reference, the range and the parameter index; getModulatedValue() then
 * loads the engine pointer afresh on each call, so it follows an engine that is swapped or absent.
 */
#include "dsp/ModulatedParameter.h"
#include "modulation/ModulationEngine.h"

namespace zu::dsp
{
void ModulatedParameter::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& id)
{
    parameterID = id;
    engineReference = nullptr;
    parameterIndex = -1;

    if (tree == nullptr)
        return;

    if (auto* provider = dynamic_cast<const modulation::EngineProvider*> (&tree->processor))
        engineReference = &provider->getModulationEngineReference();

    if (auto* parameter = tree->getParameter (id))
    {
        const auto& range = parameter->getNormalisableRange();
        minimum = range.start;
        maximum = range.end;
        parameterIndex = parameter->getParameterIndex();
    }
}

float ModulatedParameter::getModulatedValue() const noexcept
{
    const auto base = baseValue.load (std::memory_order_relaxed);
    auto* engine = engineReference != nullptr ? engineReference->load (std::memory_order_acquire) : nullptr;

    // Without an engine the base goes out as stored, not clamped.
    if (engine == nullptr || parameterID.isEmpty())
        return base;

    const auto offset = parameterIndex >= 0 ? engine->getModulationOffset (parameterIndex)
                                            : engine->getModulationOffset (parameterID);
    const auto value = base + offset;

    // Written so that a NaN sum lands on the range instead of passing through.
    if (! (value >= minimum))
        return minimum;
    // A base of 0.9 plus an offset of 0.3 gives 1.2, which a range of 0 to 1 turns into 1.
    if (! (value <= maximum))
        return maximum;
    return value;
}
} // namespace zu::dsp
