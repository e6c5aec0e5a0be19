// Kills exports at random moments and counts what they leave: killed_exports PROGRAM WINDOW
// [ROUNDS] [WINDOW_ROUNDS]. PROGRAM is tunewick (exporting from the command line), WINDOW the
// tests' exporting_window (a main window exporting). Each round starts an export of a long MIDI
// file over an old output, sends SIGKILL or SIGTERM at a random moment up to a tenth past a whole
// export's time (so some land as it ends),
// and looks at the folder: any file beyond the input and the output is a leftover, and the output
// must be the old file or the whole new one.
#include "tests/support/SoundFiles.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

QByteArray readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return QByteArray::fromStdString(bytes);
}

void writeFile(const fs::path& path, const QByteArray& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

pid_t start(const std::string& program, bool window, const fs::path& folder)
{
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (window)
            execl(program.c_str(), program.c_str(), "long.mid", "out.mp3", nullptr);
        else
            execl(program.c_str(), program.c_str(), "--export-web-audio", "long.mid", "out.mp3", nullptr);
        _exit(127);
    }
    return child;
}

struct Tally {
    int leftovers = 0;
    int old = 0;
    int whole = 0;
    int torn = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: killed_exports PROGRAM WINDOW [ROUNDS] [WINDOW_ROUNDS]\n");
        return 2;
    }
    const std::string programs[2] = {argv[1], argv[2]};
    const int rounds[2] = {argc > 3 ? std::atoi(argv[3]) : 50, argc > 4 ? std::atoi(argv[4]) : 10};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const QByteArray input = soundfiles::midiTune(90);
    const QByteArray old = "the old output";
    std::mt19937 random(std::random_device{}());

    for (const bool window : {false, true}) {
        // A whole export, for its bytes and its time.
        QTemporaryDir reference;
        const fs::path folder = reference.path().toStdString();
        writeFile(folder / "long.mid", input);
        QElapsedTimer clock;
        clock.start();
        int status = 0;
        waitpid(start(programs[window], window, folder), &status, 0);
        const qint64 whole = clock.elapsed();
        const QByteArray newOutput = readFile(folder / "out.mp3");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || newOutput.isEmpty()) {
            std::fprintf(stderr, "the whole export failed\n");
            return 1;
        }
        for (const int signal : {SIGKILL, SIGTERM}) {
            Tally tally;
            std::uniform_int_distribution<qint64> when(0, whole + whole / 10);
            for (int round = 0; round < rounds[window]; ++round) {
                QTemporaryDir dir;
                const fs::path here = dir.path().toStdString();
                writeFile(here / "long.mid", input);
                writeFile(here / "out.mp3", old);
                const pid_t child = start(programs[window], window, here);
                std::this_thread::sleep_for(std::chrono::milliseconds(when(random)));
                ::kill(child, signal);
                waitpid(child, &status, 0);
                for (const auto& entry : fs::directory_iterator(here)) {
                    const std::string name = entry.path().filename().string();
                    if (name != "long.mid" && name != "out.mp3" && name != "twpref.dat")
                        ++tally.leftovers;
                }
                const QByteArray now = readFile(here / "out.mp3");
                if (now == old)
                    ++tally.old;
                else if (now == newOutput)
                    ++tally.whole;
                else
                    ++tally.torn;
            }
            std::printf("%s, %s x%d (whole export %lld ms): leftovers %d, old output intact %d, whole new "
                        "output %d, torn %d\n",
                        window ? "window" : "command line", signal == SIGKILL ? "SIGKILL" : "SIGTERM", rounds[window],
                        static_cast<long long>(whole), tally.leftovers, tally.old, tally.whole, tally.torn);
            std::fflush(stdout);
        }
    }
    return 0;
}
