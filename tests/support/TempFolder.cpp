/*
 * Moves the process into a fresh temporary folder and back, and reads and writes whole files as
 * raw bytes. The working directory is process-wide, so overlapping folders must be destroyed in
 * reverse order of creation.
 */
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

TempFolder::TempFolder() : m_previous(QByteArray::fromStdString(std::filesystem::current_path().native()))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    std::filesystem::current_path(path().toStdString());
}

TempFolder::~TempFolder()
{
    // Errors are dropped here because an exception leaving a destructor would end the program.
    std::error_code ignored;
    // Steps out of the folder first, since m_dir deletes it once this body ends.
    std::filesystem::current_path(m_previous.toStdString(), ignored);
    // A test may have taken the folder's write right away; removing it needs it back.
    std::filesystem::permissions(path().toStdString(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
}

QByteArray TempFolder::path() const
{
    return QFile::encodeName(m_dir.path());
}

void writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
    if (!out)
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray readBytes(const QByteArray& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.toStdString());
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return QByteArray::fromStdString(bytes);
}

// Root bypasses permission checks, so a folder without the write right still accepts files.
bool runningAsRoot()
{
    return geteuid() == 0;
}
