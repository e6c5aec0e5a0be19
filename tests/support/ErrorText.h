#pragma once

#include "core/Error.h"

#include <string>

namespace tunewick {

// Runs f and returns the text of the Error it raises, byte for byte, or "" when it raises none.
template <typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

} // namespace tunewick
