// The operating system's error numbers in the program's language: the Chinese words for the ones an
// operator meets (a full disk, a missing permission, a read-only medium), the system's own text after
// them for whoever searches for it.
#pragma once

#include <string>

namespace vantaro {

// "磁盘空间不足（No space left on device）"; an unknown number gives the system's text alone.
std::string SystemErrorText(int err);

} // namespace vantaro
