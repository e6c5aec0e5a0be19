#pragma once

#include "sound/Library.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <fluidsynth.h>

namespace tunewick {

// The one sample rate and gain for MIDI, in the preview and in an exported file alike.
inline constexpr double kSynthSampleRate = 44100.0;
// FluidSynth's own default: its player's level, and no clipping on ordinary files.
inline constexpr double kSynthGain = 0.2;

// The FluidSynth functions the program uses. Add a function here when you need it.
#define TUNEWICK_FLUIDSYNTH_FUNCTIONS(X)                                                                               \
    X(fluid_set_log_function)                                                                                          \
    X(new_fluid_settings)                                                                                              \
    X(delete_fluid_settings)                                                                                           \
    X(fluid_settings_setnum)                                                                                           \
    X(fluid_settings_setint)                                                                                           \
    X(fluid_settings_setstr)                                                                                           \
    X(new_fluid_synth)                                                                                                 \
    X(delete_fluid_synth)                                                                                              \
    X(fluid_synth_sfload)                                                                                              \
    X(fluid_synth_write_float)                                                                                         \
    X(fluid_synth_cc)                                                                                                  \
    X(fluid_synth_count_midi_channels)                                                                                 \
    X(fluid_synth_all_notes_off)                                                                                       \
    X(fluid_synth_get_sfont_by_id)                                                                                     \
    X(fluid_synth_add_sfont)                                                                                           \
    X(fluid_synth_remove_sfont)                                                                                        \
    X(fluid_sfont_iteration_start)                                                                                     \
    X(fluid_sfont_iteration_next)                                                                                      \
    X(new_fluid_player)                                                                                                \
    X(delete_fluid_player)                                                                                             \
    X(fluid_player_add_mem)                                                                                            \
    X(fluid_player_play)                                                                                               \
    X(fluid_player_get_status)                                                                                         \
    X(fluid_player_get_current_tick)                                                                                   \
    X(fluid_player_get_total_ticks)

// FluidSynth, loaded by name at its first use so that starting the program maps none of it;
// never unloaded. When it could not be loaded, every function is null and error says why.
struct FluidSynthLibrary {
    TUNEWICK_FLUIDSYNTH_FUNCTIONS(TUNEWICK_LIBRARY_DECLARE)
    QString error;
    static void resolveAll(LibraryLoader& loader, FluidSynthLibrary& table)
    {
        TUNEWICK_FLUIDSYNTH_FUNCTIONS(TUNEWICK_LIBRARY_RESOLVE)
    }
};

const FluidSynthLibrary& fluidSynth();

// The first of the candidates that is a readable file; empty when there is none.
QByteArray findSoundFont(const QStringList& candidates);
// The soundfont to use when the user chose none: the best General MIDI bank installed
// (SoundFonts.h).
QByteArray findSoundFont();
// What the user reads when findSoundFont() found nothing: which Debian package to install.
QString noSoundFontText();

} // namespace tunewick
