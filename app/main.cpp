/*
 * Passes the command line to RunGame, whose result becomes the exit code.
 */
#include "app/App.h"

int main(int argc, char** argv) {
    return RunGame(argc, argv);
}
