#include "MidiSynth.h"

#include "Error.h"
#include "FluidSynth.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace tunewick {

namespace {

// About -80 dB: below what anyone hears, above FluidSynth's denormal noise.
constexpr float kQuiet = 1e-4F;
// The sound has died away when it stayed this quiet this long.
constexpr double kQuietSeconds = 0.1;

// Both are 0 until the player has read the file, at its first block.
bool eventsRanOut(int tick, int lastTick)
{
    return lastTick > 0 && tick >= lastTick;
}

} // namespace

MidiSynth::MidiSynth()
{
    const FluidSynthLibrary& fluid = fluidSynth();
    if (!fluid.error.isEmpty())
        throw Error(fluid.error.toUtf8());
    const QByteArray soundFont = findSoundFont();
    if (soundFont.isEmpty())
        throw Error(noSoundFontText().toUtf8());
    m_settings = fluid.new_fluid_settings();
    fluid.fluid_settings_setnum(m_settings, "synth.sample-rate", kSynthSampleRate);
    fluid.fluid_settings_setnum(m_settings, "synth.gain", kSynthGain);
    m_synth = fluid.new_fluid_synth(m_settings);
    if (!m_synth || fluid.fluid_synth_sfload(m_synth, soundFont.constData(), 1) == FLUID_FAILED) {
        const QString name = QFile::decodeName(soundFont);
        if (m_synth)
            fluid.delete_fluid_synth(m_synth);
        fluid.delete_fluid_settings(m_settings);
        throw Error(QStringLiteral("The soundfont %1 could not be loaded").arg(name).toUtf8());
    }
}

MidiSynth::~MidiSynth()
{
    fluidSynth().delete_fluid_synth(m_synth);
    fluidSynth().delete_fluid_settings(m_settings);
}

MidiSong::MidiSong(MidiSynth& synth, QByteArray standardMidiFile) : m_synth(synth), m_file(std::move(standardMidiFile))
{
}

MidiSong::~MidiSong()
{
    if (m_player)
        fluidSynth().delete_fluid_player(m_player);
}

void MidiSong::start()
{
    const FluidSynthLibrary& fluid = fluidSynth();
    if (m_player)
        fluid.delete_fluid_player(m_player);
    fluid.fluid_synth_system_reset(m_synth.synth());
    m_player = fluid.new_fluid_player(m_synth.synth());
    m_eventsDone = m_ended = false;
    m_tailFrames = m_quietFrames = 0;
    if (!m_player || fluid.fluid_player_add_mem(m_player, m_file.constData(), size_t(m_file.size())) != FLUID_OK
        || fluid.fluid_player_play(m_player) != FLUID_OK)
        m_ended = true;
}

void MidiSong::releaseHeldNotes()
{
    const FluidSynthLibrary& fluid = fluidSynth();
    constexpr int kSustain = 64;
    constexpr int kSostenuto = 66;
    for (int channel = 0; channel < 16; ++channel) {
        // A held pedal would keep the released notes sounding.
        fluid.fluid_synth_cc(m_synth.synth(), channel, kSustain, 0);
        fluid.fluid_synth_cc(m_synth.synth(), channel, kSostenuto, 0);
        fluid.fluid_synth_all_notes_off(m_synth.synth(), channel);
    }
}

bool MidiSong::render(qint16* stereo, int frames)
{
    if (m_ended)
        return false;
    const FluidSynthLibrary& fluid = fluidSynth();
    // FluidSynth's player is done only when every voice has died, which a held note never does:
    // the events have run out when its tick reached the file's last.
    if (!m_eventsDone
        && (fluid.fluid_player_get_status(m_player) == FLUID_PLAYER_DONE
            || eventsRanOut(fluid.fluid_player_get_current_tick(m_player),
                            fluid.fluid_player_get_total_ticks(m_player)))) {
        m_eventsDone = true;
        releaseHeldNotes();
    }
    m_left.resize(size_t(frames));
    m_right.resize(size_t(frames));
    fluid.fluid_synth_write_float(m_synth.synth(), frames, m_left.data(), 0, 1, m_right.data(), 0, 1);
    float peak = 0;
    for (int i = 0; i < frames; ++i) {
        for (const float sample : {m_left[size_t(i)], m_right[size_t(i)]}) {
            peak = std::max(peak, std::abs(sample));
            *stereo++ = qint16(std::lround(std::clamp(sample * 32768.0F, -32768.0F, 32767.0F)));
        }
    }
    if (!m_eventsDone)
        return true;
    m_tailFrames += frames;
    m_quietFrames = peak < kQuiet ? m_quietFrames + frames : 0;
    if (fluid.fluid_synth_get_active_voice_count(m_synth.synth()) == 0
        || double(m_quietFrames) >= kQuietSeconds * kSynthSampleRate
        || double(m_tailFrames) >= kLongestTail * kSynthSampleRate) {
        fluid.fluid_synth_all_sounds_off(m_synth.synth(), -1);
        m_ended = true;
    }
    return true;
}

} // namespace tunewick
