#include "display/ToggleMenu.h"

#include <utility>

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
    };

    for (const auto& [toggle, text] : items)
    {
        juce::PopupMenu::Item item (text);
        item.setTicked (processor.isDisplayToggleOn (toggle));
        item.setAction ([safe = juce::Component::SafePointer<juce::Component> (&owner), &processor, toggle = toggle]
                        {
                            if (safe != nullptr)
                                processor.setDisplayToggle (toggle, ! processor.isDisplayToggleOn (toggle));
                        });
        menu.addItem (std::move (item));
    }

    return menu;
}
