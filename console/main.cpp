#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console_app.h"

int main(int argc, char** argv)
{
    // A reader that goes away (| head -1) ends the program quietly through
    // SIGPIPE's default action, even when the caller left it ignored.
    signal(SIGPIPE, SIG_DFL);
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunHalvaneReport(args, stdout, stderr);
}
