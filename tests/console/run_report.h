// halvane-report run in the test's own process, its outputs captured.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "console/console_app.h"

struct RunResult {
    int code;
    std::string out, err;
};

inline std::string ReadStream(std::FILE* stream)
{
    std::rewind(stream);
    std::string bytes;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) bytes.append(chunk, got);
    std::fclose(stream);
    return bytes;
}

// out: a stream of the test's own to write to (then RunResult::out is empty).
inline RunResult RunReport(const std::vector<std::string>& args, std::FILE* out = nullptr)
{
    std::FILE* own = out ? nullptr : std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int code = RunHalvaneReport(args, out ? out : own, err);
    return {code, own ? ReadStream(own) : std::string(), ReadStream(err)};
}
