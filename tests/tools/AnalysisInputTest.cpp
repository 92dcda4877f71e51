#include "RenderToolFixture.h"

#include "tools/AnalysisInput.h"

#include <cmath>

class AnalysisInputResampling : public RenderToolFixture
{
};

/** The resampled tone against a sine fitted at its exact frequency: whatever remains (a wrong
    pitch, images, aliases, noise) is measured relative to the tone, in dB.
*/
double residualDecibels (const std::vector<double>& samples, double hz, double rate)
{
    double ss = 0.0, sc = 0.0, cc = 0.0, xs = 0.0, xc = 0.0;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * hz * (double) i / rate;
        const auto s = std::sin (phase), c = std::cos (phase);
        ss += s * s, sc += s * c, cc += c * c, xs += samples[i] * s, xc += samples[i] * c;
    }

    const auto determinant = ss * cc - sc * sc;
    const auto a = (xs * cc - xc * sc) / determinant, b = (xc * ss - xs * sc) / determinant;
    double residual = 0.0, tone = 0.0;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * hz * (double) i / rate;
        const auto fitted = a * std::sin (phase) + b * std::cos (phase);
        residual += (samples[i] - fitted) * (samples[i] - fitted);
        tone += fitted * fitted;
    }

    return 10.0 * std::log10 (residual / tone);
}

TEST_F (AnalysisInputResampling, KeepsThePitchAndLeavesNoImagesAbove100dBDown)
{
    struct Case
    {
        double rate, hz, expectedRate;
    };
    const Case cases[] = {
        { 8000.0, 440.0, 44100.0 },
        { 16000.0, 3000.0, 44100.0 },
        { 22050.0, 1000.0, 44100.0 },
        { 32000.0, 7000.0, 44100.0 },
        { 50000.0, 440.0, 48000.0 },
        { 44100.0, 440.0, 44100.0 }, // analysed as it is
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto signal = silence (c.rate, 3.0);
        TestSignal::addTone (signal, 0, c.rate, c.hz, 0.5, 0, signal.getNumSamples());
        TestSignal::addTone (signal, 1, c.rate, c.hz, 0.5, 0, signal.getNumSamples());
        AudioFileInput file (write (signal, c.rate, "tone.wav"));
        AnalysisInput input (file);
        EXPECT_EQ (input.getSampleRate(), c.expectedRate);
        EXPECT_EQ (input.isResampled(), c.rate != c.expectedRate);
        EXPECT_NEAR ((double) input.getLengthInSamples(), 3.0 * c.expectedRate, 1.0);

        // One second from the middle, far from the fades; read after a seek and half a second
        // of lead-in (the resampler starts on a cut), as the spectrogram of a stretch does.
        const auto count = (int) c.expectedRate;
        juce::AudioBuffer<float> block (2, count);
        input.seek ((juce::int64) (0.5 * c.expectedRate));
        input.read (block, count / 2);
        input.read (block, count);
        std::vector<double> samples (block.getReadPointer (1), block.getReadPointer (1) + count);
        EXPECT_LT (residualDecibels (samples, c.hz, c.expectedRate), -100.0);
    }
}
