/*
 * Holds the panel table and the helpers that the panel tests share. An entry's kind chooses the
 * component type, and its prefix both starts the parameter IDs and, by a trailing "2", chooses the
 * second instance of the effect in the chain. buildPanel turns an entry into a sized and wired
 * panel, effectFor finds the effect behind it, and collectControls lists its controls with their
 * IDs. Panels get pointers to the look and feel and into the processor, so both must outlive them.
 */
#pragma once

#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/pre/CompressorComponent.h"
#include "gui/panels/pre/FlangerComponent.h"
#include "gui/panels/pre/NoiseGateComponent.h"
#include "gui/panels/pre/PhaserComponent.h"
#include "gui/panels/pre/WahComponent.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/support/PanelWiring.h"

namespace zu::test
{
enum class PanelKind
{
    gate,
    compressor,
    flanger,
    phaser,
    wah
};

// One panel as a tab builds it: its prefix and its width at scale 1 (all are 135 high).
struct PanelCase
{
    PanelKind kind;
    // Empty for the gate, which has a single instance and is set up without a prefix.
    const char* prefix;
    int width;
};

// Lets SCOPED_TRACE name the panel in failure messages. The gate's empty prefix would print
// nothing, so it appears as "denoise".
inline std::ostream& operator<< (std::ostream& os, const PanelCase& c)
{
    return os << (c.prefix[0] != 0 ? c.prefix : "denoise");
}

// Tests also pick entries by index, 0 for the gate and 3 to 6 for the flangers and phasers, so
// inserting or reordering entries means changing those indexes.
inline const PanelCase allPanels[] {
    { PanelKind::gate, "", 125 },
    { PanelKind::compressor, "comp", 350 },
    { PanelKind::compressor, "comp2", 350 },
    { PanelKind::flanger, "flanger", 370 },
    { PanelKind::flanger, "flanger2", 370 },
    { PanelKind::phaser, "phaser", 415 },
    { PanelKind::phaser, "phaser2", 415 },
    { PanelKind::wah, "wah", 320 },
    { PanelKind::wah, "wah2", 320 },
};

// Returns a reference into the processor's chain through the common base, so one loop can set
// peaks on different effects.
inline dsp::EffectContract& effectFor (ZuEffectAudioProcessor& processor, const PanelCase& c)
{
    auto& chain = processor.effectChain;
    const bool post = juce::String (c.prefix).endsWith ("2");
    switch (c.kind)
    {
        case PanelKind::gate:
            return chain.noiseGate;
        case PanelKind::compressor:
            return post ? chain.compressor2 : chain.compressor;
        case PanelKind::flanger:
            return post ? chain.flanger2 : chain.flanger;
        case PanelKind::phaser:
            return post ? chain.phaser2 : chain.phaser;
        case PanelKind::wah:
            return post ? chain.wah2 : chain.wah;
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return chain.noiseGate;
}

// Constructs and sets the panel up in the tab contents' order: setup, states, controls, context.
inline std::unique_ptr<gui::EffectPanelFrame> buildPanel (const PanelCase& c, zuCustomLookAndFeel& lf, ZuEffectAudioProcessor& processor, bool withSetup = true)
{
    auto& chain = processor.effectChain;
    auto* store = &processor.parameters;
    const bool post = juce::String (c.prefix).endsWith ("2");
    std::unique_ptr<gui::EffectPanelFrame> panel;
    switch (c.kind)
    {
        case PanelKind::gate:
        {
            // Setup is called on the concrete type, before the pointer moves into the base-class
            // one. The gate's setup takes no prefix.
            auto p = std::make_unique<gui::NoiseGateComponent> (&lf);
            if (withSetup)
                p->setup (&chain.noiseGate, store);
            panel = std::move (p);
            break;
        }
        case PanelKind::compressor:
        {
            auto p = std::make_unique<gui::CompressorComponent> (&lf);
            if (withSetup)
                p->setup (post ? &chain.compressor2 : &chain.compressor, store, c.prefix);
            panel = std::move (p);
            break;
        }
        case PanelKind::flanger:
        {
            auto p = std::make_unique<gui::FlangerComponent> (&lf);
            if (withSetup)
                p->setup (post ? &chain.flanger2 : &chain.flanger, store, c.prefix);
            panel = std::move (p);
            break;
        }
        case PanelKind::phaser:
        {
            auto p = std::make_unique<gui::PhaserComponent> (&lf);
            if (withSetup)
                p->setup (post ? &chain.phaser2 : &chain.phaser, store, c.prefix);
            panel = std::move (p);
            break;
        }
        case PanelKind::wah:
        {
            auto p = std::make_unique<gui::WahComponent> (&lf);
            if (withSetup)
                p->setup (post ? &chain.wah2 : &chain.wah, store, c.prefix);
            panel = std::move (p);
            break;
        }
    }
    // Without setup the panel is neither bound nor wired, only constructed and sized.
    if (withSetup)
        wireAsItsOwnerDoes (*panel, processor);
    // Fractions are cut: at 0.75 the gate is 93 by 101, from 93.75 by 101.25.
    panel->setSize (static_cast<int> (c.width * lf.uiScale), static_cast<int> (135 * lf.uiScale));
    return panel;
}

// Every randomizable control below root with the parameter IDs it carries.
struct FoundControl
{
    // Not owned, so it is valid only while the panel lives.
    juce::Component* component;
    // One ID, or the low and then the high one for a two-value slider; expectFollowsParameter
    // relies on that order.
    juce::StringArray ids;
    juce::StringArray tags;
};

// Adds matches depth first, a parent before its children. The root itself is not tested.
inline void collectControls (juce::Component& root, std::vector<FoundControl>& found)
{
    for (auto* child : root.getChildren())
    {
        if (auto* s = dynamic_cast<zuRandomizableSlider*> (child))
            found.push_back ({ s, { s->parameterID }, s->groupTags });
        else if (auto* b = dynamic_cast<zuRandomizableButton*> (child))
            found.push_back ({ b, { b->parameterID }, b->groupTags });
        else if (auto* c = dynamic_cast<zuRandomizableComboBox*> (child))
            found.push_back ({ c, { c->parameterID }, c->groupTags });
        else if (auto* r = dynamic_cast<gui::TwoValueRotarySlider*> (child))
            found.push_back ({ r, { r->lowParameterID, r->highParameterID }, r->groupTags });
        // Runs for matched controls and plain containers alike, so nested controls are found as
        // well.
        collectControls (*child, found);
    }
}

// Takes a value from 0 to 1 and notifies listeners, which is how bound controls follow. An unknown
// ID fails the test but returns only from this helper.
inline void setNormalised (ZuEffectAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (value);
}

inline float normalised (ZuEffectAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);
    // -1 lies outside the 0 to 1 range, so an unknown ID cannot pass for a real value.
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}
} // namespace zu::test
