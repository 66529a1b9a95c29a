#include "gui/shell/PreTabContent.h"

namespace zu::gui
{
namespace
{
    // Member order. The panel classes join here as they land: a create and a set-up each.
    std::vector<TabContentBase::PanelEntry> preEntries()
    {
        return {
            { "Noise gate", {}, {}, {}, {}, {} },
            { "Pre compressor", "pre compressor", {}, {}, {}, {} },
            { "Pre flanger", "pre flanger", {}, {}, {}, {} },
            { "Pre phaser", "pre phaser", {}, {}, {}, {} },
            { "Pre wah", "pre wah", {}, {}, {}, {} },
            { "Pitch shifter", {}, {}, {}, {}, {} },
            { "Test player", {}, {}, {}, {}, {} },
            { "Test generator", {}, {}, {}, {}, {} },
        };
    }

    using P = PreTabContent;

    const std::vector<int> setUpOrder { P::noiseGate, P::preCompressor, P::pitchShifter, P::preFlanger, P::prePhaser, P::preWah, P::testPlayer, P::testGenerator };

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

PreTabContent::PreTabContent (zuCustomLookAndFeel& lf)
    : TabContentBase (lf,
                      preEntries(),
                      { setUpOrder,
                        setUpOrder,
                        { P::noiseGate, P::preCompressor, P::preFlanger, P::prePhaser, P::preWah, P::pitchShifter, P::testPlayer, P::testGenerator },
                        { P::testPlayer, P::testGenerator, P::noiseGate, P::preCompressor, P::pitchShifter, P::preFlanger, P::prePhaser, P::preWah } })
{
}

void PreTabContent::setModulationManager (modulation::zuModulationManager* manager)
{
    for (int i = 0; i < getNumPanels(); ++i)
        if (auto* panel = getPanel (i))
            panel->setModulationManager (manager);
}

void PreTabContent::setHostParameterMenuCallback (ParameterMenuCallback callback)
{
    hostParameterMenuCallback = std::move (callback);
    passMenuTo (testPlayer);
}

std::vector<juce::Rectangle<int>> PreTabContent::computeAreas() const
{
    return gridAreas (preGrid);
}

void PreTabContent::panelSetUp (int index)
{
    if (index == testPlayer)
        passMenuTo (index);
}

void PreTabContent::passMenuTo (int index)
{
    auto* panel = getPanel (index);
    const auto& take = getEntry (index).takeParameterMenu;
    if (panel != nullptr && take && hostParameterMenuCallback)
        take (*panel, hostParameterMenuCallback);
}
} // namespace zu::gui
