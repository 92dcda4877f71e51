#pragma once

/** Xvfb runs no window manager, so the window-manager atoms that JUCE looks up do not exist, and
    JUCE sets one of them (the window type) without checking: X then fails the request and ends
    the process. A desktop's window manager creates these atoms; a test creates them before main,
    because JUCE looks them up once, when it first opens the display:

        const bool windowManagerAtomsCreated = createWindowManagerAtoms();

    The connection stays open: an X server that loses its last client resets and forgets its atoms.
*/
bool createWindowManagerAtoms();
