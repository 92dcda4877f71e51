/*
 * Averages the level of every bin over a whole input and converts the result to and from a
 * tab-separated table. In measure, HopEngine::play drives the engine and calls back with a hop
 * index; the callback transforms the octaves and feeds their magnitudes to one AverageTrace, whose
 * levels are read after play returns. Both arrays of a profile share one index in display order,
 * which displayIndex derives from the engine's octave and bin. fromTsv checks each row before
 * storing it, and its own failures leave through refuse as a ToolError.
 */
#include "tools/SpectrumProfile.h"

#include "tools/AnalysisRate.h"
#include "tools/HopEngine.h"
#include "tools/ToolError.h"

#include "display/AverageTrace.h"
#include "display/MagnitudeMeter.h"
#include "processor/PluginProcessor.h"
#include "processor/SavedState.h"

#include <algorithm>

namespace
{
constexpr int octaveCount = AudioPluginAudioProcessor::octaveCount;
constexpr int binsPerOctave = AudioPluginAudioProcessor::binsPerOctave;

static_assert (octaveCount * binsPerOctave == SpectrumProfile::binCount);

const char* const header = "frequency_hz\tlevel_db";

/** The lowest level a table may hold: far below anything the display shows. */
constexpr double lowestTableLevel = -200.0;

/** Bin k in display order is processor octave 9 - k / 48, bin k % 48. */
size_t displayIndex (int octave, int bin)
{
    // Octave 0 is the highest, so the octave order is reversed while the bin order is kept: octave
    // 9, bin 0 gives 0, and octave 0, bin 47 gives 48 * 9 + 47 = 479.
    return static_cast<size_t> (binsPerOctave * (octaveCount - 1 - octave) + bin);
}

// Being noreturn, it ends fromTsv at the failed check, so the code below a check may rely on it,
// as the dereferenced optionals do.
[[noreturn]] void refuse (const juce::String& name, int line, const juce::String& what)
{
    throw ToolError (ToolError::badInput, (name + ":" + juce::String (line) + ": " + what).toStdString());
}
} // namespace

SpectrumProfile SpectrumProfile::measure (AnalysisInput& input, int channel, double tuning, bool relativeToFullScale,
                                          const std::function<void (double)>& progress)
{
    const AnalysisRate rate (input.getSampleRate());
    const auto hop = rate.inputSamplesPerHop();
    auto engine = HopEngine::prepare (input.getSampleRate(), hop, tuning);

    const auto hopMilliseconds = 1000.0 * hop / input.getSampleRate();
    AverageTrace average (binCount, hopMilliseconds);
    average.setAverage (TraceSettings::Average::sinceReset);

    HopEngine::play (input, *engine, hop, channel, [&] (juce::int64 t)
    {
        // Time comes from the position in the input, not from a clock, so the average does not
        // depend on how fast the analysis runs.
        average.beginTick ((double) t * hopMilliseconds);

        for (int octave = 0; octave < octaveCount; ++octave)
        {
            engine->transformOctave ({ 0, octave, 0 });
            const auto* result = engine->getOctaveResult (octave);

            for (int bin = 0; bin < binsPerOctave; ++bin)
                average.take (displayIndex (octave, bin), AudioPluginAudioProcessor::magnitudeOf (result[bin]));
        }
    }, progress);

    SpectrumProfile profile;
    const auto shift = shownLevel (1.0, relativeToFullScale);

    for (int octave = 0; octave < octaveCount; ++octave)
    {
        for (int bin = 0; bin < binsPerOctave; ++bin)
        {
            const auto k = displayIndex (octave, bin);
            profile.frequencies[k] = engine->getBinFrequencies()[(size_t) octave][(size_t) bin].load();
            profile.levels[k] = average.levelOf (k) + shift;
        }
    }

    return profile;
}

juce::String SpectrumProfile::toTsv() const
{
    juce::String text (header);
    text << "\n";

    for (size_t k = 0; k < (size_t) binCount; ++k)
        text << juce::String (frequencies[k], 3) << "\t" << juce::String (levels[k], 2) << "\n";

    return text;
}

SpectrumProfile SpectrumProfile::fromTsv (const juce::String& text, const juce::String& name)
{
    const auto lines = juce::StringArray::fromLines (text);
    SpectrumProfile profile;
    auto count = 0;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trimEnd();
        const auto lineNumber = i + 1;

        // The header is skipped only until a first row is stored. Blank lines are skipped anywhere
        // but still advance lineNumber, so errors name the line's place in the text.
        if (line.isEmpty() || (count == 0 && line == header))
            continue;

        const auto fields = juce::StringArray::fromTokens (line, "\t", "");

        if (fields.size() != 2)
            refuse (name, lineNumber, "expected a frequency in Hz and a level in dB separated by a tab");

        const auto frequency = SavedState::readNumber (fields[0]);
        const auto level = SavedState::readNumber (fields[1]);

        if (! frequency.has_value() || ! level.has_value())
            refuse (name, lineNumber, "\"" + line + "\" holds something that is not a finite number");

        // Must precede the store below: with 480 rows held, count is one past the last valid
        // index.
        if (count == binCount)
            refuse (name, lineNumber, "more than " + juce::String (binCount) + " bins");

        // The rise is strict, so equal neighbours are refused too. The first row has no
        // predecessor, hence the test of count before indexing count - 1.
        if (! (*frequency > 0.0) || (count > 0 && ! (*frequency > profile.frequencies[(size_t) count - 1])))
            refuse (name, lineNumber, "the frequencies must be positive and rise from line to line");

        if (*level < lowestTableLevel)
            refuse (name, lineNumber, "a level below " + juce::String (lowestTableLevel, 0) + " dB");

        profile.frequencies[(size_t) count] = *frequency;
        profile.levels[(size_t) count] = *level;
        ++count;
    }

    if (count != binCount)
        refuse (name, lines.size(), juce::String (count) + " bins where " + juce::String (binCount) + " are needed");

    return profile;
}
