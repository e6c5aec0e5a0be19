#include "sound/FluidSynth.h"

#include "sound/SoundFonts.h"

#include <QFile>
#include <QFileInfo>

namespace tunewick {

const FluidSynthLibrary& fluidSynth()
{
    static const FluidSynthLibrary library = [] {
        FluidSynthLibrary loaded = loadLibrary<FluidSynthLibrary>("fluidsynth", 3, "FluidSynth", "libfluidsynth3");
        if (!loaded.error.isEmpty())
            return loaded;
        // Nothing on stderr in normal use: the caller reports what matters.
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            loaded.fluid_set_log_function(level, nullptr, nullptr);
        // FluidSynth fills its shared tables, unlocked, when its first synthesizer is made: make
        // that one here, before any thread can make its own (a preview and an export at once).
        if (fluid_settings_t* settings = loaded.new_fluid_settings()) {
            if (fluid_synth_t* synth = loaded.new_fluid_synth(settings))
                loaded.delete_fluid_synth(synth);
            loaded.delete_fluid_settings(settings);
        }
        return loaded;
    }();
    return library;
}

QByteArray findSoundFont(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isReadable())
            return QFile::encodeName(candidate);
    }
    return {};
}

QByteArray findSoundFont()
{
    const std::vector<SoundFontFile> installed = installedSoundFonts(soundFontFolders());
    return installed.empty() ? QByteArray() : installed.front().path.bytes();
}

QString noSoundFontText()
{
    return QStringLiteral("No General MIDI soundfont found: install the Debian package "
                          "musescore-general-soundfont-small, fluid-soundfont-gm or timgm6mb-soundfont");
}

} // namespace tunewick
