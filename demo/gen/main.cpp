// vantaro_demo_gen: writes the demo hospital database of the program folder.
//
//   vantaro_demo_gen <output.db>
#include "HospitalGenerator.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: vantaro_demo_gen <output.db>\n";
        return 2;
    }
    try {
        const auto c = vantaro::demo::GenerateHospital(argv[1]);
        std::cout << "hospital database " << argv[1] << ": " << c.Patients << " patients, " << c.Doctors << " doctors, "
                  << c.Visits << " visits, " << c.Dispensings << " dispensings in " << c.Seconds << " s\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vantaro_demo_gen: " << e.what() << '\n';
        return 1;
    }
}
