#include "GeneralMidiSynth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>

struct GeneralMidiSynth::Fluid
{
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int font = FLUID_FAILED;

    ~Fluid()
    {
        if (synth != nullptr)
            delete_fluid_synth (synth);

        if (settings != nullptr)
            delete_fluid_settings (settings);
    }
};

GeneralMidiSynth::GeneralMidiSynth (double sampleRate) : fluid (std::make_unique<Fluid>()), rate (sampleRate)
{
    fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function (FLUID_INFO, nullptr, nullptr);
    fluid->settings = new_fluid_settings();
    fluid_settings_setnum (fluid->settings, "synth.sample-rate", sampleRate);
    fluid_settings_setint (fluid->settings, "synth.reverb.active", 0);
    fluid_settings_setint (fluid->settings, "synth.chorus.active", 0);
    // Five times fluidsynth's default gain: a note at velocity 100 then peaks near -10 dBFS, as a
    // track in a mix does (the samples are floats, so a loud chord does not clip).
    fluid_settings_setnum (fluid->settings, "synth.gain", 1.0);
    fluid->synth = new_fluid_synth (fluid->settings);

    if (fluid->synth != nullptr)
        fluid->font = fluid_synth_sfload (fluid->synth, "/usr/share/sounds/sf2/FluidR3_GM.sf2", 1);
}

GeneralMidiSynth::~GeneralMidiSynth() = default;

bool GeneralMidiSynth::isLoaded() const noexcept
{
    return fluid->synth != nullptr && fluid->font != FLUID_FAILED;
}

std::vector<float> GeneralMidiSynth::render (int program, const std::vector<Note>& notes, double seconds, int modulation)
{
    fluid_synth_program_change (fluid->synth, 0, program);
    fluid_synth_cc (fluid->synth, 0, 1, modulation);
    return renderOn (0, notes, seconds);
}

std::vector<float> GeneralMidiSynth::renderDrums (const std::vector<Note>& notes, double seconds)
{
    return renderOn (9, notes, seconds);
}

std::vector<float> GeneralMidiSynth::renderOn (int channel, const std::vector<Note>& notes, double seconds)
{
    const auto length = (size_t) std::llround (seconds * rate);
    std::vector<float> left (length, 0.0f), right (length, 0.0f);

    if (! isLoaded())
        return left;

    // Every note's on and off, in the order of their samples.
    struct Event
    {
        size_t sample;
        bool on;
        int key, velocity;
    };
    std::vector<Event> events;

    for (const auto& note : notes)
    {
        events.push_back ({ (size_t) std::llround (note.start * rate), true, note.key, note.velocity });
        events.push_back ({ (size_t) std::llround ((note.start + note.length) * rate), false, note.key, 0 });
    }

    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.sample < b.sample; });

    size_t position = 0;
    auto next = events.begin();

    while (position < length)
    {
        for (; next != events.end() && next->sample <= position; ++next)
        {
            if (next->on)
                fluid_synth_noteon (fluid->synth, channel, next->key, next->velocity);
            else
                fluid_synth_noteoff (fluid->synth, channel, next->key);
        }

        const auto end = std::min (length, next != events.end() ? std::max (next->sample, position + 1) : length);
        const auto count = (int) (end - position);
        fluid_synth_write_float (fluid->synth, count, left.data() + position, 0, 1, right.data() + position, 0, 1);
        position = end;
    }

    // The next render starts on a silent channel, and at the start of one of the synthesiser's
    // blocks of 64 samples, at whose starts it plays the notes' ons and offs: so each render
    // sounds the same whatever was rendered before it.
    fluid_synth_all_sounds_off (fluid->synth, channel);
    const auto flushLength = 4096 + (int) ((64 - length % 64) % 64);
    std::vector<float> flush ((size_t) flushLength);
    fluid_synth_write_float (fluid->synth, flushLength, flush.data(), 0, 1, flush.data(), 0, 1);
    return left;
}
