/*
 * Turns the signals in kSignals into bytes in a non-blocking pipe, which a poll loop or received()
 * can take up outside the handler. The constructor publishes the write end before it installs the
 * handler, and the destructor takes both back in the reverse order. received() keeps the first
 * byte it reads, so later signals change nothing; endProgram() gives the signal its default action
 * and raises it.
 */
#include "system/StopSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tunewick {

namespace {

constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but static storage: the one place it writes to, set only
// while a StopSignals lives.
std::atomic<int>& signalPipe()
{
    static std::atomic<int> fd{-1};
    return fd;
}

extern "C" void noteSignal(int signal)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const int fd = signalPipe().load();
    const auto byte = static_cast<unsigned char>(signal);
    if (fd >= 0)
        (void)!::write(fd, &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_read = ends[0];
    m_write = ends[1];
    signalPipe().store(m_write);
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    static_assert(kSignals.size() == std::tuple_size_v<decltype(m_previous)>);
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &m_previous[i]);
}

StopSignals::~StopSignals()
{
    // No pipe means the constructor returned before it changed any handler.
    if (m_read < 0)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &m_previous[i], nullptr);
    signalPipe().store(-1);
    ::close(m_read);
    ::close(m_write);
}

int StopSignals::received()
{
    unsigned char byte = 0;
    if (m_received == 0 && m_read >= 0 && ::read(m_read, &byte, 1) == 1)
        m_received = byte;
    return m_received;
}

void StopSignals::endProgram(int signal)
{
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

} // namespace tunewick
