#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider's text box that also works where the host keeps the keyboard focus in a window of
    its own and forwards the keys it receives to the editor's window (GTK's and Qt's sockets,
    JUCE's LV2 hosting): while the user types, the box stays open when the focus leaves the
    editor altogether, and takes the keys that then arrive without focus. It closes as any box
    does: on Return, Escape or a click elsewhere in the editor. Message thread.
*/
class SliderTextBox : public juce::Label
{
public:
    /** Whether the keyboard focus lies outside the editor's window, with the host: a window
        that loses the focus leaves no component focused.
    */
    static bool isFocusWithTheHost();

    /** A key that reaches the box while it is open but its text editor has no focus goes to the
        text editor, as if it had the focus.
    */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Closes the box when the focus moves to another part of the editor; keeps it open when the
        focus left the editor's window (to the host's).
    */
    void textEditorFocusLost (juce::TextEditor& editor) override;

    /** Takes a change typed while the focus is outside the editor's window as typing goes on;
        a Label would take it as the end of the edit.
    */
    void textEditorTextChanged (juce::TextEditor& editor) override;

    /** The wheel belongs to the slider, not to its box. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
};
