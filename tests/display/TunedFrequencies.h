#pragma once

#include "processor/PluginProcessor.h"

#include <cmath>

/** Fills the processor's bin centre frequencies for a concert pitch, as it does when retuned, and
    raises their count so that displays take them up at their next tick.
*/
inline void setFrequencies (AudioPluginAudioProcessor& processor, double concertPitch)
{
    for (int octave = 0; octave < 10; ++octave)
        for (int bin = 0; bin < 48; ++bin)
            processor.frequencies[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (concertPitch * std::pow (2.0, 4.25 - octave + bin / 48.0));

    ++processor.frequenciesGeneration;
}
