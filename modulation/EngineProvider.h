#pragma once

#include <atomic>

namespace zu::modulation
{
class ModulationEngine;

// The slot through which a processor's effects reach that processor's modulation engine. It is
// empty while the chain is bound and prepared, so values read there are unmodulated.
using EngineReference = std::atomic<ModulationEngine*>;

// Implemented by the processor that owns the parameter store: value holders find their engine
// through the store's processor, so two processors in one process never share modulation.
class EngineProvider
{
public:
    virtual ~EngineProvider() = default;
    virtual const EngineReference& getModulationEngineReference() const noexcept = 0;
};
} // namespace zu::modulation
