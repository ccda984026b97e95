// vantaro_demo_templates: writes the report templates of the demo query library beside their queries.
//
//   vantaro_demo_templates <query library folder> <logo folder>
#include "DemoTemplates.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: vantaro_demo_templates <query library folder> <logo folder>\n";
        return 2;
    }
    try {
        for (const std::string& file : vantaro::demo::WriteDemoTemplates(argv[1], argv[2])) std::cout << file << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vantaro_demo_templates: " << e.what() << '\n';
        return 1;
    }
}
