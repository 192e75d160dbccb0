/*
 * Hands the command line and InfoMain to ProgramMain, whose result becomes the exit status.
 */
#include "cli/InfoCommand.h"

int main(int argc, char** argv) {
    return kestrum::ProgramMain("kestrum-info", argc, argv, kestrum::InfoMain);
}
