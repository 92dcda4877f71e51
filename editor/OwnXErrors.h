#pragma once

/** Keeps X errors on the plug-in's own X connection from reaching the host's X error handler.

    Each plug-in module brings its own JUCE, with an X connection of its own, and JUCE expects
    its requests on windows that are already gone to fail quietly: in an app it installs a
    handler that ignores every error. A host destroys its window, with the plug-in's window
    inside it, before it frees the editor, and JUCE meanwhile asks X about the plug-in's window
    (when any window on the screen moves, and while it tears the window down); in a plug-in the
    error reaches the host's handler, and GTK's ends the process. Once called, a filter in front
    of the host's handler drops the errors of JUCE's own connection and passes every other error
    on to the host's handler. The module then stays loaded until the process ends, as the filter
    stays in the host's chain. Does nothing in the standalone app, where JUCE's handler is in
    place, and off Linux. Message thread.
*/
void tolerateOwnXErrors();
