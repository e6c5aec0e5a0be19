// Arbitrary bytes as a MIDI file: either refused with a reason, or read into a clean file that
// reads back as itself, with the same notes and length, no longer than what can be played.
// Any broken rule aborts, so the fuzzer reports it as a crash.
#include "sound/MidiFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool rule, const char* what)
{
    if (!rule) {
        std::fprintf(stderr, "MIDI reading rule broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const tunewick::MidiMusic music = tunewick::readMidiFile(input);
    if (!music.refusal.isEmpty()) {
        require(music.standardMidiFile.isEmpty(), "a refused file gives no clean file");
        return 0;
    }
    require(music.seconds >= 0 && music.seconds <= tunewick::kMaxMidiSeconds, "the length is one that plays");
    require(music.lastTick >= 0 && music.lastTick <= 0x7FFFFFFF, "the last tick fits FluidSynth's count");
    require(music.notes <= qint64(size) / 2, "a note takes bytes of its own");
    // Each kept event grows by its status byte at most, a track by its end, and a rest longer
    // than a delta time holds (a format 2 track starting late) by at most eight markers.
    const QByteArray& clean = music.standardMidiFile;
    require(clean.startsWith("MThd") && clean.size() >= 14, "the clean file has a header");
    const int tracks = (quint8(clean[10]) << 8) | quint8(clean[11]);
    require(clean.size() <= 2 * qsizetype(size) + 64 + qsizetype(tracks) * 8 * 9, "the clean file is not much larger");

    const tunewick::MidiMusic again = tunewick::readMidiFile(music.standardMidiFile);
    require(again.refusal.isEmpty(), "the clean file is read");
    require(!again.damaged, "the clean file is whole");
    require(again.notes == music.notes, "the clean file has the same notes");
    require(again.lastTick == music.lastTick, "the clean file ends at the same tick");
    require(std::fabs(again.seconds - music.seconds) <= 1e-6 * (1 + music.seconds), "the clean file lasts as long");
    require(again.standardMidiFile == music.standardMidiFile, "the clean file reads back as itself");
    return 0;
}
