// Entry point: parses the arguments, then runs headless mode or the command-line administration.
#include <cstdio>

int main() {
    std::puts("tarnby-ftp: not built yet");
    return 0;
}
