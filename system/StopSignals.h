#pragma once

#include <array>
#include <csignal>

namespace tunewick {

// While it lives, SIGINT, SIGTERM and SIGHUP no longer end the program at once: they are noted
// and can be read from fd(), so that an export stops and takes back what it wrote before the
// program ends the way the signal asked. One lives at a time; made and destroyed on one thread.
class StopSignals {
public:
    StopSignals();
    // The handling from before comes back; a signal noted and not acted on is dropped.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a signal came.
    int fd() const { return m_read; }
    // The first signal that came, 0 for none yet.
    int received();

    // Ends the program as the signal asks when nothing handles it (exit status 128 + signal
    // in a shell).
    [[noreturn]] static void endProgram(int signal);

private:
    std::array<struct sigaction, 3> m_previous{};
    int m_read = -1;
    int m_write = -1;
    int m_received = 0;
};

} // namespace tunewick
