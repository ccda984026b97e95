// The one exception type of the program: every failure is raised as a vantaro::Error carrying its
// message text (UTF-8), which the event-loop handler shows to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace vantaro {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    explicit Error(const char* message) : std::runtime_error(message) {}
};

} // namespace vantaro
