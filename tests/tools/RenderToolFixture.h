#pragma once

#include "tools/TestSignal.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

/** Runs the built tessiview-render as a user does, on audio files the test writes into a fresh
    folder of its own.
*/
class RenderToolFixture : public ::testing::Test
{
protected:
    struct Result
    {
        int exitCode;
        juce::String output; // standard output and standard error together
    };

    void SetUp() override
    {
        folder = juce::File::createTempFile ("tessiview-render-test");
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** Runs tessiview-render with the arguments; fails the test if it does not finish in 2 minutes. */
    Result render (const juce::StringArray& arguments) { return run (TESSIVIEW_RENDER_PATH, arguments); }

    /** Runs a program with the arguments; fails the test if it does not finish in 2 minutes. */
    static Result run (const juce::String& program, const juce::StringArray& arguments)
    {
        juce::StringArray command { program };
        command.addArray (arguments);

        juce::ChildProcess process;
        EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = process.readAllProcessOutput();
        EXPECT_TRUE (process.waitForProcessToFinish (120000)) << program << " did not finish";
        return { static_cast<int> (process.getExitCode()), output };
    }

    /** A stereo buffer of the length, silent. */
    static juce::AudioBuffer<float> silence (double sampleRate, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, static_cast<int> (sampleRate * seconds));
        buffer.clear();
        return buffer;
    }

    /** A stereo buffer holding a sine of hz on both channels for the whole length. */
    static juce::AudioBuffer<float> tone (double sampleRate, double seconds, double hz, double amplitude)
    {
        auto buffer = silence (sampleRate, seconds);

        for (int channel = 0; channel < 2; ++channel)
            TestSignal::addTone (buffer, channel, sampleRate, hz, amplitude, 0, buffer.getNumSamples());

        return buffer;
    }

    juce::File write (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::String& name,
                      TestSignal::Format format = TestSignal::Format::wav)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (TestSignal::write (buffer, sampleRate, format, file)) << name;
        return file;
    }

    /** Renders and loads the PNG; an invalid image (and a failed test) if the program failed. */
    juce::Image renderImage (const juce::StringArray& arguments, const juce::String& name = "out.png")
    {
        const auto png = folder.getChildFile (name);
        auto fullArguments = arguments;
        fullArguments.addArray ({ "-o", png.getFullPathName() });
        const auto result = render (fullArguments);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return juce::ImageFileFormat::loadFrom (png);
    }

    juce::File folder;
};
