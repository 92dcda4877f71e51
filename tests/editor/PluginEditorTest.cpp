/*
 * Drives the plugin editor as a user and as a host would, and checks that parameters, controls,
 * display and host notifications agree. A session holds a processor, a listener that records what
 * the host is told, and the editor once it has been opened. Edits enter through mouse events,
 * clicks, typed text or slider calls, and host changes through the parameters or a restored state.
 * Whatever travels as a message takes effect only when the test dispatches it, because no message
 * loop runs here. Tests with a table of cases mostly build a new session for each case, so that no
 * recorded event or value carries over.
 */
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{
// The step of JUCE's own message loop on Linux: dispatches one pending message, or returns false
// when none is waiting. The tests run on the message thread and have no loop of their own.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Display = MagnitudesComponent<48, 10>;

/** Delivers every message already posted: asynchronous parameter updates, clicks, slider moves. */
void dispatchPendingMessages()
{
    // The argument makes the call return false on an empty queue instead of waiting for a message.
    // Messages posted by the handlers that run here are delivered too before the loop ends.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// These values serve both as the indices the host listener receives and as positions in
// `parameterIds` and `Values`, so all of them must keep the same order.
enum ParameterIndex
{
    channelIndex,
    tuningIndex,
    rangeMinIndex,
    rangeMaxIndex,
    smoothingUpIndex,
    smoothingDownIndex
};

const char* const parameterIds[] = { "channel", "tuning", "rangeMin", "rangeMax", "smoothingUp", "smoothingDown" };

/** What the processor reports to its host, in order: changes and change gestures. */
struct HostListener : juce::AudioProcessorListener
{
    // The kind tells a host's plain change from a user's edit: setting a parameter as the host
    // records only `change`, while an edit in the editor adds `begin` and `end` around it.
    enum Kind
    {
        change,
        begin,
        end
    };

    struct Event
    {
        Kind kind;
        int index;
    };

    // Runs on whichever thread changes the parameter. `events` has no lock, so a test that changes
    // parameters on another thread must join it before reading them.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ({ change, index }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ begin, index }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ end, index }); }

    /** The indices of the parameters that changed, each once, in ascending order. */
    std::vector<int> changedParameters() const
    {
        // Sorting makes the result independent of the order in which the parameters were written,
        // so expected lists must be given in ascending order.
        std::vector<int> changed;

        for (const auto& event : events)
            if (event.kind == change && std::find (changed.begin(), changed.end(), event.index) == changed.end())
                changed.push_back (event.index);

        std::sort (changed.begin(), changed.end());
        return changed;
    }

    /** The indices of the parameters whose gestures began, once for each gesture, ascending. */
    std::vector<int> gesturesBegun() const
    {
        // Duplicates are kept here, unlike in `changedParameters`: a drag that opened two gestures
        // for one parameter would give its index twice and so differ from the expected list.
        std::vector<int> begun;

        for (const auto& event : events)
            if (event.kind == begin)
                begun.push_back (event.index);

        std::sort (begun.begin(), begun.end());
        return begun;
    }

    /** Fails the test unless every change lies inside a begin/end gesture of its own parameter,
        and every gesture that begins also ends.
    */
    void expectEveryChangeInsideAGesture() const
    {
        // One flag for each parameter, replayed through the events in order. For example begin 2,
        // change 2, end 2 passes, while begin 2, change 3 fails because flag 3 is still false.
        bool open[6] = {};

        for (const auto& event : events)
        {
            if (event.kind == begin)
            {
                EXPECT_FALSE (open[event.index]) << "gesture of " << parameterIds[event.index] << " begun twice";
                open[event.index] = true;
            }
            else if (event.kind == end)
            {
                EXPECT_TRUE (open[event.index]) << "gesture of " << parameterIds[event.index] << " ended without beginning";
                open[event.index] = false;
            }
            else
            {
                EXPECT_TRUE (open[event.index]) << parameterIds[event.index] << " changed outside a gesture";
            }
        }

        // Catches gestures that began and never ended, such as those of an editor closed in the
        // middle of a drag.
        for (int index = 0; index < 6; ++index)
            EXPECT_FALSE (open[index]) << "gesture of " << parameterIds[index] << " left open";
    }

    std::vector<Event> events;
};

/** The values of the six parameters, in their own units. */
struct Values
{
    float channel, tuning, rangeMin, rangeMax, smoothingUp, smoothingDown;

    // Copies the members into an array in the order of `ParameterIndex`, so that loops can pair
    // them with `parameterIds`. The index must be 0 to 5; it isn't checked.
    float operator[] (int index) const
    {
        const float all[] = { channel, tuning, rangeMin, rangeMax, smoothingUp, smoothingDown };
        return all[index];
    }
};

/** A processor, the host's view of it and its editor, once opened. */
class Session
{
public:
    // Listens from the start, so changes made before the editor opens are recorded too. Tests that
    // only care about the editor clear `events` first.
    Session() { processor.addListener (&host); }

    // The editor goes first, while the processor it belongs to still exists and the host still
    // listens, so gestures ended by closing are recorded. The listener is then removed before
    // `host` is destroyed.
    ~Session()
    {
        editor.reset();
        processor.removeListener (&host);
    }

    // The id must be one of `parameterIds`, because the pointer is dereferenced without a check.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    // The parameter holds a float from 0 to 1, so a value read back in its own units can differ in
    // its last digits from the one that was set. That is why some checks allow a small tolerance.
    float value (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    /** Sets a parameter as a host's automation or generic panel does, in its own units. */
    void setAsHost (const char* id, float newValue)
    {
        // No gesture surrounds the change, which sets it apart from an edit made in the editor.
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (newValue));
    }

    void setAllAsHost (const Values& values)
    {
        // The parameters are written one after another, so an open editor passes through
        // intermediate states, such as a new lower end with the old upper end.
        for (int index = 0; index < 6; ++index)
            setAsHost (parameterIds[index], values[index]);
    }

    /** The state this session would save. */
    juce::MemoryBlock savedState()
    {
        // Comparing two such blocks shows whether anything at all in the stored state differs.
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    // Needed before any accessor below is used, since they all dereference `editor`.
    void open() { editor.reset (processor.createEditor()); }

    // Children are found by position: 0 is the display, 1 to 7 the labels, 8 to 11 the channel
    // buttons, 12 to 14 the sliders, 15 the tuning hint, 16 the resize corner and 17 the tooltip
    // window. Adding or reordering children in the editor means changing these accessors; a cast
    // to the wrong type throws and so fails the test.
    juce::Component& child (int index) { return *editor->getChildComponent (index); }
    juce::Label& label (int index) { return dynamic_cast<juce::Label&> (child (1 + index)); }
    juce::TextButton& button (int channel) { return dynamic_cast<juce::TextButton&> (child (8 + channel)); }
    juce::Slider& rangeSlider() { return dynamic_cast<juce::Slider&> (child (12)); }
    juce::Slider& tuningSlider() { return dynamic_cast<juce::Slider&> (child (13)); }
    juce::Slider& smoothingSlider() { return dynamic_cast<juce::Slider&> (child (14)); }
    Display& display() { return dynamic_cast<Display&> (child (0)); }
    /** The tuning slider's text box. */
    juce::Label& tuningBox() { return dynamic_cast<juce::Label&> (*tuningSlider().getChildComponent (0)); }
    /** The text under the tuning slider that says why a typed tuning was refused or limited. */
    juce::Label& tuningHint() { return dynamic_cast<juce::Label&> (child (15)); }

    /** Fails the test unless every control and the display show the parameters' current values. */
    void expectControlsShowTheParameters()
    {
        // The channel parameter counts 0 to 3 in the order of the buttons, so the rounded value is
        // the index of the one button that should carry the accent colour.
        const auto channel = juce::roundToInt (value ("channel"));

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (button (i).findColour (juce::TextButton::buttonColourId), i == channel ? accentColour : juce::Colours::black) << "button " << i;

        // The host may store the ends crossed, while a slider needs its lower value first. With
        // `rangeMin` 35 and `rangeMax` -20 the thumbs are expected at -20 and 35.
        const auto lower = std::min (value ("rangeMin"), value ("rangeMax"));
        const auto upper = std::max (value ("rangeMin"), value ("rangeMax"));
        EXPECT_EQ (rangeSlider().getMinValue(), lower);
        EXPECT_EQ (rangeSlider().getMaxValue(), upper);
        expectDisplayRangeOf (value ("rangeMin"), value ("rangeMax"));

        // The slider shares the parameter's range and text: its box reads as the host's panel does.
        EXPECT_NEAR (tuningSlider().getValue(), value ("tuning"), 1.0e-4);
        EXPECT_EQ (tuningBox().getText(), parameter ("tuning").getCurrentValueAsText() + " Hz");

        // Smoothing can be crossed as well: 0.95 up and 0.5 down put the thumbs at 0.5 and 0.95,
        // although the meters below still take each coefficient by its own name.
        EXPECT_NEAR (smoothingSlider().getMinValue(), std::min (value ("smoothingUp"), value ("smoothingDown")), 1.0e-6);
        EXPECT_NEAR (smoothingSlider().getMaxValue(), std::max (value ("smoothingUp"), value ("smoothingDown")), 1.0e-6);

        // A coefficient of 1 is held just below 1, at 0.999999, and smaller ones pass unchanged.
        // The float is widened to double first, so the exact comparison below holds.
        const auto meterSmoothing = [] (float coefficient) { return std::min (0.999999, static_cast<double> (coefficient)); };

        for (const auto& meter : display().meters)
        {
            // ASSERT leaves this function at the first wrong meter instead of repeating the same
            // failure for all of them. It doesn't stop the calling test.
            ASSERT_EQ (meter.smoothingUp, meterSmoothing (value ("smoothingUp")));
            ASSERT_EQ (meter.smoothingDown, meterSmoothing (value ("smoothingDown")));
        }
    }

    /** The display shows the range of the two parameters: their ends in order, and one 5 dB step
        above ends that meet.
    */
    void expectDisplayRangeOf (float rangeMin, float rangeMax)
    {
        // Two ends at -100 give a range of -100 to -95 and an inverse span of 1/5. Without the
        // extra step the span would be zero and its inverse infinite.
        const auto lower = static_cast<double> (std::min (rangeMin, rangeMax));
        const auto upper = rangeMin == rangeMax ? lower + 5.0 : static_cast<double> (std::max (rangeMin, rangeMax));
        EXPECT_EQ (display().rangeMin, lower);
        EXPECT_EQ (display().rangeMax, upper);
        EXPECT_DOUBLE_EQ (display().inverseRangeSpan, 1.0 / (upper - lower));
    }

    // For a slider with a single value the choice of thumb only decides on which side of it the
    // drag starts.
    enum Thumb
    {
        lowerThumb,
        upperThumb
    };

    // The second way queues all moves and releases the button before any message is delivered. The
    // last one leaves the button down, so that a test can close the editor during the drag.
    enum Release
    {
        afterTheMoves,
        beforeTheMovesAreDelivered,
        never
    };

    /** Drags a thumb with the mouse, from its place to the place of `to`, in a few moves with the
        messages between them delivered, as a user's drag arrives, and releases the button.
    */
    void drag (juce::Slider& slider, Thumb thumb, double to, Release release = afterTheMoves)
    {
        const auto releaseAtOnce = release == beforeTheMovesAreDelivered;
        // The drag begins where the thumb stands now, so the slider must already have its size and
        // show the current value.
        const auto from = slider.isTwoValue() ? (thumb == lowerThumb ? slider.getMinValue() : slider.getMaxValue()) : slider.getValue();
        // Half a pixel towards the thumb's own side picks it even where both thumbs meet.
        const auto start = slider.getPositionOfValue (from) + (thumb == lowerThumb ? -0.5f : 0.5f);
        const auto target = slider.getPositionOfValue (to);
        const auto y = static_cast<float> (slider.getHeight()) / 2.0f;
        const auto downTime = juce::Time::getCurrentTime();

        // Each event carries the same press position and press time, since a slider may work out a
        // drag from where the button went down. Only the current position and the dragged flag
        // vary.
        const auto event = [&] (float x, bool dragged)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys::leftButtonModifier,
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider,
                                     juce::Time::getCurrentTime(), { start, y }, downTime, 1, dragged);
        };

        // The press is delivered on its own, before any move, as it would be with a real mouse.
        slider.mouseDown (event (start, false));
        dispatchPendingMessages();

        for (int move = 1; move <= 4; ++move)
        {
            // The moves go a quarter of the way each, and the fourth lands exactly on the target
            // position.
            slider.mouseDrag (event (start + (target - start) * static_cast<float> (move) / 4.0f, true));

            if (! releaseAtOnce)
                dispatchPendingMessages();
        }

        if (release == never)
            return;

        // Messages left over from the moves are delivered only after the release in the case that
        // skips dispatching above. The edit must still arrive whole and inside its gesture.
        slider.mouseUp (event (target, true));
        dispatchPendingMessages();
    }

    // `triggerClick` posts the click as a message, so nothing happens to the parameter until the
    // queue is emptied.
    void click (int channel)
    {
        button (channel).triggerClick();
        dispatchPendingMessages();
    }

    // Members are destroyed in reverse order, so the processor outlives both the listener and the
    // editor.
    AudioPluginAudioProcessor processor;
    HostListener host;
    // Null until `open` is called. Resetting it closes the editor while the processor and the
    // host's record stay available for checks.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Positions among the labels, not among all children: `label` adds 1 to skip the display.
enum LabelIndex
{
    channelLabel,
    rangeLabel,
    tuningLabel,
    smoothingLabel,
    nameLabel,
    versionLabel,
    websiteLabel
};

// The fixture is itself a session, so a test can call `open`, `drag` and the rest directly. Tests
// that loop over cases use separate local sessions instead and leave this one unopened.
class PluginEditorTest : public ::testing::Test,
                         public Session
{
};

/** Values off every default and off the range slider's 5 dB drag steps. */
const Values hostValues { 3.0f, 432.0f, -83.0f, 27.0f, 0.25f, 1.0f };
} // namespace

// The other tests find children by index, so a failure here usually explains failures in them.
TEST_F (PluginEditorTest, BuildsItsChildrenBackToFrontInConstructionOrder)
{
    open();

    // The tuning hint after the controls, hidden; the framework keeps its resize corner and the
    // tooltip window, both always on top, last.
    ASSERT_EQ (editor->getNumChildComponents(), 18);
    EXPECT_FALSE (tuningHint().isVisible());
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (&child (16)), nullptr);
    EXPECT_NE (dynamic_cast<Display*> (&child (0)), nullptr);

    const char* const texts[] = { "Channel: ", "Range: ", "Tuning: ", "Smoothing: ", "Tessiview", "Version 0.2.0", "https://ferrowave.example" };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (label (i).getText(), texts[i]);
        EXPECT_EQ (label (i).findColour (juce::Label::textColourId), juce::Colours::white) << texts[i];
        EXPECT_TRUE (label (i).isVisible());
    }

    EXPECT_EQ (label (nameLabel).findColour (juce::Label::backgroundColourId), juce::Colours::black);
    EXPECT_EQ (label (nameLabel).getJustificationType().getFlags(), 36);
    EXPECT_EQ (label (versionLabel).getJustificationType().getFlags(), 1);
    EXPECT_EQ (label (websiteLabel).getJustificationType().getFlags(), 2);
    EXPECT_EQ (label (channelLabel).getJustificationType().getFlags(), 33);

    const char* const buttonTexts[] = { "L", "R", "M", "S" };
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ (button (channel).getButtonText(), buttonTexts[channel]);

    EXPECT_EQ (rangeSlider().getSliderStyle(), juce::Slider::TwoValueHorizontal);
    EXPECT_EQ (rangeSlider().getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (rangeSlider().getMinimum(), -100.0);
    EXPECT_EQ (rangeSlider().getMaximum(), 40.0);
    EXPECT_EQ (tuningSlider().getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (tuningSlider().getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_TRUE (tuningSlider().isTextBoxEditable());
    // The limits are floats widened to double, hence the long decimals. The limits shown to the
    // user, 415.31 and 466.16, lie just inside them.
    EXPECT_EQ (tuningSlider().getMinimum(), 415.30499267578125);
    EXPECT_EQ (tuningSlider().getMaximum(), 466.16400146484375);
    EXPECT_EQ (tuningSlider().getTextValueSuffix(), " Hz");
    EXPECT_EQ (smoothingSlider().getSliderStyle(), juce::Slider::TwoValueHorizontal);
    EXPECT_EQ (smoothingSlider().getSkewFactor(), 4.0);
    EXPECT_EQ (smoothingSlider().getInterval(), 0.001);

    // The tooltip window stays hidden until it has a tip to show.
    auto* tooltips = dynamic_cast<juce::TooltipWindow*> (&child (17));
    ASSERT_NE (tooltips, nullptr);
    EXPECT_FALSE (tooltips->isVisible());

    EXPECT_NE (dynamic_cast<OtherLookAndFeel*> (&button (0).getLookAndFeel()), nullptr);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (PluginEditorTest, GivesEachControlItsTooltip)
{
    open();

    const struct Case
    {
        juce::Component* component;
        const char* tip;
    } cases[] = {
        { &label (channelLabel), "Input channel." },
        { &button (0), "Left" },
        { &button (1), "Right" },
        { &button (2), "Mid" },
        { &button (3), "Side" },
        { &label (rangeLabel), "Range of magnitudes." },
        { &rangeSlider(), "Range of magnitudes." },
        { &label (tuningLabel), "Concert pitch tuning." },
        { &tuningSlider(), "Concert pitch tuning." },
        { &tuningBox(), "Type a concert pitch of 415.31 to 466.16 Hz, then Enter." },
        { &label (smoothingLabel), "Smoothing of magnitudes: the left thumb sets the rise (attack), the right thumb the fall (release)." },
        { &smoothingSlider(), "Smoothing of magnitudes: the left thumb sets the rise (attack), the right thumb the fall (release)." },
    };

    // The cast to a reference throws if a component can't supply a tooltip, so such a component
    // fails the test rather than being passed over.
    for (const auto& c : cases)
        EXPECT_EQ (dynamic_cast<juce::TooltipClient&> (*c.component).getTooltip(), c.tip);
}

TEST_F (PluginEditorTest, LaysOutEveryChildInProportionToTheWindow)
{
    using R = juce::Rectangle<int>;
    // Edges are rounded, not widths, so neighbours meet without gaps. At a width of 1100 a caption
    // takes a twelfth and a button a thirtieth: the button edges 91.67, 128.33, 165, 201.67 and
    // 238.33 round to 92, 128, 165, 202 and 238, giving widths of 36, 37, 37 and 36. Vertically
    // the header takes 6%, the display 86% and the footer 8% of the height.
    const struct Case
    {
        int width, height;
        R bounds[18];
        float captionFont, nameFont, footerFont;
    } cases[] = {
        { 1100, 600,
          { R (0, 36, 1100, 516), R (0, 0, 92, 36), R (275, 0, 92, 36), R (825, 0, 92, 36), R (550, 0, 92, 36),
            R (0, 552, 1100, 48), R (22, 552, 1078, 48), R (0, 552, 1078, 48),
            R (92, 0, 36, 36), R (128, 0, 37, 36), R (165, 0, 37, 36), R (202, 0, 36, 36),
            R (367, 0, 183, 36), R (917, 0, 183, 36), R (642, 0, 183, 36), R (826, 36, 274, 24), R (1082, 582, 18, 18), R (0, 0, 1100, 600) },
          15.0f, 30.0f, 16.0f },
        { 800, 400,
          { R (0, 24, 800, 344), R (0, 0, 67, 24), R (200, 0, 67, 24), R (600, 0, 67, 24), R (400, 0, 67, 24),
            R (0, 368, 800, 32), R (16, 368, 784, 32), R (0, 368, 784, 32),
            R (67, 0, 26, 24), R (93, 0, 27, 24), R (120, 0, 27, 24), R (147, 0, 26, 24),
            R (267, 0, 133, 24), R (667, 0, 133, 24), R (467, 0, 133, 24), R (601, 24, 199, 19), R (782, 382, 18, 18), R (0, 0, 800, 400) },
          12.0f, 20.0f, 12.0f },
    };

    open();

    for (const auto& c : cases)
    {
        // Changing the size lays out the children during the call, so their bounds can be read
        // without dispatching messages.
        editor->setSize (c.width, c.height);

        for (int i = 0; i < 18; ++i)
            EXPECT_EQ (child (i).getBounds(), c.bounds[i]) << "child " << i << " at " << c.width << " x " << c.height;

        // The name label scales with the height, from 30 at 600 to 20 at 400. The captions would
        // shrink from 15 to 10 in the same proportion, but 12 is expected.
        const float fonts[] = { c.captionFont, c.captionFont, c.captionFont, c.captionFont, c.nameFont, c.footerFont, c.footerFont };
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_NEAR (label (i).getFont().getHeight(), fonts[i], 1.0e-4) << "label " << i << " at " << c.width << " x " << c.height;
            EXPECT_TRUE (label (i).getFont().isBold());
        }
    }
}

TEST_F (PluginEditorTest, OpeningAndClosingWriteNothingAndShowStoredValuesAsTheyAre)
{
    // Stored values the controls cannot reach by dragging, or that cross: each is shown, not
    // rewritten, and the display takes the range the parameters describe.
    const struct Case
    {
        const char* what;
        Values values;
    } cases[] = {
        { "the defaults", { 0.0f, 440.0f, -50.0f, 10.0f, 0.7f, 0.9f } },
        { "a range off the 5 dB steps", { 1.0f, 432.0f, -83.0f, 27.0f, 0.25f, 1.0f } },
        { "a lower end above 0 dB", { 2.0f, 442.0f, 20.0f, 30.0f, 0.0f, 0.5f } },
        { "crossed range and smoothing", { 3.0f, 466.16f, 35.0f, -20.0f, 0.95f, 0.5f } },
        { "ends that meet", { 0.0f, 415.31f, -100.0f, -100.0f, 1.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The reference: it gets the same values but never opens an editor, so its saved state is
        // what the other session must still save afterwards.
        Session untouched;
        untouched.setAllAsHost (c.values);

        // Opened at once after the host's changes, before the value tree has taken them.
        Session session;
        session.setAllAsHost (c.values);
        // Drops the changes just made as the host, so that whatever is recorded from here on comes
        // from opening or closing the editor.
        session.host.events.clear();

        session.open();
        session.expectControlsShowTheParameters();
        // Closed before the checks below, so that writes made while closing count as well.
        session.editor.reset();

        EXPECT_TRUE (session.host.events.empty());
        EXPECT_EQ (session.savedState(), untouched.savedState());
    }
}

TEST_F (PluginEditorTest, ControlsAndDisplayFollowEveryWayTheHostChangesTheParameters)
{
    // Saved from a temporary session that is gone before the cases run. The block itself lives to
    // the end of the test, which the case that captures it by reference relies on.
    const auto restoredState = []
    {
        Session source;
        source.setAllAsHost (hostValues);
        return source.savedState();
    }();

    // All four ways lead to the same values, so the checks after them are shared. The thread is
    // joined inside its case, which means its changes are complete before any message is
    // dispatched.
    const struct Case
    {
        const char* how;
        std::function<void (Session&)> change;
    } cases[] = {
        { "automation on the message thread", [] (Session& s) { s.setAllAsHost (hostValues); } },
        { "automation on another thread", [] (Session& s) { std::thread ([&s] { s.setAllAsHost (hostValues); }).join(); } },
        { "a state load", [&] (Session& s) { s.processor.setStateInformation (restoredState.getData(), static_cast<int> (restoredState.getSize())); } },
        { "a replaced tree", [] (Session& s)
          {
              Session source;
              source.setAllAsHost (hostValues);
              s.processor.parameters.replaceState (source.processor.parameters.copyState());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        Session session;
        session.open();
        c.change (session);
        // Changes made away from the message thread reach the controls only as messages, so the
        // checks must come after this.
        dispatchPendingMessages();

        // The expected value takes the same trip to the 0 to 1 scale and back as the parameter's,
        // so rounding and snapping to steps affect both sides alike.
        for (int index = 0; index < 6; ++index)
            EXPECT_FLOAT_EQ (session.value (parameterIds[index]), session.parameter (parameterIds[index]).convertFrom0to1 (session.parameter (parameterIds[index]).convertTo0to1 (hostValues[index])))
                << parameterIds[index];

        session.expectControlsShowTheParameters();
        // The host set this coefficient to 1, so the limit below 1 must hold on this path too and
        // not only for edits made with the slider.
        EXPECT_EQ (session.display().meters[0].smoothingDown, 0.999999);

        // Following the host writes nothing back and begins no gesture.
        EXPECT_EQ (session.host.changedParameters(), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
        for (const auto& event : session.host.events)
            EXPECT_EQ (event.kind, HostListener::change);
    }
}

TEST_F (PluginEditorTest, EveryEditIsAGestureAroundItsChanges)
{
    // Each case starts from the defaults. Targets between steps show the snapping: -72 is 5.6
    // steps of 5 dB above -100, which rounds to 6 and gives -70, and 33 gives 35. Clicking the
    // button already selected must change nothing and open no gesture, so its list is empty.
    const struct Case
    {
        const char* edit;
        std::function<void (Session&)> perform;
        std::vector<int> changed;
        Values after;
    } cases[] = {
        { "clicking a channel button", [] (Session& s) { s.click (2); }, { channelIndex }, { 2.0f, 440.0f, -50.0f, 10.0f, 0.7f, 0.9f } },
        { "clicking the selected button", [] (Session& s) { s.click (0); }, {}, { 0.0f, 440.0f, -50.0f, 10.0f, 0.7f, 0.9f } },
        { "dragging the lower range thumb", [] (Session& s) { s.drag (s.rangeSlider(), Session::lowerThumb, -72.0); }, { rangeMinIndex }, { 0.0f, 440.0f, -70.0f, 10.0f, 0.7f, 0.9f } },
        { "dragging the upper range thumb", [] (Session& s) { s.drag (s.rangeSlider(), Session::upperThumb, 33.0); }, { rangeMaxIndex }, { 0.0f, 440.0f, -50.0f, 35.0f, 0.7f, 0.9f } },
        { "releasing a thumb before its moves are delivered", [] (Session& s) { s.drag (s.rangeSlider(), Session::upperThumb, -20.0, Session::beforeTheMovesAreDelivered); },
          { rangeMaxIndex }, { 0.0f, 440.0f, -50.0f, -20.0f, 0.7f, 0.9f } },
        { "pushing the upper thumb with the lower one", [] (Session& s) { s.drag (s.rangeSlider(), Session::lowerThumb, 20.0); },
          { rangeMinIndex, rangeMaxIndex }, { 0.0f, 440.0f, 20.0f, 20.0f, 0.7f, 0.9f } },
        { "dragging the release thumb", [] (Session& s) { s.drag (s.smoothingSlider(), Session::upperThumb, 0.95); }, { smoothingDownIndex }, { 0.0f, 440.0f, -50.0f, 10.0f, 0.7f, 0.95f } },
        { "dragging the tuning slider", [] (Session& s) { s.drag (s.tuningSlider(), Session::upperThumb, 450.0); }, { tuningIndex }, { 0.0f, 450.0f, -50.0f, 10.0f, 0.7f, 0.9f } },
        { "typing a tuning", [] (Session& s)
          {
              // The text box hands typed text to the slider as its label's change, as here.
              s.tuningBox().setText ("432 Hz", juce::sendNotificationSync);
          },
          { tuningIndex }, { 0.0f, 432.0f, -50.0f, 10.0f, 0.7f, 0.9f } },
        { "typing a tuning with a decimal comma", [] (Session& s) { s.tuningBox().setText ("441,5", juce::sendNotificationSync); },
          { tuningIndex }, { 0.0f, 441.5f, -50.0f, 10.0f, 0.7f, 0.9f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        Session session;
        session.open();
        c.perform (session);

        session.host.expectEveryChangeInsideAGesture();
        // Compares the exact set, so a parameter written without need fails the case as surely as
        // one that was missed.
        EXPECT_EQ (session.host.changedParameters(), c.changed);
        // One gesture for each parameter the edit changes, holding all its changes.
        EXPECT_EQ (session.host.gesturesBegun(), c.changed);

        for (int index = 0; index < 6; ++index)
            EXPECT_NEAR (session.value (parameterIds[index]), c.after[index], index == tuningIndex ? 0.006f : 1.0e-5f) << parameterIds[index];

        session.expectControlsShowTheParameters();
    }
}

TEST_F (PluginEditorTest, ClosingTheEditorDuringADragEndsItsGestures)
{
    // Pushing the other thumb opens a second gesture, so closing must end both. In the last case
    // the target is the value the thumb already has: nothing changes, yet a gesture begun by the
    // press must still end.
    const struct Case
    {
        const char* drag;
        Thumb thumb;
        double to;
        std::vector<int> changed;
    } cases[] = {
        { "the lower range thumb", lowerThumb, -70.0, { rangeMinIndex } },
        { "the lower range thumb pushing the upper one", lowerThumb, 30.0, { rangeMinIndex, rangeMaxIndex } },
        { "the upper smoothing thumb, not moved yet", upperThumb, 0.9, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drag);
        Session session;
        session.open();
        // The only case without changes is the one on the smoothing slider, so the empty list also
        // selects the slider. A new case without changes on the range slider would need its own
        // way to choose.
        auto& slider = c.changed.empty() ? session.smoothingSlider() : session.rangeSlider();
        session.drag (slider, c.thumb, c.to, Session::never);
        // Closes the editor with the button still down; no mouse release ever arrives to end the
        // gestures.
        session.editor.reset();

        session.host.expectEveryChangeInsideAGesture();
        EXPECT_EQ (session.host.changedParameters(), c.changed);
    }
}

TEST_F (PluginEditorTest, DraggingARangeThumbMovesItInFiveDecibelSteps)
{
    // Neither value is a multiple of 5, so the test can tell a thumb that was dragged from one
    // that was merely shown.
    setAsHost ("rangeMin", -83.0f);
    setAsHost ("rangeMax", 27.37f);
    open();

    // The slider must hold the stored value itself, not the nearest step. The two checks after it
    // allow for float rounding of the parameter.
    EXPECT_EQ (rangeSlider().getMinValue(), value ("rangeMin"));
    EXPECT_NEAR (rangeSlider().getMinValue(), -83.0, 1.0e-5);
    EXPECT_NEAR (rangeSlider().getMaxValue(), 27.37, 1.0e-5);

    const double targets[] = { -81.0, -77.6, -52.4, -98.9, -100.0 };

    for (const auto target : targets)
    {
        drag (rangeSlider(), lowerThumb, target);
        // Steps count from -100, the bottom of the range. For -77.6 that is 22.4 / 5 = 4.48,
        // rounded to 4, giving -80; -52.4 gives 9.52, rounded to 10, and so -50.
        const auto stepped = -100.0 + 5.0 * std::round ((target + 100.0) / 5.0);
        EXPECT_EQ (value ("rangeMin"), static_cast<float> (stepped)) << target;
        EXPECT_NEAR (value ("rangeMax"), 27.37f, 1.0e-5f) << "the other thumb stays where the host put it";
    }
}

// All steps act on the same open editor, so each one starts from whatever the previous ones left
// behind. Their order matters.
TEST_F (PluginEditorTest, DisplayRangeEqualsTheParametersAfterAnySequence)
{
    enum Kind
    {
        dragLower,
        dragUpper,
        hostMin,
        hostMax,
        restore
    };

    // `a` is the target of a drag or the value the host sets. Only `restore` reads `b`, as the
    // upper end that goes with the lower end in `a`.
    const struct Step
    {
        Kind kind;
        float a, b;
    } steps[] = {
        // The lower thumb onto the upper one, then the upper one away: the display follows both.
        { dragLower, 10.0f, 0.0f },
        { dragUpper, 40.0f, 0.0f },
        { hostMin, -83.0f, 0.0f },
        { dragUpper, -60.0f, 0.0f },
        { hostMax, -90.0f, 0.0f },   // crossed by the host
        { dragLower, -100.0f, 0.0f },
        { hostMin, -90.0f, 0.0f },   // ends that meet
        { dragUpper, 0.0f, 0.0f },
        { restore, 25.0f, 35.0f },   // a stored lower end above 0 dB
        { dragLower, 35.0f, 0.0f },
        { dragUpper, 5.0f, 0.0f },   // pushes the lower thumb down with it
        { restore, -50.0f, 10.0f },
    };

    open();
    int number = 0;

    for (const auto& step : steps)
    {
        // Numbers the steps from 1, so that a failure names the step in the table.
        SCOPED_TRACE ("step " + std::to_string (++number));

        switch (step.kind)
        {
            case dragLower: drag (rangeSlider(), lowerThumb, step.a); break;
            case dragUpper: drag (rangeSlider(), upperThumb, step.a); break;
            case hostMin: setAsHost ("rangeMin", step.a); break;
            case hostMax: setAsHost ("rangeMax", step.a); break;
            case restore:
            {
                // The state is made in a separate session, so this processor meets the new values
                // only through `setStateInformation`.
                Session source;
                source.setAsHost ("rangeMin", step.a);
                source.setAsHost ("rangeMax", step.b);
                const auto state = source.savedState();
                processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                break;
            }
        }

        // Compared with the parameters as they are now instead of with the table, so the check
        // holds whether a step pushed a thumb, crossed the ends or made them meet.
        expectDisplayRangeOf (value ("rangeMin"), value ("rangeMax"));
        EXPECT_TRUE (std::isfinite (display().inverseRangeSpan));
        EXPECT_EQ (rangeSlider().getMinValue(), std::min (value ("rangeMin"), value ("rangeMax")));
        EXPECT_EQ (rangeSlider().getMaxValue(), std::max (value ("rangeMin"), value ("rangeMax")));
    }

    // The last step restores -50 and 10, so fixed numbers can be checked here. They would catch
    // parameters and display that agree with each other but are both wrong.
    EXPECT_EQ (display().rangeMin, -50.0);
    EXPECT_EQ (display().rangeMax, 10.0);
}

// A bar stores its height as a fraction of the range, so when the range changes the fraction must
// be recomputed for the bar to stay at the same level in dB.
TEST_F (PluginEditorTest, RangeThumbsKeepEveryBarAtTheLevelItShowed)
{
    open();

    // Bars at these levels in the opening range of -50 to 10 dB, and one empty bar at its floor.
    const double levels[] = { -45.0, -30.0, -5.0 };
    // For example, -45 dB is 5/60 of the way up from -50 to 10, and 15/70 of the way up from -60
    // to 10.
    const auto valueIn = [] (double level, double lower, double upper) { return (level - lower) / (upper - lower); };
    // Comes right after the three bars that are given levels, so its value is the untouched 0 of a
    // bar with no signal.
    constexpr size_t emptyBar = 3;

    for (size_t i = 0; i < std::size (levels); ++i)
        display().meters[i].value = valueIn (levels[i], -50.0, 10.0);

    // Every range here contains all three levels, so no bar reaches either end, where its level
    // could no longer be recovered from its fraction.
    const struct Step
    {
        const char* thumbs;
        double lower, upper;
    } steps[] = {
        { "lower", -60.0, 10.0 },
        { "upper", -60.0, 0.0 },
        { "both", -70.0, 20.0 },
        { "upper", -70.0, 5.0 },
        { "lower", -55.0, 5.0 },
        { "both", -100.0, 40.0 },
        { "host", -65.0, 15.0 },
        { "host", -80.0, 30.0 },
    };

    for (const auto& step : steps)
    {
        const juce::String thumbs (step.thumbs);

        // Synchronous notification lets the checks below run at once. No messages are dispatched
        // in this test, so no timer tick can move the bars between the change and the check.
        if (thumbs == "lower")
            rangeSlider().setMinValue (step.lower, juce::sendNotificationSync);
        else if (thumbs == "upper")
            rangeSlider().setMaxValue (step.upper, juce::sendNotificationSync);
        else if (thumbs == "both")
            rangeSlider().setMinAndMaxValues (step.lower, step.upper, juce::sendNotificationSync);
        else
            setAllAsHost ({ 0.0f, 440.0f, static_cast<float> (step.lower), static_cast<float> (step.upper), 0.7f, 0.9f });

        ASSERT_EQ (display().rangeMin, step.lower);
        ASSERT_EQ (display().rangeMax, step.upper);

        for (size_t i = 0; i < std::size (levels); ++i)
            EXPECT_NEAR (display().meters[i].value, valueIn (levels[i], step.lower, step.upper), 1.0e-12)
                << levels[i] << " dB after moving the " << step.thumbs << " thumb to " << step.lower << " to " << step.upper << " dB";

        // An empty bar means no signal, not a level of -50 dB. Converted like the others it would
        // rise to 10/70 when the floor drops to -60.
        EXPECT_EQ (display().meters[emptyBar].value, 0.0) << step.thumbs << " to " << step.lower << " to " << step.upper << " dB";
    }
}

// The display limits a coefficient of 1 but the parameter keeps it, so the host still reads the
// value the user chose.
TEST_F (PluginEditorTest, SmoothingThumbsSetEveryMeterBelowOne)
{
    open();

    smoothingSlider().setMaxValue (1.0, juce::sendNotificationSync);
    smoothingSlider().setMinValue (0.0, juce::sendNotificationSync);

    for (const auto& meter : display().meters)
    {
        ASSERT_EQ (meter.smoothingDown, 0.999999);
        ASSERT_EQ (meter.smoothingUp, 0.0);
    }

    EXPECT_EQ (value ("smoothingDown"), 1.0f);
    EXPECT_EQ (value ("smoothingUp"), 0.0f);
}

TEST_F (PluginEditorTest, TuningBoxTakesANumberOfHertzAndKeepsItsValueForAnythingElse)
{
    // From a tuning of 432 Hz, as the box receives the text when the user presses Enter.
    const struct Case
    {
        const char* typed;
        float tuning;
        const char* hint;
    } cases[] = {
        { "442", 442.0f, "" },
        { "441,5", 441.5f, "" },
        { "441.25", 441.25f, "" },
        { "442 Hz", 442.0f, "" },
        { "  443hz  ", 443.0f, "" },
        { "444 HZ", 444.0f, "" },
        { "435.", 435.0f, "" },
        { "", 432.0f, "Not a tuning: type hertz, e.g. 442" },
        { "   ", 432.0f, "Not a tuning: type hertz, e.g. 442" },
        { "abc", 432.0f, "Not a tuning: type hertz, e.g. 442" },
        { "x442", 432.0f, "Not a tuning: type hertz, e.g. 442" },
        { "442x", 432.0f, "Not a tuning: type hertz, e.g. 442" },
        { "44,1.5", 432.0f, "Not a tuning: type hertz, e.g. 442" },
        { "Hz", 432.0f, "Not a tuning: type hertz, e.g. 442" },
        { "4 42", 432.0f, "Not a tuning: type hertz, e.g. 442" },
        { "500", 466.16f, "Tuning kept within 415.31 to 466.16 Hz" },
        { "-440", 415.31f, "Tuning kept within 415.31 to 466.16 Hz" },
        { "400,5 Hz", 415.31f, "Tuning kept within 415.31 to 466.16 Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("typed \"") + c.typed + "\"");
        Session session;
        session.setAsHost ("tuning", 432.0f);
        session.open();
        // Forgets the change that set 432 Hz, so that a refused text can be checked by an empty
        // record.
        session.host.events.clear();

        session.tuningBox().setText (c.typed, juce::sendNotificationSync);
        dispatchPendingMessages();

        // The tolerance is narrow enough to tell the 415.31 expected for a low entry from the
        // slider's own limit of about 415.305, which is 0.005 away.
        EXPECT_NEAR (session.value ("tuning"), c.tuning, 0.004f);
        EXPECT_EQ (session.tuningBox().getText(), session.parameter ("tuning").getCurrentValueAsText() + " Hz") << "the box shows the value";
        EXPECT_EQ (session.tuningHint().isVisible(), *c.hint != 0);

        if (*c.hint != 0)
        {
            EXPECT_EQ (session.tuningHint().getText(), c.hint);
        }

        // A refused text writes nothing; a taken one is a gesture the host sees.
        if (c.tuning == 432.0f)
        {
            EXPECT_TRUE (session.host.events.empty());
        }
        else
        {
            session.host.expectEveryChangeInsideAGesture();
        }
    }
}

// Waits on real time, polling every 20 ms and stopping as soon as the hint has gone, so it takes
// the full time only when it fails.
TEST_F (PluginEditorTest, TuningHintGoesAfterAFewSeconds)
{
    open();
    tuningBox().setText ("abc", juce::sendNotificationSync);
    ASSERT_TRUE (tuningHint().isVisible());

    // The hint hides itself on a timer, whose call arrives as a message.
    for (int waited = 0; waited < 4000 && tuningHint().isVisible(); waited += 20)
    {
        // `waited` adds up only the requested sleeps, at most 200 of them, so on a slow machine
        // the real wait can exceed four seconds.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        dispatchPendingMessages();
    }

    EXPECT_FALSE (tuningHint().isVisible());
}
