// Entry point of the program.  The application object takes over from
// here once the main window exists; until then the program only checks
// that it can start.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "Veltrisco Recorder: the main window is not built yet.\n");
    return 0;
}
