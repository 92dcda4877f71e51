/*
 * Appends the trace entries to a context menu that the caller has started, and ties them to the
 * processor's TraceSettings. Ticks and enabled states are read once, while the menu is built; the
 * actions run later, when an item is chosen. All of them go through itemActingFor, which ties them
 * to the owner's lifetime.
 */
#include "display/TraceMenu.h"

#include <utility>

namespace
{
using Average = TraceSettings::Average;
using SafeOwner = juce::Component::SafePointer<juce::Component>;

/** An item that runs `action` while the owner is there. */
juce::PopupMenu::Item itemActingFor (juce::Component& owner, const char* text, std::function<void()> action)
{
    juce::PopupMenu::Item item (text);
    // The action can run after the owner has been deleted, so it holds a SafePointer, which turns
    // null by then. The settings that the actions capture by reference are not touched in that
    // case.
    item.setAction ([safe = SafeOwner (&owner), action = std::move (action)]
                    {
                        if (safe != nullptr)
                            action();
                    });
    return item;
}

juce::PopupMenu createAverageMenu (TraceSettings& settings, juce::Component& owner)
{
    const std::pair<Average, const char*> choices[] = {
        { Average::off, "Off" },
        { Average::oneSecond, "1 s" },
        { Average::threeSeconds, "3 s" },
        { Average::tenSeconds, "10 s" },
        { Average::sinceReset, "Since reset" },
    };

    juce::PopupMenu menu;

    for (const auto& [average, text] : choices)
    {
        // The init capture copies the enum value: a structured binding cannot be captured by its
        // plain name in C++17, and the array is gone when the action runs.
        auto item = itemActingFor (owner, text, [&settings, average = average] { settings.setAverage (average); });
        item.setTicked (settings.getAverage() == average);
        menu.addItem (std::move (item));
    }

    return menu;
}
} // namespace

void addTraceItems (juce::PopupMenu& menu, AudioPluginAudioProcessor& processor, juce::Component& owner,
                    bool canCapture, std::function<void()> captureReference)
{
    auto& settings = processor.displayTraces;
    menu.addSubMenu ("Average trace", createAverageMenu (settings, owner));

    // The new state is worked out when the item is chosen, not when the menu is built.
    auto maximum = itemActingFor (owner, "Maximum trace", [&settings] { settings.setMaximum (! settings.isMaximumOn()); });
    maximum.setTicked (settings.isMaximumOn());
    menu.addItem (std::move (maximum));

    auto capture = itemActingFor (owner, "Capture reference", std::move (captureReference));
    capture.setEnabled (canCapture);
    menu.addItem (std::move (capture));

    auto clear = itemActingFor (owner, "Clear reference", [&settings] { settings.clearReference(); });
    clear.setEnabled (settings.hasReference());
    menu.addItem (std::move (clear));
}
