/*
 * Tells a focus that moved within the editor from one that left it, and keeps the box's edit open
 * in the second case.
 */
#include "editor/SliderTextBox.h"

bool SliderTextBox::keyPressed (const juce::KeyPress& key)
{
    auto* editor = getCurrentTextEditor();

    // A key the focused text editor declined bubbles up to here; forwarding it would offer it
    // twice.
    if (editor == nullptr || editor->hasKeyboardFocus (true))
        return false;

    return editor->keyPressed (key);
}

bool SliderTextBox::isFocusWithTheHost()
{
    return juce::Component::getCurrentlyFocusedComponent() == nullptr;
}

void SliderTextBox::textEditorFocusLost (juce::TextEditor& editor)
{
    if (! isFocusWithTheHost())
        juce::Label::textEditorFocusLost (editor);
}

void SliderTextBox::textEditorTextChanged (juce::TextEditor& editor)
{
    if (! isFocusWithTheHost())
        juce::Label::textEditorTextChanged (editor);
}
