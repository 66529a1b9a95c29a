/*
 * Supplies the panel tables of the pre stage to TabContentBase and adds two connections of its
 * own: the modulation manager and the host's parameter menu. The entries, the grid and the Panel
 * enum share one index, while separate lists decide in which order panels are created, set up,
 * given their context and reported. The menu callback is stored here and reaches the test player
 * either when it is set or when the panel has been set up, whichever comes later. The modulation
 * manager is not stored, so it must be passed after createPanels.
 */
#include "gui/shell/PreTabContent.h"

#include "core/ParameterIds.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/loopers/TestAudioGeneratorComponent.h"
#include "gui/loopers/TestAudioPlayerComponent.h"
#include "gui/panels/pre/CompressorComponent.h"
#include "gui/panels/pre/FlangerComponent.h"
#include "gui/panels/pre/NoiseGateComponent.h"
#include "gui/panels/pre/PhaserComponent.h"
#include "gui/panels/pre/PitchShifterComponent.h"
#include "gui/panels/pre/WahComponent.h"

namespace zu::gui
{
namespace
{
    using Processor = ZuEffectAudioProcessor;

    // Extends the standard entry with the two optional hooks that entry() leaves empty. The casts
    // in them are valid because the same entry creates the panel as a TestAudioPlayerComponent, so
    // the hooks must never be called with another entry's panel.
    TabContentBase::PanelEntry testPlayerEntry()
    {
        auto result = TabContentBase::entry<TestAudioPlayerComponent> ("Test player", {}, [] (auto& panel, Processor& p)
                                                                       { panel.setup (&p.effectChain.testPlayer, &p.parameters); });
        // The explicit TransportMenuCallback wrapper picks the overload meant for this callback
        // type.
        result.takeParameterMenu = [] (RandomizableEffectComponent& panel, const TabContentBase::ParameterMenuCallback& callback)
        { static_cast<TestAudioPlayerComponent&> (panel).setHostParameterMenuCallback (looperpanel::TransportMenuCallback (callback)); };
        result.applyThemeColours = [] (RandomizableEffectComponent& panel)
        { static_cast<TestAudioPlayerComponent&> (panel).applyThemeColours(); };
        return result;
    }

    // Member order.
    std::vector<TabContentBase::PanelEntry> preEntries()
    {
        using T = TabContentBase;
        // Entry positions must match the Panel enum: the test player is seventh here and has the
        // value 6. Compressor, flanger, phaser and wah are classes shared with the Post tab, so
        // the effect object and the prefix choose the pre instance.
        return {
            T::entry<NoiseGateComponent> ("Noise gate", {}, [] (auto& panel, Processor& p)
                                          { panel.setup (&p.effectChain.noiseGate, &p.parameters); }),
            T::entry<CompressorComponent> ("Pre compressor", "pre compressor", [] (auto& panel, Processor& p)
                                           { panel.setup (&p.effectChain.compressor, &p.parameters, zu::ids::prefix::compressor); }),
            T::entry<FlangerComponent> ("Pre flanger", "pre flanger", [] (auto& panel, Processor& p)
                                        { panel.setup (&p.effectChain.flanger, &p.parameters, zu::ids::prefix::flanger); }),
            T::entry<PhaserComponent> ("Pre phaser", "pre phaser", [] (auto& panel, Processor& p)
                                       { panel.setup (&p.effectChain.phaser, &p.parameters, zu::ids::prefix::phaser); }),
            T::entry<WahComponent> ("Pre wah", "pre wah", [] (auto& panel, Processor& p)
                                    { panel.setup (&p.effectChain.wah, &p.parameters, zu::ids::prefix::wah); }),
            T::entry<PitchShifterComponent> ("Pitch shifter", {}, [] (auto& panel, Processor& p)
                                             { panel.setup (&p.effectChain.pitchShifter, &p.parameters); }),
            testPlayerEntry(),
            T::entry<TestAudioGeneratorComponent> ("Test generator", {}, [] (auto& panel, Processor& p)
                                                   { panel.setup (&p.effectChain.testGenerator, &p.parameters); }),
        };
    }

    using PreTab = PreTabContent;

    // Serves for both creation and set-up. It places the pitch shifter right after the compressor,
    // whereas in the enum it follows the wah. As set-up adds the children, this is also their
    // stacking order, from back to front.
    const std::vector<int> setUpOrder { PreTab::noiseGate, PreTab::preCompressor, PreTab::pitchShifter, PreTab::preFlanger, PreTab::prePhaser, PreTab::preWah, PreTab::testPlayer, PreTab::testGenerator };

    // Listed in Panel order, not from top to bottom: the noise gate comes first but lies in row 1,
    // and the test player, at index 6, lies in row 0. In row 1 the gate ends at 20 + 125 = 145,
    // the compressor spans 155 to 505 and the pitch shifter starts at 510.
    const std::vector<TabContentBase::GridPlace> preGrid {
        { 1, 20, 125 },
        { 1, 155, 350 },
        { 2, 20, 370 },
        { 2, 400, 415 },
        { 2, 825, 320 },
        { 1, 510, 475 },
        { 0, 20, 480 },
        { 0, 510, 250 },
    };
} // namespace

// The last list makes getPanelBounds report the test player and generator first, although they are
// created and set up last.
PreTabContent::PreTabContent (zuCustomLookAndFeel& lf)
    : TabContentBase (lf,
                      preEntries(),
                      { setUpOrder,
                        setUpOrder,
                        { PreTab::noiseGate, PreTab::preCompressor, PreTab::preFlanger, PreTab::prePhaser, PreTab::preWah, PreTab::pitchShifter, PreTab::testPlayer, PreTab::testGenerator },
                        { PreTab::testPlayer, PreTab::testGenerator, PreTab::noiseGate, PreTab::preCompressor, PreTab::pitchShifter, PreTab::preFlanger, PreTab::prePhaser, PreTab::preWah } })
{
}

// Slots without a panel are skipped, so a call before createPanels reaches nobody and has to be
// repeated afterwards.
void PreTabContent::setModulationManager (modulation::zuModulationManager* manager)
{
    for (int i = 0; i < getNumPanels(); ++i)
        if (auto* panel = getPanel (i))
            panel->setModulationManager (manager);
}

// Kept as a member because the tab may not be built yet; panelSetUp then delivers it later.
void PreTabContent::setHostParameterMenuCallback (ParameterMenuCallback callback)
{
    hostParameterMenuCallback = std::move (callback);
    passMenuTo (testPlayer);
}

std::vector<juce::Rectangle<int>> PreTabContent::computeAreas() const
{
    return gridAreas (preGrid);
}

// Called by createPanels for each panel once its controls are configured; the test player alone
// needs the callback.
void PreTabContent::panelSetUp (int index)
{
    if (index == testPlayer)
        passMenuTo (index);
}

// Does nothing until the panel, its hook and a callback are all present, which lets both callers
// use it without checking. An empty callback is not passed on, so a panel that already took one
// keeps it.
void PreTabContent::passMenuTo (int index)
{
    auto* panel = getPanel (index);
    const auto& take = getEntry (index).takeParameterMenu;
    if (panel != nullptr && take && hostParameterMenuCallback)
        take (*panel, hostParameterMenuCallback);
}
} // namespace zu::gui
