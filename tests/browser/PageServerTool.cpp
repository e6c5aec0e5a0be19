// Serves the window's test page for an exported file until killed, and prints its address:
// page_server_tool EXPORTED_PATH SOUND_FILE_NAME
#include "core/Snippet.h"
#include "forms/TestPage.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: page_server_tool EXPORTED_PATH SOUND_FILE_NAME\n", stderr);
        return 2;
    }
    const QByteArray path = argv[1];
    // With no slash in the path lastIndexOf gives -1, so mid(0) keeps it whole and the folder
    // below is empty. "/out/a.mp3" splits into "/out/" and "a.mp3".
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const QByteArray folder = path.left(path.size() - name.size());
    tunewick::TestPageServer server(
        "<!DOCTYPE html><html><body><p id=\"text\">Test page</p>" + tunewick::webAudioSnippet("", name, argv[2])
            + "</body></html>",
        {{name, path}, {tunewick::webAudioScriptName(name), folder + tunewick::webAudioScriptName(name)}});
    std::printf("%s\n", server.url().toString().toUtf8().constData());
    // Output to a pipe stays in the buffer until it is flushed, and exec() runs until the process
    // is killed, so a waiting reader would never see the address.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
