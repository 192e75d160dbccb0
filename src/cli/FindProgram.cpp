/*
 * Passes the process's arguments to FindMain through the shared ProgramMain.
 */
#include "cli/FindCommand.h"

int main(int argc, char** argv) {
    return kestrum::ProgramMain("kestrum-find", argc, argv, kestrum::FindMain);
}
