#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <memory>

namespace
{
/** Counts the changes of children and of bounds, on the editor and every component in it,
    that happen while the editor is visible: work that reaches the window as it closes.
*/
class VisibleWorkCounter : public juce::ComponentListener
{
public:
    explicit VisibleWorkCounter (juce::Component& editorToWatch) : editor (editorToWatch)
    {
        watch (editor);
    }

    void componentChildrenChanged (juce::Component& component) override { count (component); }
    void componentMovedOrResized (juce::Component& component, bool, bool) override { count (component); }
    void componentBeingDeleted (juce::Component& component) override { component.removeComponentListener (this); }

    int changes = 0;
    juce::StringArray changed;

private:
    void watch (juce::Component& component)
    {
        component.addComponentListener (this);

        for (auto* child : component.getChildren())
            watch (*child);
    }

    void count (juce::Component& component)
    {
        if (editor.isVisible())
        {
            ++changes;
            changed.add (typeid (component).name());
        }
    }

    juce::Component& editor;
};
} // namespace

TEST (EditorClosing, DestructionDoesNoLayoutWhileTheEditorIsVisible)
{
    AudioPluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setVisible (true);

    VisibleWorkCounter counter (*editor);
    editor.reset();

    // Detaching the look and feel while visible would rebuild the tuning slider's text box.
    EXPECT_EQ (counter.changes, 0) << counter.changed.joinIntoString (", ");
}
