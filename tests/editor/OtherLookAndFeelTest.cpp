/*
 * Paints text buttons through the look and feel into a recording graphics context and checks the
 * recorded rectangles and text runs rather than pixels. Each test sets up a button, passes it to
 * one shared helper and compares what comes back, so the order of drawing is part of what is
 * checked. The cases cover the released and pressed states, a button too narrow for its shadow,
 * and the text colours for the toggled and disabled states.
 */
#include "editor/OtherLookAndFeel.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

namespace
{
using Kind = RecordingContext::Kind;

struct PaintedButton
{
    std::vector<RecordingContext::Operation> fills;
    std::vector<RecordingContext::TextRun> texts;
};

// Draws the background before the text, with the highlight flag false. The fills come back in
// drawing order, so index 0 is the shadow and index 1 the face on top of it.
PaintedButton paintButton (OtherLookAndFeel& lookAndFeel, juce::TextButton& button, bool down)
{
    RecordingContext recorder (button.getLocalBounds());
    juce::Graphics g (recorder);
    lookAndFeel.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), false, down);
    lookAndFeel.drawButtonText (g, button, false, down);
    return { recorder.ofKind (Kind::rectangle), recorder.textRuns() };
}
} // namespace

TEST (OtherLookAndFeel, AccentColourIsTheHueSaturationBrightnessBlue)
{
    EXPECT_EQ (accentColour.getARGB(), 0xff046db9u);

    OtherLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::thumbColourId), juce::Colours::white);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::trackColourId), accentColour);
}

TEST (OtherLookAndFeel, ButtonsShowAFlatFaceOverAHardShadowAndMoveWhenPressed)
{
    // The face is 3 pixels smaller than the button each way: a width of 37 gives 34. Pressing
    // moves it by 1.5, half the shadow's offset, while the integer text box moves by 2, from 10 to
    // 12.
    const struct Case
    {
        int width;
        bool down;
        juce::Rectangle<float> face;
        juce::Rectangle<int> textBox;
    } cases[] = {
        { 36, false, { 0.0f, 0.0f, 33.0f, 33.0f }, { 10, 4, 16, 24 } },
        { 36, true, { 1.5f, 1.5f, 33.0f, 33.0f }, { 12, 6, 16, 24 } },
        { 37, false, { 0.0f, 0.0f, 34.0f, 33.0f }, { 10, 4, 17, 24 } },
        { 37, true, { 1.5f, 1.5f, 34.0f, 33.0f }, { 12, 6, 17, 24 } },
    };

    OtherLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        juce::TextButton button ("M");
        button.setSize (c.width, 36);
        button.setColour (juce::TextButton::buttonColourId, accentColour);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

        const auto painted = paintButton (lookAndFeel, button, c.down);
        const auto what = juce::String (c.width) + (c.down ? " down" : " up");

        ASSERT_EQ (painted.fills.size(), 2u) << what;
        // The expected shadow doesn't depend on `down`: it stays put while the face moves over it.
        EXPECT_EQ (painted.fills[0].area, juce::Rectangle<float> (3.0f, 3.0f, static_cast<float> (c.width - 3), 33.0f)) << what;
        EXPECT_EQ (painted.fills[0].colour.getARGB(), 0x80555555u) << what;
        EXPECT_EQ (painted.fills[1].area, c.face) << what;
        EXPECT_EQ (painted.fills[1].colour, accentColour) << what;

        ASSERT_EQ (painted.texts.size(), 1u) << what;
        const auto expected = RecordingContext::fittedTextInBox (juce::Font (16.0f), "M", c.textBox, juce::Justification::centred, 2);
        EXPECT_EQ (painted.texts[0].glyphs, expected.glyphs) << what;
        // Checked with ASSERT because the next lines index the first origin.
        ASSERT_EQ (painted.texts[0].origins.size(), 1u) << what;
        EXPECT_NEAR (painted.texts[0].origins[0].x, expected.origins[0].x, 1.0e-3) << what;
        EXPECT_NEAR (painted.texts[0].origins[0].y, expected.origins[0].y, 1.0e-3) << what;
        EXPECT_EQ (painted.texts[0].fontHeight, 16.0f) << what;
        EXPECT_EQ (painted.texts[0].colour, juce::Colours::white) << what;
    }
}

TEST (OtherLookAndFeel, ButtonNarrowerThanItsShadowDrawsEmptyFills)
{
    OtherLookAndFeel lookAndFeel;
    juce::TextButton button ("L");
    button.setSize (2, 36);

    const auto painted = paintButton (lookAndFeel, button, false);

    ASSERT_EQ (painted.fills.size(), 2u);
    // A shadow starting at 3 would lie outside a button 2 wide, so its left edge is held at 2 and
    // its width at 0 instead of -1.
    EXPECT_EQ (painted.fills[0].area.getX(), 2.0f);
    EXPECT_EQ (painted.fills[0].area.getWidth(), 0.0f);
    EXPECT_EQ (painted.fills[1].area.getWidth(), 0.0f);
    EXPECT_TRUE (painted.texts.empty());
}

TEST (OtherLookAndFeel, ButtonTextTakesTheToggleColourAndHalfAlphaWhenDisabled)
{
    OtherLookAndFeel lookAndFeel;
    juce::TextButton button ("S");
    button.setSize (36, 36);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff20c040));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffc04020));

    // `at` throws when no text was recorded, which fails the test instead of reading past the end.
    EXPECT_EQ (paintButton (lookAndFeel, button, false).texts.at (0).colour.getARGB(), 0xff20c040u);

    button.setEnabled (false);
    EXPECT_EQ (paintButton (lookAndFeel, button, false).texts.at (0).colour, juce::Colour (0xff20c040).withMultipliedAlpha (0.5f));

    button.setEnabled (true);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paintButton (lookAndFeel, button, false).texts.at (0).colour.getARGB(), 0xffc04020u);
}
