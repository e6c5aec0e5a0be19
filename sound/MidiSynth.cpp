#include "sound/MidiSynth.h"

#include "core/Error.h"
#include "sound/FluidSynth.h"
#include "sound/SoundFonts.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tunewick {

namespace {

constexpr int kChannels = 2;

} // namespace

void FluidSettingsDelete::operator()(fluid_settings_t* settings) const
{
    fluidSynth().delete_fluid_settings(settings);
}

void FluidSynthDelete::operator()(fluid_synth_t* synth) const
{
    fluidSynth().delete_fluid_synth(synth);
}

void FluidPlayerDelete::operator()(fluid_player_t* player) const
{
    fluidSynth().delete_fluid_player(player);
}

void FluidRendererDelete::operator()(fluid_synth_t* synth) const
{
    if (borrowed)
        fluidSynth().fluid_synth_remove_sfont(synth, borrowed);
    fluidSynth().delete_fluid_synth(synth);
}

MidiSynth::MidiSynth(const QByteArray& soundFont)
{
    const FluidSynthLibrary& fluid = fluidSynth();
    if (!fluid.error.isEmpty())
        throw Error(fluid.error.toUtf8());
    if (soundFont.isEmpty())
        throw Error(noSoundFontText().toUtf8());
    // FluidSynth takes a MIDI file or anything else for a soundfont, to fail on it later.
    checkSoundFont(FilePath(soundFont));
    m_settings.reset(fluid.new_fluid_settings());
    if (!m_settings)
        throw Error("FluidSynth could not start");
    fluid_settings_t* settings = m_settings.get();
    fluid.fluid_settings_setnum(settings, "synth.sample-rate", kSynthSampleRate);
    fluid.fluid_settings_setnum(settings, "synth.gain", kSynthGain);
    // Events fall on the samples rendered, not on the clock: the output pulls ahead in blocks,
    // and an export renders faster than real time, yet both place every note alike.
    fluid.fluid_settings_setstr(settings, "player.timing-source", "sample");
    // Pinning the samples would count against the user's small locked-memory limit, twice
    // while an export runs beside the preview, and fails for the large soundfonts anyway.
    fluid.fluid_settings_setint(settings, "synth.lock-memory", 0);
    m_loader.reset(fluid.new_fluid_synth(settings));
    if (!m_loader)
        throw Error("FluidSynth could not start a synthesizer");
    const int id = fluid.fluid_synth_sfload(m_loader.get(), soundFont.constData(), 1);
    m_soundFont = id == FLUID_FAILED ? nullptr : fluid.fluid_synth_get_sfont_by_id(m_loader.get(), id);
    // A bank without a single preset plays nothing: FluidSynth took it, but it is of no use.
    if (m_soundFont) {
        fluid.fluid_sfont_iteration_start(m_soundFont);
        if (fluid.fluid_sfont_iteration_next(m_soundFont) == nullptr)
            m_soundFont = nullptr;
    }
    if (!m_soundFont)
        throw Error(QStringLiteral("The soundfont %1 could not be loaded").arg(QFile::decodeName(soundFont)).toUtf8());
}

FluidRenderer MidiSynth::newRenderer() const
{
    const FluidSynthLibrary& fluid = fluidSynth();
    FluidRenderer renderer(fluid.new_fluid_synth(m_settings.get()));
    if (renderer && fluid.fluid_synth_add_sfont(renderer.get(), m_soundFont) != FLUID_FAILED)
        renderer.get_deleter().borrowed = m_soundFont;
    else
        renderer.reset();
    return renderer;
}

MidiSong::MidiSong(const MidiSynth& synth, const QByteArray& file) : MidiSong(synth, readMidiFile(file)) {}

MidiSong::MidiSong(const MidiSynth& synth, MidiMusic music)
    : m_synth(synth)
    , m_music(std::move(music))
    , m_lastEventFrame(std::llround(m_music.seconds * kSynthSampleRate))
    , m_lastNoteFrame(std::llround(m_music.lastNoteSeconds * kSynthSampleRate))
{
}

MidiSong::~MidiSong() = default;

void MidiSong::discardRenderer()
{
    m_player.reset();
    m_renderer.reset();
}

bool MidiSong::start()
{
    const FluidSynthLibrary& fluid = fluidSynth();
    discardRenderer();
    m_frames = 0;
    m_tail.reset();
    m_silence.reset();
    m_ended = true;
    if (!m_music.refusal.isEmpty())
        return false;
    m_renderer = m_synth.newRenderer();
    if (m_renderer)
        m_player.reset(fluid.new_fluid_player(m_renderer.get()));
    const QByteArray& file = m_music.standardMidiFile;
    m_ended = !m_player || fluid.fluid_player_add_mem(m_player.get(), file.constData(), size_t(file.size())) != FLUID_OK
        || fluid.fluid_player_play(m_player.get()) != FLUID_OK;
    return !m_ended;
}

void MidiSong::releaseHeldNotes()
{
    const FluidSynthLibrary& fluid = fluidSynth();
    constexpr int kSustain = 64;
    constexpr int kSostenuto = 66;
    const int channels = fluid.fluid_synth_count_midi_channels(m_renderer.get());
    for (int channel = 0; channel < channels; ++channel) {
        // A held pedal would keep the released notes sounding.
        fluid.fluid_synth_cc(m_renderer.get(), channel, kSustain, 0);
        fluid.fluid_synth_cc(m_renderer.get(), channel, kSostenuto, 0);
    }
    // Not fluid_player_stop: in FluidSynth 2.3 it cuts the notes off instead of releasing them.
    fluid.fluid_synth_all_notes_off(m_renderer.get(), -1);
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
        && (m_frames >= m_lastEventFrame || fluid.fluid_player_get_status(m_player.get()) == FLUID_PLAYER_DONE
            || fluid.fluid_player_get_current_tick(m_player.get()) >= m_music.lastTick)) {
        releaseHeldNotes();
        m_tail.emplace(kSynthSampleRate);
    }
    if (!m_silence && m_frames >= m_lastNoteFrame)
        m_silence.emplace(kSynthSampleRate);
    fluid.fluid_synth_write_float(m_renderer.get(), frames, stereo, 0, kChannels, stereo, 1, kChannels);
    m_frames += frames;
    if (m_tail && m_tail->diedAway(stereo, frames, kChannels))
        m_ended = true;
    if (m_silence && m_silence->ended(stereo, frames, kChannels))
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
