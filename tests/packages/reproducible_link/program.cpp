#include <cstdio>

const char *probe_source();

int main() {
    std::printf("%s\n%s\n", __FILE__, probe_source());
    return 0;
}
