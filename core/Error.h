#pragma once

#include <QByteArray>

#include <stdexcept>

namespace tunewick {

// A failure the user is told about; what() is the exact text shown (before the final ".").
class Error : public std::runtime_error {
public:
    explicit Error(const QByteArray& message) : std::runtime_error(message.toStdString()) {}
};

} // namespace tunewick
