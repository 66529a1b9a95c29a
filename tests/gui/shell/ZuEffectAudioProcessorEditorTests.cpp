#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/shell/ZuEffectAudioProcessorEditor.h"

TEST (ZuEffectAudioProcessorEditor, OpensAtTheBaseSizeAndScalesWithinHalfToDoubleAtItsAspectRatio)
{
    ZuEffectAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), ZuEffectAudioProcessorEditor::baseWidth);
    EXPECT_EQ (editor->getHeight(), ZuEffectAudioProcessorEditor::baseHeight);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 700);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2800);
    EXPECT_EQ (constrainer->getMinimumHeight(), 465);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1860);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1400.0 / 930.0);
}

TEST (ZuEffectAudioProcessorEditor, TakesTheProcessorsNotificationsThroughTheCoreInterface)
{
    ZuEffectAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* notifications = dynamic_cast<zu::core::EditorNotifications*> (editor.get());
    ASSERT_NE (notifications, nullptr) << "the processor would never refresh this editor's header";

    notifications->refreshHeaderSettings();
    EXPECT_EQ (dynamic_cast<ZuEffectAudioProcessorEditor&> (*editor).getHeaderRefreshCount(), 1);
}
