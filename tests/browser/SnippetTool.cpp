// Prints the web audio snippet the program composes, for the browser tests' pages:
// snippet_tool FOLDER_PREFIX EXPORTED_NAME SOUND_FILE_NAME [loop]
#include "core/Snippet.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && QByteArray(argv[4]) == "loop")) {
        std::fputs("usage: snippet_tool FOLDER_PREFIX EXPORTED_NAME SOUND_FILE_NAME [loop]\n", stderr);
        return 2;
    }
    const QByteArray snippet = tunewick::webAudioSnippet(argv[1], argv[2], argv[3], argc == 5);
    std::fwrite(snippet.constData(), 1, std::size_t(snippet.size()), stdout);
    return 0;
}
