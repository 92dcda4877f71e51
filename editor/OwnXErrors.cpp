// JUCE declares its X window system only with X's headers, which this file alone includes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/OwnXErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX

 #include <dlfcn.h>

namespace
{
XErrorHandler hostHandler = nullptr;

int filterErrors (Display* display, XErrorEvent* event)
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (windowSystem->getDisplay() == display)
            return 0;

    return hostHandler != nullptr ? hostHandler (display, event) : 0;
}

/** Keeps the module that holds the filter loaded for good: the host may unload the plug-in
    while the filter is still in its chain of handlers.
*/
bool keepThisModuleLoaded()
{
    Dl_info info {};
    return dladdr (reinterpret_cast<void*> (&filterErrors), &info) != 0
        && dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}
} // namespace

void tolerateOwnXErrors()
{
    static const auto installed = []
    {
        if (juce::JUCEApplicationBase::isStandaloneApp() || juce::XWindowSystem::getInstance()->getDisplay() == nullptr || ! keepThisModuleLoaded())
            return false;

        hostHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (filterErrors);
        return true;
    }();

    juce::ignoreUnused (installed);
}

#else

void tolerateOwnXErrors()
{
}

#endif
