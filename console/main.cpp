#include <cstdio>
#include <string>
#include <vector>

#include "console/console_app.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunHalvaneReport(args, stdout, stderr);
}
