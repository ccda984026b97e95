// A failure of the machine rather than of the work: a file that cannot be written (a full disk, a
// full temporary folder). Code that names the object it was working on when an error arose lets
// these through as they are, since the object is not at fault.
#pragma once

#include "base/Error.h"

namespace vantaro {

class TFileError : public Error {
public:
    using Error::Error;
};

} // namespace vantaro
