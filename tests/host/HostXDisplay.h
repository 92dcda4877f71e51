#pragma once

// X's own header stays out of this one (its macros clash with the test framework's names).

/** The X connection of the host's own JUCE (the test program's), which is not any plug-in's:
    each plug-in module brings its own copy of JUCE with a connection of its own.
*/
void* hostXDisplay();
