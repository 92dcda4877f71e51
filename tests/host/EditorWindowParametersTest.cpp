#include "EditorWindowSupport.h"
#include "ParameterRecorder.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// After the test framework: X's macros clash with its names.
#include "../support/NestedXWindows.h"

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

// The editor in a real window on an X display (the test runs under Xvfb), with the pointer moved
// and pressed through the X server: what the host sees of a user's edits, and how the open editor
// shows the host's changes.

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
const juce::Point<int> editorSize { 1100, 600 };

/** The area's pixels once `condition` holds for them, or as they are after five seconds of
    messages: the editor repaints on the message thread's schedule, later when the machine is busy.
*/
std::vector<unsigned long> pixelsOnceThey (::Window window, juce::Rectangle<int> area, const std::function<bool (const std::vector<unsigned long>&)>& condition)
{
    auto pixels = windowPixels (window, area);
    runMessagesUntil ([&]
                      {
                          pixels = windowPixels (window, area);
                          return condition (pixels);
                      });
    return pixels;
}

/** The area's pixels once they have stood unchanged for 200 ms (five seconds at most): a picture
    that a window still being painted cannot pass for. */
std::vector<unsigned long> settledPixelsOf (::Window window, juce::Rectangle<int> area)
{
    auto pixels = windowPixels (window, area);
    auto unchangedSince = juce::Time::getMillisecondCounter();

    return pixelsOnceThey (window, area, [&] (const auto& now)
                           {
                               if (now != pixels)
                               {
                                   pixels = now;
                                   unchangedSince = juce::Time::getMillisecondCounter();
                               }

                               return ! now.empty() && juce::Time::getMillisecondCounter() - unchangedSince >= 200;
                           });
}

/** The area's settled pixels after `condition` has held for them (or five seconds have passed). */
std::vector<unsigned long> settledPixelsOnceThey (::Window window, juce::Rectangle<int> area, const std::function<bool (const std::vector<unsigned long>&)>& condition)
{
    pixelsOnceThey (window, area, condition);
    return settledPixelsOf (window, area);
}

/** The pointer, moved and pressed through the X server as a user's mouse is, at points given in
    a window's own coordinates.
*/
class Pointer
{
public:
    explicit Pointer (::Window windowToUse) : display (XOpenDisplay (nullptr)), window (windowToUse) {}
    ~Pointer()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    void moveTo (juce::Point<int> point)
    {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), point.x, point.y, &x, &y, &child);
        XTestFakeMotionEvent (display, DefaultScreen (display), x, y, CurrentTime);
        XFlush (display);
        runMessages (40);
    }

    /** Presses or releases a button: 1 the left, 3 the right. */
    void press (bool down, unsigned int button = 1)
    {
        XTestFakeButtonEvent (display, button, down ? True : False, CurrentTime);
        XFlush (display);
        runMessages (60);
    }

    /** Presses at `from`, moves to `to` in a few steps and releases there. */
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        moveTo (from);
        press (true);

        for (int step = 1; step <= 5; ++step)
            moveTo (from + (to - from) * step / 5);

        press (false);
    }

    /** Out of the editor's way: no hover highlight, no tooltip. */
    void park() { moveTo ({ editorSize.x + 200, editorSize.y + 200 }); }

    bool isValid() const { return display != nullptr; }

private:
    Display* display;
    ::Window window;
};

/** Keys pressed and released through the X server, as a user's keyboard does: they reach the
    window that holds the X input focus.
*/
class Keyboard
{
public:
    Keyboard() : display (XOpenDisplay (nullptr)) {}
    ~Keyboard()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** Types the text (letters, in lower case, digits, space, '.', ',', '-'), then presses Return. */
    void typeAndEnter (const juce::String& text)
    {
        for (auto character : text)
            press (keySymOf (character));

        press (XK_Return);
        runMessages (200);
    }

    /** Sends the keys of the text and Return straight to a window, as an embedding host that
        keeps the input focus in its own window forwards the keys it receives (GTK's socket does).
    */
    void forwardAndEnter (const juce::String& text, ::Window window)
    {
        for (auto character : text)
            forward (keySymOf (character), window);

        forward (XK_Return, window);
        runMessages (200);
    }

    bool isValid() const { return display != nullptr; }

private:
    static KeySym keySymOf (juce::juce_wchar character)
    {
        switch (character)
        {
            case ' ': return XK_space;
            case '.': return XK_period;
            case ',': return XK_comma;
            case '-': return XK_minus;
            default: return XStringToKeysym (juce::String::charToString (character).toRawUTF8());
        }
    }

    void press (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XFlush (display);
        runMessages (30);
    }

    void forward (KeySym symbol, ::Window window)
    {
        XKeyEvent event {};
        event.display = display;
        event.window = window;
        event.root = DefaultRootWindow (display);
        event.time = CurrentTime;
        event.same_screen = True;
        event.keycode = XKeysymToKeycode (display, symbol);

        for (const auto type : { KeyPress, KeyRelease })
        {
            event.type = type;
            XSendEvent (display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*> (&event));
        }

        XFlush (display);
        runMessages (30);
    }

    Display* display;
};

/** An instance prepared as a host prepares it, its editor open in a window. */
struct OpenEditor
{
    explicit OpenEditor (PluginHost::Format format = PluginHost::Format::vst3)
    {
        plugin = PluginHost::createInstance (format, sampleRate, blockSize);

        if (plugin != nullptr)
            plugin->prepareToPlay (sampleRate, blockSize);
    }

    /** Opens the editor, in a top-level window of its own or inside a foreign X window as an
        embedding host's socket holds it; fails the test if its window does not appear.
    */
    void open (XWindowId parent = 0)
    {
        editor = parent != 0 ? openInForeignWindow (*plugin, parent) : openInWindow (*plugin);
        ASSERT_NE (editor, nullptr);
        runMessages (400);
        window = nestedWindowOfSize (*editor, editorSize);
        ASSERT_NE (window, 0u) << "no plug-in window of 1100 x 600";
    }

    void close()
    {
        editor.reset();
        runMessages (50);
    }

    void processOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }

    /** Sets the six parameters as a host's automation does, from their texts. */
    void setAsHost (const std::vector<const char*>& texts)
    {
        for (int index = 0; index < 6; ++index)
        {
            auto* parameter = plugin->getParameters()[index];
            parameter->setValueNotifyingHost (parameter->getValueForText (texts[(size_t) index]));
        }

        processOneBlock();
    }

    juce::String text (int index) { return plugin->getParameters()[index]->getCurrentValueAsText(); }

    /** The "tuning" parameter, found by its name: the formats list the parameters in orders of
        their own.
    */
    juce::AudioProcessorParameter& tuning()
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == "Tuning")
                return *parameter;

        ADD_FAILURE() << "no tuning parameter";
        return *plugin->getParameters()[1];
    }

    /** Sets the tuning as a host's automation does, then opens the editor. */
    void openTunedTo (const char* hertz, XWindowId parent = 0)
    {
        tuning().setValueNotifyingHost (tuning().getValueForText (hertz));
        processOneBlock();
        open (parent);
    }

    /** A second of A4 at 440 Hz, -12 dBFS: the display's strongest bin once analysed. */
    void playTone()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 86; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (block * blockSize + i) / sampleRate));

            plugin->processBlock (buffer, midi);
        }
    }

    /** Opens the editor in its window, then plays the tone into it. */
    void openOverATone()
    {
        open();
        playTone();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ::Window window = 0;
};

// Areas of the 1100 x 600 editor: the bar of controls along the top, and the strip of octave
// boxes under the bars, whose texts name each octave's note A.
const juce::Rectangle<int> controlBar { 0, 0, 1100, 36 };
const juce::Rectangle<int> octaveBoxes { 0, 512, 1100, 40 };
// The display's top-right corner, where its pitch readout shows.
const juce::Rectangle<int> readoutCorner { 760, 38, 338, 36 };

const std::vector<const char*> hostValues { "2", "432", "-83", "27", "0.25", "0.95" };

/** Turns a toggle on from the display's context menu, opened by a right click at a point of the
    display: its items stand 22 pixels apart below a border of 2, the first at the top.
*/
void chooseFromDisplayMenu (Pointer& pointer, juce::Point<int> inDisplay, int item)
{
    pointer.moveTo (inDisplay);
    pointer.press (true, 3);
    pointer.press (false, 3);
    runMessages (300);
    pointer.moveTo (inDisplay + juce::Point<int> (40, 2 + 22 * item + 11));
    pointer.press (true);
    pointer.press (false);
    pointer.park();
}
} // namespace

TEST (EditorWindowParameters, AnEditWithTheMouseIsOneGestureTheHostSees)
{
    ASSERT_TRUE (windowManagerAtomsCreated) << "no X display";

    // Points in the editor's window: the range slider's lower thumb at -50 dB, the tuning
    // slider's thumb at 440 Hz, and the "M" button.
    const struct Case
    {
        const char* edit;
        juce::Point<int> from, to;
        int index;
    } cases[] = {
        { "dragging the lower range thumb", { 436, 18 }, { 402, 18 }, 2 },
        { "dragging the tuning slider", { 1047, 18 }, { 1075, 18 }, 1 },
        { "clicking the M button", { 183, 18 }, { 183, 18 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        OpenEditor session;
        ASSERT_NE (session.plugin, nullptr);
        session.open();
        Pointer pointer (session.window);
        ASSERT_TRUE (pointer.isValid());
        const auto before = session.text (c.index);

        ParameterRecorder recorder (*session.plugin);
        pointer.drag (c.from, c.to);
        pointer.park();

        const auto index = juce::String (c.index);
        const std::vector<juce::String> gesture { "begin " + index, "change " + index, "end " + index };
        runMessagesUntil ([&] { return recorder.recordedWithoutRepeats() == gesture; });
        runMessages (200);
        EXPECT_EQ (recorder.recordedWithoutRepeats(), gesture);
        EXPECT_NE (session.text (c.index), before);
        session.close();
    }
}

TEST (EditorWindowParameters, DraggedRangeThumbLandsOnAFiveDecibelStep)
{
    OpenEditor session;
    ASSERT_NE (session.plugin, nullptr);
    session.setAsHost ({ "0", "440", "-83", "10", "0.7", "0.9" });
    session.open();
    Pointer pointer (session.window);
    ASSERT_TRUE (pointer.isValid());
    EXPECT_EQ (session.text (2), "-83.00") << "opening the editor keeps the host's value";

    // The lower thumb stands near -83 dB; it is dragged to about -62 dB.
    pointer.drag ({ 397, 18 }, { 421, 18 });
    pointer.park();
    runMessages (100);

    const auto dragged = session.text (2).getDoubleValue();
    EXPECT_GT (dragged, -83.0);
    EXPECT_EQ (std::fmod (dragged, 5.0), 0.0) << dragged;
    session.close();
}

TEST (EditorWindowParameters, OpenEditorShowsTheHostsChangesAsAFreshlyOpenedOneDoes)
{
    // What an editor opened at the new values shows.
    OpenEditor reference;
    ASSERT_NE (reference.plugin, nullptr);
    reference.setAsHost (hostValues);
    reference.open();
    Pointer (reference.window).park();
    const auto expectedBar = settledPixelsOf (reference.window, controlBar);
    juce::MemoryBlock state;
    reference.plugin->getStateInformation (state);
    reference.close();
    ASSERT_FALSE (expectedBar.empty());

    const struct Case
    {
        const char* how;
        std::function<void (OpenEditor&)> change;
    } cases[] = {
        { "automation", [] (OpenEditor& s) { s.setAsHost (hostValues); } },
        { "a state load", [&] (OpenEditor& s) { s.plugin->setStateInformation (state.getData(), (int) state.getSize()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        OpenEditor session;
        ASSERT_NE (session.plugin, nullptr);
        session.open();
        Pointer (session.window).park();
        const auto barBefore = settledPixelsOf (session.window, controlBar);

        c.change (session);
        const auto barAfter = settledPixelsOnceThey (session.window, controlBar, [&] (const auto& bar) { return bar == expectedBar; });
        EXPECT_TRUE (barAfter != barBefore) << "the controls did not change";
        EXPECT_TRUE (barAfter == expectedBar) << "the controls do not show the host's values";
        session.close();
    }
}

TEST (EditorWindowParameters, OctaveBoxesFollowATuningTheHostSets)
{
    OpenEditor session;
    ASSERT_NE (session.plugin, nullptr);
    session.open();
    Pointer (session.window).park();
    const auto boxesAt440 = settledPixelsOf (session.window, octaveBoxes);
    ASSERT_FALSE (boxesAt440.empty());

    // At 432 Hz the boxes read A0: 27 Hz ... A9: 13.82 kHz: the processor retunes the engine and
    // its frequencies from the parameter, and the open display shows them.
    session.setAsHost ({ "0", "432", "-50", "10", "0.7", "0.9" });
    const auto boxesAt432 = settledPixelsOnceThey (session.window, octaveBoxes, [&] (const auto& boxes) { return boxes != boxesAt440; });

    EXPECT_TRUE (boxesAt432 != boxesAt440) << "the octave boxes still read the old tuning";
    session.close();
}

TEST (EditorWindowParameters, PitchReadoutTurnedOnFromTheContextMenuShowsAndOutlivesTheEditor)
{
    OpenEditor session;
    ASSERT_NE (session.plugin, nullptr);
    session.openOverATone();
    Pointer pointer (session.window);
    ASSERT_TRUE (pointer.isValid());
    pointer.park();
    const auto withoutReadout = settledPixelsOf (session.window, readoutCorner);
    ASSERT_FALSE (withoutReadout.empty());

    // A right click on the display opens its menu there; "Pitch readout" is its first item.
    chooseFromDisplayMenu (pointer, { 300, 300 }, 0);

    // The readout reads the tones' frequencies, which the workers estimate only while it is on.
    session.playTone();
    const auto differs = [&] (const auto& corner) { return corner != withoutReadout; };

    EXPECT_TRUE (settledPixelsOnceThey (session.window, readoutCorner, differs) != withoutReadout) << "no readout in the corner";

    // Closed and opened again, the editor shows the readout: the plug-in kept the toggle.
    session.close();
    session.open();
    Pointer (session.window).park();
    EXPECT_TRUE (settledPixelsOnceThey (session.window, readoutCorner, differs) != withoutReadout) << "the reopened editor shows no readout";
    session.close();
}

namespace
{
/** A top-level X window made with Xlib on a connection of its own, as the window of a host
    whose toolkit is not JUCE (GTK's or Qt's socket) that embeds the editor.
*/
class ForeignParent
{
public:
    ForeignParent (const ForeignParent&) = delete;
    ForeignParent& operator= (const ForeignParent&) = delete;

    ForeignParent() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned int) editorSize.x, (unsigned int) editorSize.y, 0, 0, 0);
        XSelectInput (display, window, KeyPressMask | FocusChangeMask);
        XMapWindow (display, window);
        XSync (display, False);
        // The host's window takes the focus, as a toolkit's window does when it is shown.
        takeFocus();
    }

    /** Takes the X input focus into the host's own window, as a toolkit does when a click lands
        in its window.
    */
    void takeFocus()
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    ~ForeignParent()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    ::Window window = 0;

private:
    Display* display;
};

/** The deepest window inside a window, or that window itself: the plug-in's own window inside
    those in which the host embeds it, which a host forwards its keys to.
*/
::Window innermostWindowIn (::Window window)
{
    auto* display = XOpenDisplay (nullptr);
    auto innermost = window;
    auto deepest = 0;
    visitNestedWindows (display, window, [&] (::Window nested, const XWindowAttributes& attributes, int depth)
                        {
                            if (attributes.map_state == IsViewable && depth > deepest)
                            {
                                innermost = nested;
                                deepest = depth;
                            }
                        });
    XCloseDisplay (display);
    return innermost;
}

/** Whether the X input focus is in the window or in one nested inside it: where the keys that
    the X server delivers go.
*/
bool holdsInputFocus (::Window window)
{
    auto* display = XOpenDisplay (nullptr);
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    const auto root = DefaultRootWindow (display);
    auto inside = false;

    // Up from the focus to the root, looking for the window on the way.
    for (auto current = focus; current != 0 && current != PointerRoot && current != root && ! inside;)
    {
        inside = current == window;
        ::Window rootOfTree, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, current, &rootOfTree, &parent, &children, &count) == 0)
            break;

        if (children != nullptr)
            XFree (children);

        current = parent;
    }

    XCloseDisplay (display);
    return inside;
}

// The tuning box in the 1100 x 600 editor, and the values it should take from the keys.
const juce::Point<int> tuningBox { 957, 18 };

const struct TypedTuning
{
    const char* typed;
    const char* parameterText;
} typedTunings[] = {
    { "441,5", "441.50" },
    { "abc", "432.00" },
    { " 442 Hz", "442.00" },
    { "x442", "432.00" },
    { "500", "466.16" },
};
} // namespace

// The keys reach the editor either through the X input focus, which the editor takes on a
// click, or from a host whose toolkit keeps the focus in its own window and forwards the keys to
// the editor's, as GTK's socket in jalv does. JUCE's LV2 hosting keeps the focus that way too but
// forwards no keys, so there an LV2 editor takes only forwarded ones.
TEST (EditorWindowParameters, TuningBoxTakesTypedKeysInItsOwnWindowAndInsideAForeignHostWindow)
{
    const struct Case
    {
        PluginHost::Format format;
        bool inForeignWindow, hostKeepsTheFocus;
        const char* how;
    } cases[] = {
        { PluginHost::Format::vst3, false, false, "VST3 in its own window" },
        { PluginHost::Format::vst3, true, false, "VST3 in a foreign window, with the focus" },
        { PluginHost::Format::vst3, true, true, "VST3 in a foreign window, keys forwarded" },
        { PluginHost::Format::lv2, true, true, "LV2 in a foreign window, keys forwarded" },
    };

    for (const auto& c : cases)
    {
        for (const auto& typed : typedTunings)
        {
            SCOPED_TRACE (juce::String (c.how) + ", typed \"" + typed.typed + "\"");
            const auto expected = juce::String (typed.parameterText).getDoubleValue();

            // The tuning the box leaves after one click, typing and Return, in a new instance.
            const auto typeIntoTheBox = [&]
            {
                std::optional<ForeignParent> parent;

                if (c.inForeignWindow)
                    parent.emplace();

                OpenEditor session (c.format);

                if (session.plugin == nullptr || (parent.has_value() && parent->window == 0))
                {
                    ADD_FAILURE() << "no plug-in or no host window";
                    return 0.0;
                }

                session.openTunedTo ("432", parent.has_value() ? parent->window : 0);
                Pointer pointer (session.window);
                Keyboard keyboard;
                pointer.drag (tuningBox, tuningBox);

                if (c.hostKeepsTheFocus)
                {
                    parent->takeFocus();
                    runMessages (100);
                    keyboard.forwardAndEnter (typed.typed, innermostWindowIn (session.window));
                }
                else
                {
                    // The X server sends keys where the focus is when they arrive.
                    EXPECT_TRUE (runMessagesUntil ([&] { return holdsInputFocus (session.window); })) << "the click left the focus elsewhere";
                    keyboard.typeAndEnter (typed.typed);
                }

                pointer.park();
                // A refused entry leaves the value as it was: give it time to go wrong first.
                runMessages (300);
                // The LV2 tells its host of a change on the next block.
                runMessagesUntil ([&]
                                  {
                                      session.processOneBlock();
                                      return session.tuning().getCurrentValueAsText().getDoubleValue() == expected;
                                  },
                                  1500);
                const auto tuning = session.tuning().getCurrentValueAsText().getDoubleValue();
                session.close();
                return tuning;
            };

            // Without a window manager, X's focus between the host's windows and the editor's
            // can lose a click on a busy machine, rarely: a second try in a new instance tells
            // that apart from keys that never arrive or a value parsed wrong, which fail both.
            auto tuning = typeIntoTheBox();

            if (tuning != expected)
            {
                std::cerr << c.how << ", \"" << typed.typed << "\": read " << tuning << ", trying once more\n";
                tuning = typeIntoTheBox();
            }

            EXPECT_EQ (tuning, expected);
        }
    }
}

namespace
{
/** Where the cursor readout's box shows for a pointer at a point well inside the display: above
    and right of it.
*/
juce::Rectangle<int> aboveRightOf (juce::Point<int> pointer)
{
    return { pointer.x + 4, pointer.y - 70, 240, 66 };
}
} // namespace

TEST (EditorWindowParameters, CursorReadoutsBoxFollowsThePointerAndGoesWithIt)
{
    OpenEditor session;
    ASSERT_NE (session.plugin, nullptr);
    session.openOverATone();
    Pointer pointer (session.window);
    ASSERT_TRUE (pointer.isValid());
    pointer.park();

    // The sixth item, after the pitch readout, note names, peak hold, freeze and dBFS.
    chooseFromDisplayMenu (pointer, { 300, 300 }, 5);
    runMessages (200);

    const juce::Point<int> first { 400, 300 }, second { 760, 220 };
    const auto plainAtFirst = settledPixelsOf (session.window, aboveRightOf (first));
    const auto plainAtSecond = settledPixelsOf (session.window, aboveRightOf (second));
    ASSERT_FALSE (plainAtFirst.empty());
    ASSERT_FALSE (plainAtSecond.empty());

    const auto differsFrom = [] (const std::vector<unsigned long>& plain) { return [&plain] (const auto& now) { return now != plain; }; };
    const auto isAgain = [] (const std::vector<unsigned long>& plain) { return [&plain] (const auto& now) { return now == plain; }; };

    pointer.moveTo (first);
    EXPECT_NE (settledPixelsOnceThey (session.window, aboveRightOf (first), differsFrom (plainAtFirst)), plainAtFirst) << "no box by the pointer";

    // Moved on, the box goes with the pointer and leaves the bars as they were.
    pointer.moveTo (second);
    EXPECT_NE (settledPixelsOnceThey (session.window, aboveRightOf (second), differsFrom (plainAtSecond)), plainAtSecond) << "no box at the pointer's new place";
    EXPECT_EQ (settledPixelsOnceThey (session.window, aboveRightOf (first), isAgain (plainAtFirst)), plainAtFirst) << "the box stayed behind";

    // Out of the display, no box at all.
    pointer.park();
    EXPECT_EQ (settledPixelsOnceThey (session.window, aboveRightOf (second), isAgain (plainAtSecond)), plainAtSecond) << "the box stayed after the pointer left";
    session.close();
}
