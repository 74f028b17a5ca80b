#include <signal.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "console/console_app.h"
#include "console/console_options.h"

int main(int argc, char** argv)
{
    // A reader that goes away (| head -1) ends the program quietly through
    // SIGPIPE's default action, even when the caller left it ignored.
    signal(SIGPIPE, SIG_DFL);
    // Memory running out anywhere (a ulimit, a huge tree or document) ends
    // the run with a message and status 1, never with an abort and a core.
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        return RunHalvaneReport(args, stdout, stderr);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: out of memory\n", ConsoleProgram);
        return 1;
    }
}
