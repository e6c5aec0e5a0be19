#include "WebAudio.h"

namespace tunewick {

std::optional<WebAudioFormat> webAudioFormatFor(const QByteArray& path)
{
    const QByteArray lower = path.toLower();
    if (lower.endsWith(".ogg"))
        return WebAudioFormat::OggVorbis;
    if (lower.endsWith(".mp3"))
        return WebAudioFormat::Mp3;
    return std::nullopt;
}

void exportWebAudio(const QByteArray& /*input*/, const QByteArray& /*output*/, WebAudioFormat /*format*/,
                    const ExportProgress& /*progress*/)
{
    throw Error("Web audio export is not built yet");
}

} // namespace tunewick
