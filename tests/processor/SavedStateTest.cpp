/*
 * Table-driven checks of how saved text becomes numbers and switches, and of which files count as
 * text. Each row pairs an input with its expected answer, and failures print the input or the
 * row's name.
 */
#include "processor/SavedState.h"

#include <gtest/gtest.h>

#include <optional>

TEST (SavedState, NumbersAreReadOnlyWhenTheWholeTextIsOneFiniteNumber)
{
    const struct Case
    {
        const char* text;
        // Empty when the text must be refused: 1e309 exceeds the largest double, about 1.8e308, so
        // it gives no number rather than infinity.
        std::optional<double> number;
    } cases[] = {
        { "440", 440.0 },
        { "-50.0", -50.0 },
        { "0.699999988079071", 0.699999988079071 },
        { "1e-05", 1.0e-5 },
        { " +442.5\t", 442.5 },
        { "1e308", 1.0e308 },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
        { "-infinity", std::nullopt },
        { "1e309", std::nullopt },
        { "1e99999999999999999999", std::nullopt },
        { "0x1p3", std::nullopt },
        { "440abc", std::nullopt },
        { "4 4", std::nullopt },
        { "1,5", std::nullopt },
        { "", std::nullopt },
        { "+", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SavedState::readNumber (c.text), c.number) << "'" << c.text << "'";
}

TEST (SavedState, SwitchesAreOnForTrueOrANumberOtherThanZero)
{
    for (const auto* on : { "1", "true", "TRUE", "Yes", " 2 ", "-1", "-2147483648", "0.5" })
        EXPECT_TRUE (SavedState::readSwitch (on)) << on;

    // "-0" equals zero, while "nan" and "-2147483648x" give no number at all, so they stay off.
    for (const auto* off : { "0", "-0", "", "false", "no", "nan", "-2147483648x" })
        EXPECT_FALSE (SavedState::readSwitch (off)) << off;
}

TEST (SavedState, AFileIsTextOnlyWhenItExistsAndIsValidUtf8)
{
    const juce::TemporaryFile file;
    // TemporaryFile only chooses a name, so nothing exists until the loop below writes; this check
    // has to come first.
    EXPECT_FALSE (SavedState::isTextFile (file.getFile()));

    const struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        bool isText;
    } cases[] = {
        { "ASCII", { '<', 'a', '/', '>' }, true },
        { "e acute and a G clef", { 0xc3, 0xa9, 0xf0, 0x9d, 0x84, 0x9e }, true },
        { "a 4-byte sequence cut by the end", { '<', 'a', '>', 0xf7 }, false },
        { "a byte that starts nothing", { 'a', 0xff, 'b' }, false },
        { "an overlong NUL", { 0xc0, 0x80 }, false },
    };

    for (const auto& c : cases)
    {
        // A failed write ends the test, since the next check would otherwise judge the previous
        // row's bytes.
        ASSERT_TRUE (file.getFile().replaceWithData (c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_EQ (SavedState::isTextFile (file.getFile()), c.isText) << c.name;
    }
}
