// vantaro_demo_gen: writes the demo hospital database of the program folder, or writes that database
// as SQL for a MySQL / MariaDB server.
//
//   vantaro_demo_gen <output.db>
//   vantaro_demo_gen --mysql <hospital.db> | mariadb DATABASE
#include "HospitalGenerator.h"
#include "MysqlDump.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const bool mysql = argc == 3 && std::string(argv[1]) == "--mysql";
    if (argc != 2 && !mysql) {
        std::cerr << "usage: vantaro_demo_gen <output.db>\n       vantaro_demo_gen --mysql <hospital.db>\n";
        return 2;
    }
    try {
        if (mysql) {
            vantaro::demo::WriteMysqlDump(argv[2], std::cout);
            std::cout.flush();
            return std::cout ? 0 : 1;
        }
        const auto c = vantaro::demo::GenerateHospital(argv[1]);
        std::cout << "hospital database " << argv[1] << ": " << c.Patients << " patients, " << c.Doctors << " doctors, "
                  << c.Visits << " visits, " << c.Dispensings << " dispensings in " << c.Seconds << " s\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vantaro_demo_gen: " << e.what() << '\n';
        return 1;
    }
}
