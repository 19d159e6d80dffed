// Entry point of the program: the application object runs the start-up.
#include "app/VeltriscoRecorderApp.h"

static CVeltriscoRecorderApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
