// Entry point of the program: the application object runs the start-up.
#include "app/VeltriscoRecorderApp.h"
#include "app/core/MultiLanguage.h"

// Made in this order before start-up, dropped in the reverse order at exit.
static CVeltriscoRecorderApp theApp;
static CMultiLanguage theLanguage;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
