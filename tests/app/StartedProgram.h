#pragma once

#include <QByteArray>

#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The program started as a shell would, its standard error read through a pipe, for the tests
// that stop it with a signal on the way.
class StartedProgram {
public:
    StartedProgram(const char* program, const std::vector<const char*>& arguments)
    {
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const char* argument : arguments)
            argv.push_back(const_cast<char*>(argument));
        argv.push_back(nullptr);
        int errors[2];
        if (::pipe(errors) != 0)
            throw std::runtime_error("no pipe");
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("no fork");
        if (m_pid == 0) {
            ::dup2(errors[1], 2);
            ::close(errors[0]);
            ::execv(program, argv.data());
            ::_exit(127);
        }
        ::close(errors[1]);
        m_errors = errors[0];
    }
    ~StartedProgram()
    {
        ::close(m_errors);
        if (!m_waited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return m_pid; }
    // What it told on standard error until text came, or it closed the stream; whether it came.
    bool readUntil(const QByteArray& text)
    {
        while (!m_told.contains(text) && readSome()) {}
        return m_told.contains(text);
    }
    // Everything it tells until it ends, then its wait status.
    int readToEndAndWait()
    {
        while (readSome()) {}
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_waited = true;
        return status;
    }
    const QByteArray& told() const { return m_told; }

private:
    bool readSome()
    {
        char buffer[256];
        const ssize_t got = ::read(m_errors, buffer, sizeof buffer);
        if (got > 0)
            m_told.append(buffer, got);
        return got > 0;
    }

    pid_t m_pid = -1;
    int m_errors = -1;
    bool m_waited = false;
    QByteArray m_told;
};
