// The demo hospital database generator, as a library so that tests can run it.
#pragma once

#include <cstdint>
#include <string>

namespace vantaro::demo {

struct HospitalCounts {
    std::int64_t Patients = 0;
    std::int64_t Doctors = 0;
    std::int64_t Visits = 0;
    std::int64_t Dispensings = 0;
    double Seconds = 0;
};

// Writes the database to path (SQLite), replacing any file there; the same rows on every run.
// Throws vantaro::Error on failure and leaves no partial file behind.
HospitalCounts GenerateHospital(const std::string& path);

} // namespace vantaro::demo
