/*
 * Builds the menu from the registry and the processor's state at the time of the call. Ticks,
 * colours and the limit on overlays are settled then, while the items' actions run later, when one
 * is chosen. Those actions write back to the processor, naming an instance by its name and not by
 * its handle.
 */
#include "display/OverlayMenu.h"

#include "display/InstanceOverlays.h"

#include <utility>

juce::PopupMenu createOverlayMenu (AudioPluginAudioProcessor& processor, juce::Component& owner, const InstanceRegistry& registry)
{
    juce::PopupMenu menu;
    const auto own = processor.getRegistration().getHandle();
    const auto ticked = processor.getOverlayNames();
    // Every ticked name counts towards the limit, even one that no listed instance carries.
    const auto full = ticked.size() >= static_cast<int> (InstanceOverlays::maximumShown);
    auto others = 0;

    registry.forEachInstance ([&] (InstanceRegistry::Handle handle, const PublishedInstance& slot)
                              {
                                  if (handle == own)
                                      return;

                                  const auto name = juce::String::fromUTF8 (slot.readName().c_str());
                                  const auto on = ticked.contains (name);
                                  juce::PopupMenu::Item item (name);
                                  item.setTicked (on);
                                  // At the limit a ticked item stays enabled, so that turning it
                                  // off can make room for another.
                                  item.setEnabled (on || ! full);
                                  item.setColour (InstanceOverlays::colourOf (slot.creationNumber.load (std::memory_order_relaxed)));
                                  // The action outlives this call, so it holds copies of the name
                                  // and tick; the processor, held by reference, is touched only
                                  // while the owner exists.
                                  item.setAction ([safe = juce::Component::SafePointer<juce::Component> (&owner), &processor, name, on]
                                                  {
                                                      if (safe != nullptr)
                                                          processor.setOverlayShown (name, ! on);
                                                  });
                                  menu.addItem (std::move (item));
                                  ++others;
                              });

    if (others == 0)
        menu.addItem (juce::PopupMenu::Item ("No other Tessiview in this process").setEnabled (false));

    menu.addSeparator();
    juce::PopupMenu::Item collisions ("Show collisions");
    collisions.setTicked (processor.areCollisionsShown());
    collisions.setAction ([safe = juce::Component::SafePointer<juce::Component> (&owner), &processor]
                          {
                              if (safe != nullptr)
                                  processor.setCollisionsShown (! processor.areCollisionsShown());
                          });
    menu.addItem (std::move (collisions));
    return menu;
}
