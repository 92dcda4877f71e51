#pragma once

#include "tools/TestSignal.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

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

    static constexpr int defaultTimeoutMs = 120000;

    /** Runs tessiview-render with the arguments; fails the test if it does not finish in time. */
    Result render (const juce::StringArray& arguments, int timeoutMs = defaultTimeoutMs)
    {
        return run (TESSIVIEW_RENDER_PATH, arguments, timeoutMs);
    }

    /** Runs a program with the arguments. One that has not finished in time is killed, and the
        test fails: a hang ends the test instead of stalling it.
    */
    static Result run (const juce::String& program, const juce::StringArray& arguments, int timeoutMs = defaultTimeoutMs)
    {
        juce::StringArray command { program };
        command.addArray (arguments);

        juce::ChildProcess process;
        EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));

        juce::WaitableEvent finished;
        std::atomic<bool> killed { false };
        std::thread watchdog ([&]
        {
            if (! finished.wait (timeoutMs))
            {
                killed = true;
                process.kill();
            }
        });

        const auto output = process.readAllProcessOutput();
        finished.signal();
        watchdog.join();
        EXPECT_FALSE (killed) << program << " did not finish within " << timeoutMs << " ms: " << command.joinIntoString (" ");
        EXPECT_TRUE (process.waitForProcessToFinish (timeoutMs));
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

    /** A stereo WAV file of IEEE floats of the bits (32 or 64), both channels holding
        sample (frame) for each of the frames; the values go in as they are, so they may lie
        beyond a float's range or not be finite.
    */
    juce::File writeFloatWav (const juce::String& name, double sampleRate, int bits, int frames,
                              const std::function<double (int)>& sample)
    {
        juce::MemoryOutputStream data;

        for (int frame = 0; frame < frames; ++frame)
        {
            const auto value = sample (frame);

            for (int channel = 0; channel < 2; ++channel)
            {
                if (bits == 64)
                    data.writeDouble (value);
                else
                    data.writeFloat (static_cast<float> (value));
            }
        }

        const auto blockAlign = 2 * bits / 8;
        juce::MemoryOutputStream file;
        file.write ("RIFF", 4);
        file.writeInt (static_cast<int> (36 + data.getDataSize()));
        file.write ("WAVEfmt ", 8);
        file.writeInt (16);
        file.writeShort (3); // IEEE float
        file.writeShort (2);
        file.writeInt (static_cast<int> (sampleRate));
        file.writeInt (static_cast<int> (sampleRate) * blockAlign);
        file.writeShort (static_cast<short> (blockAlign));
        file.writeShort (static_cast<short> (bits));
        file.write ("data", 4);
        file.writeInt (static_cast<int> (data.getDataSize()));
        file << data.getMemoryBlock();

        const auto wav = folder.getChildFile (name);
        EXPECT_TRUE (wav.replaceWithData (file.getData(), file.getDataSize())) << name;
        return wav;
    }

    /** The WAV file encoded as MP3 by Debian's lame, at 192 kbit/s. */
    juce::File encodeMp3 (const juce::File& wav, const juce::String& name)
    {
        const auto mp3 = folder.getChildFile (name);
        const auto result = run ("lame", { "--quiet", "-b", "192", wav.getFullPathName(), mp3.getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return mp3;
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
