#pragma once

#include <QByteArray>

#include <vector>

// Small sound files written byte by byte, so the tests depend on no sample file.
namespace soundfiles {

// A Standard MIDI File: one piano note of about the given length.
QByteArray midi(double seconds);
// A Standard MIDI File that keeps a synthesiser busy: four-note chords on two instruments,
// a new one every quarter of a second.
QByteArray midiTune(double seconds);
// A Standard MIDI File whose chord is never released: three notes struck at the start, and
// the track ending after the given seconds with them still held.
QByteArray midiHanging(double seconds);
// An RMID file: the Standard MIDI File as the data chunk of a RIFF wrapper, after the chunks
// given (each with its header).
QByteArray rmid(const QByteArray& smf, const QByteArray& before = {});
// The outline of an SF2 or SF3 soundfont, enough for the program's own reading of its header
// (FluidSynth loads none of these): a preset in bank 0 for each of the first melodicPrograms
// programs, and a drum kit. oddSamples gives the sample chunk an odd size, left unpadded as
// some SF3 writers leave it.
QByteArray soundFontOutline(int melodicPrograms, bool oddSamples = false);
// 16-bit PCM, by default mono at 22050 Hz: a 440 Hz tone of the given length.
QByteArray wave(double seconds, int rate = 22050, int channels = 1);

// The encodings of wave files SDL decodes.
enum class WaveEncoding { Pcm8, Pcm16, Pcm24, Pcm32, Float32, MsAdpcm, ImaAdpcm, MuLaw, ALaw };
// A mono 22050 Hz wave in the encoding: a 440 Hz tone whose amplitude rises evenly from
// nothing to half of full scale over its length, so a stretch of it tells where it came from.
QByteArray waveRamp(double seconds, WaveEncoding encoding = WaveEncoding::Pcm16);

// A 440 Hz tone at half scale in the format (libsndfile's major type and subtype), written by
// libsndfile through the program's own loader. Raises std::runtime_error when it cannot write it.
QByteArray encodedTone(int format, int rate, int channels, double seconds);

// The kinds of file the program plays, each under the extension it goes by, independently of
// the program's own list of extensions.
struct SoundFormat {
    const char* extension;
    const char* kind;     // what the file holds, for messages
    QByteArray (*file)(); // half a second or so of sound: a note for MIDI, a tone for the others
};
const std::vector<SoundFormat>& playedFormats();

// Peak and RMS of 16-bit samples.
struct Level {
    int peak = 0;
    double rms = 0;
    qsizetype loudSamples = 0; // samples above a tenth of full scale
};
Level level(const QByteArray& samples16);

// SDL's disk driver writes what the output is fed, 32-bit floats: as 16-bit samples, the form
// the helpers here take, rounded and clipped as a 16-bit device would.
QByteArray capture16(const QByteArray& floatCapture);
// How many bytes of 16-bit samples a float capture of this many bytes holds.
constexpr qint64 capture16Bytes(qint64 floatBytes)
{
    return floatBytes / 2;
}

} // namespace soundfiles
