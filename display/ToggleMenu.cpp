/*
 * Builds a popup menu of the display's toggles with a submenu of tilts. Ticks are read from the
 * processor while the menu is built, so it has to be built anew to show later changes; a chosen
 * item writes its setting back to the processor.
 */
#include "display/ToggleMenu.h"

#include <iterator>
#include <utility>

namespace
{
/** The tilts, each named by its slope with a tick at the one in force; choosing one sets it. */
juce::PopupMenu createTiltMenu (AudioPluginAudioProcessor& processor, juce::Component& owner)
{
    juce::PopupMenu menu;
    const char* const texts[] = { "0 dB/oct", "3 dB/oct", "4.5 dB/oct", "6 dB/oct" };
    // Names and slopes pair up by index: this catches a differing count, not a differing order.
    static_assert (std::size (texts) == AudioPluginAudioProcessor::displayTilts.size());

    for (size_t i = 0; i < std::size (texts); ++i)
    {
        const auto tilt = AudioPluginAudioProcessor::displayTilts[i];
        juce::PopupMenu::Item item (texts[i]);
        // Exact comparison: a slope outside the list leaves every item without a tick.
        item.setTicked (processor.getDisplayTilt() == tilt);
        // The action runs after this function has returned. The pointer turns null once the owner
        // is deleted, and the processor, held by reference, must live as long as the owner.
        item.setAction ([safe = juce::Component::SafePointer<juce::Component> (&owner), &processor, tilt]
                        {
                            if (safe != nullptr)
                                processor.setDisplayTilt (tilt);
                        });
        menu.addItem (std::move (item));
    }

    return menu;
}
} // namespace

juce::PopupMenu createDisplayToggleMenu (AudioPluginAudioProcessor& processor, juce::Component& owner)
{
    using Toggle = AudioPluginAudioProcessor::DisplayToggle;

    juce::PopupMenu menu;
    const std::pair<Toggle, const char*> items[] = {
        { Toggle::pitchReadout, "Pitch readout" },
        { Toggle::noteNames, "Note names" },
        { Toggle::peakHold, "Peak hold" },
        { Toggle::freeze, "Freeze" },
        { Toggle::levelsInDbfs, "Levels in dBFS" },
        { Toggle::cursorReadout, "Cursor readout" },
        { Toggle::frequencyAxis, "Frequency axis" },
        { Toggle::spectrogram, "Spectrogram" },
    };

    for (const auto& [toggle, text] : items)
    {
        juce::PopupMenu::Item item (text);
        item.setTicked (processor.isDisplayToggleOn (toggle));
        // Copies the toggle, since `items` is gone when the action runs.
        item.setAction ([safe = juce::Component::SafePointer<juce::Component> (&owner), &processor, toggle = toggle]
                        {
                            // Flips the state at the time of choosing, which may differ from the
                            // tick shown.
                            if (safe != nullptr)
                                processor.setDisplayToggle (toggle, ! processor.isDisplayToggleOn (toggle));
                        });
        menu.addItem (std::move (item));
    }

    menu.addSubMenu ("Tilt", createTiltMenu (processor, owner));
    return menu;
}
