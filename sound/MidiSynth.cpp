#include "sound/MidiSynth.h"

#include "core/Error.h"
#include "sound/FluidSynth.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tunewick {

namespace {

constexpr int kChannels = 2;

} // namespace

MidiSynth::MidiSynth(const QByteArray& soundFont)
{
    const FluidSynthLibrary& fluid = fluidSynth();
    if (!fluid.error.isEmpty())
        throw Error(fluid.error.toUtf8());
    if (soundFont.isEmpty())
        throw Error(noSoundFontText().toUtf8());
    m_settings = fluid.new_fluid_settings();
    if (!m_settings)
        throw Error("FluidSynth could not start");
    fluid.fluid_settings_setnum(m_settings, "synth.sample-rate", kSynthSampleRate);
    fluid.fluid_settings_setnum(m_settings, "synth.gain", kSynthGain);
    // Events fall on the samples rendered, not on the clock: the output pulls ahead in blocks,
    // and an export renders faster than real time, yet both place every note alike.
    fluid.fluid_settings_setstr(m_settings, "player.timing-source", "sample");
    // Pinning the samples would count against the user's small locked-memory limit, twice
    // while an export runs beside the preview, and fails for the large soundfonts anyway.
    fluid.fluid_settings_setint(m_settings, "synth.lock-memory", 0);
    m_loader = fluid.new_fluid_synth(m_settings);
    const int id = m_loader ? fluid.fluid_synth_sfload(m_loader, soundFont.constData(), 1) : FLUID_FAILED;
    m_soundFont = id == FLUID_FAILED ? nullptr : fluid.fluid_synth_get_sfont_by_id(m_loader, id);
    if (!m_soundFont) {
        const bool started = m_loader != nullptr;
        if (m_loader)
            fluid.delete_fluid_synth(m_loader);
        fluid.delete_fluid_settings(m_settings);
        if (!started)
            throw Error("FluidSynth could not start a synthesizer");
        throw Error(QStringLiteral("The soundfont %1 could not be loaded").arg(QFile::decodeName(soundFont)).toUtf8());
    }
}

MidiSynth::~MidiSynth()
{
    fluidSynth().delete_fluid_synth(m_loader);
    fluidSynth().delete_fluid_settings(m_settings);
}

fluid_synth_t* MidiSynth::newRenderer() const
{
    const FluidSynthLibrary& fluid = fluidSynth();
    fluid_synth_t* renderer = fluid.new_fluid_synth(m_settings);
    if (renderer && fluid.fluid_synth_add_sfont(renderer, m_soundFont) == FLUID_FAILED) {
        fluid.delete_fluid_synth(renderer);
        return nullptr;
    }
    return renderer;
}

void MidiSynth::deleteRenderer(fluid_synth_t* renderer) const
{
    if (!renderer)
        return;
    // Deleting a synthesizer deletes its soundfonts: this one stays with the loader.
    fluidSynth().fluid_synth_remove_sfont(renderer, m_soundFont);
    fluidSynth().delete_fluid_synth(renderer);
}

MidiSong::MidiSong(const MidiSynth& synth, const QByteArray& file) : MidiSong(synth, readMidiFile(file)) {}

MidiSong::MidiSong(const MidiSynth& synth, MidiMusic music)
    : m_synth(synth)
    , m_music(std::move(music))
    , m_lastEventFrame(std::llround(m_music.seconds * kSynthSampleRate))
{
}

MidiSong::~MidiSong()
{
    discardRenderer();
}

void MidiSong::discardRenderer()
{
    if (m_player)
        fluidSynth().delete_fluid_player(std::exchange(m_player, nullptr));
    m_synth.deleteRenderer(std::exchange(m_renderer, nullptr));
}

bool MidiSong::start()
{
    const FluidSynthLibrary& fluid = fluidSynth();
    discardRenderer();
    m_frames = 0;
    m_tail.reset();
    m_ended = true;
    if (!m_music.refusal.isEmpty())
        return false;
    m_renderer = m_synth.newRenderer();
    m_player = m_renderer ? fluid.new_fluid_player(m_renderer) : nullptr;
    const QByteArray& file = m_music.standardMidiFile;
    m_ended = !m_player || fluid.fluid_player_add_mem(m_player, file.constData(), size_t(file.size())) != FLUID_OK
        || fluid.fluid_player_play(m_player) != FLUID_OK;
    return !m_ended;
}

void MidiSong::releaseHeldNotes()
{
    const FluidSynthLibrary& fluid = fluidSynth();
    constexpr int kSustain = 64;
    constexpr int kSostenuto = 66;
    const int channels = fluid.fluid_synth_count_midi_channels(m_renderer);
    for (int channel = 0; channel < channels; ++channel) {
        // A held pedal would keep the released notes sounding.
        fluid.fluid_synth_cc(m_renderer, channel, kSustain, 0);
        fluid.fluid_synth_cc(m_renderer, channel, kSostenuto, 0);
    }
    // Not fluid_player_stop: in FluidSynth 2.3 it cuts the notes off instead of releasing them.
    fluid.fluid_synth_all_notes_off(m_renderer, -1);
}

bool MidiSong::render(float* stereo, int frames)
{
    if (m_ended)
        return false;
    const FluidSynthLibrary& fluid = fluidSynth();
    // The events have run out at the last one's time by our tempo map, or earlier if the
    // player got there first; FluidSynth's own end waits for every voice to die, which a held
    // note never does.
    if (!m_tail
        && (m_frames >= m_lastEventFrame || fluid.fluid_player_get_status(m_player) == FLUID_PLAYER_DONE
            || fluid.fluid_player_get_current_tick(m_player) >= m_music.lastTick)) {
        releaseHeldNotes();
        m_tail.emplace(kSynthSampleRate);
    }
    fluid.fluid_synth_write_float(m_renderer, frames, stereo, 0, kChannels, stereo, 1, kChannels);
    m_frames += frames;
    if (m_tail && m_tail->diedAway(stereo, frames, kChannels))
        m_ended = true;
    return true;
}

bool MidiSong::render(qint16* stereo, int frames)
{
    m_samples.resize(size_t(frames) * kChannels);
    if (!render(m_samples.data(), frames))
        return false;
    for (const float sample : m_samples)
        *stereo++ = qint16(std::lrint(std::clamp(sample * 32768.0F, -32768.0F, 32767.0F)));
    return true;
}

double MidiSong::fraction() const
{
    if (m_tail || m_ended || m_lastEventFrame <= 0)
        return 1.0;
    return std::min(1.0, double(m_frames) / double(m_lastEventFrame));
}

} // namespace tunewick
