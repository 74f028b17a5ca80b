// Records where it was compiled, as an assertion or a log line would.
#include <cstdio>

#ifdef _WIN32
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

PROBE_EXPORT const char *probe_source() { return __FILE__; }
