/*
 * Measures text heights in the rendered editor by counting the pixel rows that hold near-white
 * ink. After each resize a snapshot is taken, a text's area is worked out from component bounds
 * and layout fractions, and its ink height is compared with the same words drawn alone at the
 * expected font. Using one threshold for both sides avoids hard-coded glyph heights. Children are
 * found by index, so adding or reordering them in the editor changes what is measured.
 */
#include "editor/PluginEditor.h"
#include "PictureFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

// The editor's texts at the sizes users open it: every text follows one rule, its height at the
// default 600-pixel window scaled with the window's height and never below 12 pixels. The
// pictures land in the build folder for people to look at.

namespace
{
using Display = MagnitudesComponent<48, 10>;

constexpr float minimumHeight = 12.0f;

// A 15-pixel text at a window height of 460 scales to 11.5 and is raised to 12; at 1080 it becomes
// 27.
float byTheRule (float heightAtDefault, int windowHeight)
{
    return std::max (minimumHeight, heightAtDefault * static_cast<float> (windowHeight) / 600.0f);
}

/** A pixel of text: near white. Frames, bars, shadows and button faces are not. */
bool isInk (juce::Colour colour)
{
    return colour.getBrightness() > 0.75f && colour.getSaturation() < 0.2f;
}

/** The rows of an area that hold text: from the first row with ink to the last. */
int inkHeight (const juce::Image& image, juce::Rectangle<int> area)
{
    // -1 marks that no row with ink has been found yet, since 0 is a valid row.
    auto first = -1, last = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isInk (image.getPixelAt (x, y)))
            {
                first = first < 0 ? y : first;
                last = y;
                // One ink pixel settles a row; this leaves only the loop over x, and the scan goes
                // on with the next row.
                break;
            }

    // Both end rows count, so ink from row 10 to row 18 gives 9; an area without ink gives 0.
    return first < 0 ? 0 : last - first + 1;
}

/** The ink height of the text drawn alone at the font, as the same renderer draws it. */
int inkHeightOf (const juce::String& text, const juce::Font& font)
{
    // Room on all sides keeps the text from being clipped: a 12-pixel font gets an image 36 high
    // and 288 wide.
    const auto size = juce::roundToInt (font.getHeight() * 3.0f);
    // The last argument clears the image to black, so only the drawn text can count as ink.
    juce::Image image (juce::Image::RGB, size * 8, size, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    return inkHeight (image, image.getBounds());
}

juce::Image snapshotAt (juce::AudioProcessorEditor& editor, int width, int height)
{
    // The resize comes first, so that the picture and any bounds read afterwards belong to the
    // same layout.
    editor.setSize (width, height);
    return savedPicture (editor, "editor-" + juce::String (width) + "x" + juce::String (height) + ".png");
}
} // namespace

TEST (TextSizes, EveryTextFollowsOneRuleWithALegibleMinimumAtEverySize)
{
    AudioPluginAudioProcessor processor;
    // The expected texts "440.00 Hz" and "A4: 440 Hz" depend on this tuning.
    processor.setTuning (440.0);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& display = dynamic_cast<Display&> (*editor->getChildComponent (0));
    display.timerCallback();

    // At 460 the rule gives 15-pixel texts 11.5 and the tooltip's 13 about 9.97, so this size
    // exercises the minimum.
    const juce::Point<int> sizes[] = { { 800, 460 }, { 1100, 600 }, { 1920, 1080 }, { 3840, 2160 } };

    for (const auto size : sizes)
    {
        const auto image = snapshotAt (*editor, size.x, size.y);
        const auto child = [&] (int index) { return editor->getChildComponent (index)->getBounds(); };
        const auto& tuningSlider = *editor->getChildComponent (13);
        // The box's bounds are relative to the slider; adding the slider's position puts them in
        // the editor's coordinates, as the snapshot needs.
        const auto tuningBox = tuningSlider.getChildComponent (0)->getBounds() + tuningSlider.getPosition();
        const auto& buttons = dynamic_cast<juce::TextButton&> (*editor->getChildComponent (8));

        // The display's panel text is 7/300 of the display's height, 12 at the default size.
        const auto displayHeight = static_cast<float> (display.getHeight());
        // The minimum takes over once the display is less than about 514 pixels high (12 /
        // 0.02333).
        const auto panelText = std::max (minimumHeight, displayHeight * 0.023333333f);
        const auto octaveBoxTop = display.getY() + juce::roundToInt (displayHeight * 0.92f) + 3;
        // Spans the 48 bars of the fifth group, 6 pixels in from each side and from the bottom.
        // Meter bounds are relative to the display, hence the added display position.
        const auto a4Box = juce::Rectangle<int> (display.getX() + display.meters[48 * 4].bounds.getX() + 6, octaveBoxTop,
                                                 display.meters[48 * 4 + 47].bounds.getRight() - display.meters[48 * 4].bounds.getX() - 12,
                                                 display.getBottom() - octaveBoxTop - 6);

        const struct Case
        {
            const char* what;
            juce::Rectangle<int> area;
            juce::String text;
            juce::Font font;
        } cases[] = {
            { "the channel caption", child (1), "Channel: ", juce::Font (byTheRule (15.0f, size.y), juce::Font::bold) },
            { "the name in the footer", child (5).withTrimmedLeft (child (5).getWidth() / 3).withTrimmedRight (child (5).getWidth() / 3), "Tessiview", juce::Font (byTheRule (30.0f, size.y), juce::Font::bold) },
            { "the version in the footer", child (6).withWidth (child (6).getWidth() / 3), "Version 0.2.0", juce::Font (byTheRule (16.0f, size.y), juce::Font::bold) },
            { "the L button", child (8), "L", juce::Font (std::max (minimumHeight, static_cast<float> (buttons.getHeight()) * 16.0f / 36.0f)) },
            { "the tuning box", tuningBox.reduced (2), "440.00 Hz", juce::Font (byTheRule (15.0f, size.y)) },
            { "the octave box of A4", a4Box, "A4: 440 Hz", juce::Font (panelText) },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (size.x) + " x " + juce::String (size.y));
            EXPECT_GE (c.font.getHeight(), minimumHeight);
            const auto expected = inkHeightOf (c.text, c.font);
            // Guards the next check: if nothing were drawn on either side, 0 would match 0. A
            // 12-pixel font must show at least 7 rows of ink.
            EXPECT_GE (expected, juce::roundToInt (c.font.getHeight() * 0.6f));
            EXPECT_NEAR (inkHeight (image, c.area), expected, 1);
        }

        // Tooltips follow the same rule, and their box grows with their text.
        auto& lookAndFeel = dynamic_cast<OtherLookAndFeel&> (editor->getLookAndFeel());
        EXPECT_FLOAT_EQ (lookAndFeel.tooltipTextHeight, byTheRule (13.0f, size.y));
        const auto tip = lookAndFeel.getTooltipBounds ("Concert pitch tuning.", { 10, 10 }, editor->getLocalBounds());
        EXPECT_GE (tip.getHeight(), juce::roundToInt (lookAndFeel.tooltipTextHeight));
    }
}

TEST (TextSizes, FrequencyAxisLabelsFollowThePanelsRuleAtEverySize)
{
    AudioPluginAudioProcessor processor;
    processor.setTuning (440.0);
    processor.setDisplayToggle (AudioPluginAudioProcessor::DisplayToggle::frequencyAxis, true);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& display = dynamic_cast<Display&> (*editor->getChildComponent (0));
    display.timerCallback();

    const juce::Point<int> sizes[] = { { 800, 460 }, { 1100, 600 }, { 1920, 1080 }, { 3840, 2160 } };

    for (const auto size : sizes)
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        editor->setSize (size.x, size.y);
        // Ticked again after the resize, so the snapshot shows a display updated at the new size.
        display.timerCallback();
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        // The label "1k" under the column of the bar nearest 1 kHz, in the rows below its tick.
        const auto panelText = std::max (minimumHeight, static_cast<float> (display.getHeight()) * 0.023333333f);
        const auto& bars = display.meters;
        // Distance is taken in octaves, not hertz: 500 Hz and 2000 Hz are equally far from 1 kHz.
        const auto nearest = std::min_element (bars.begin(), bars.end(), [] (const auto& a, const auto& b)
                                               { return std::abs (std::log2 (a.frequency / 1000.0)) < std::abs (std::log2 (b.frequency / 1000.0)); });
        const auto stripTop = display.getY() + nearest->bounds.getBottom();
        const auto stripBottom = display.getY() + juce::roundToInt (static_cast<float> (display.getHeight()) * 0.92f);
        // Rounding up and adding a row keeps the tick above out of the count: with 12-pixel text
        // and a strip ending at 473, 459.2 becomes 461.
        const auto labelTop = static_cast<int> (std::ceil (static_cast<float> (stripBottom) - panelText * 1.15f)) + 1;
        const auto label = juce::Rectangle<int>::leftTopRightBottom (display.getX() + nearest->bounds.getCentreX() - juce::roundToInt (panelText * 1.5f), labelTop,
                                                                     display.getX() + nearest->bounds.getCentreX() + juce::roundToInt (panelText * 1.5f), stripBottom);

        // The strip must have room for the tick and the label: at least 18 rows for 12-pixel text.
        EXPECT_GE (stripBottom - stripTop, juce::roundToInt (panelText * 1.5f));
        EXPECT_NEAR (inkHeight (image, label), inkHeightOf ("1k", juce::Font (panelText)), 1);
    }
}
