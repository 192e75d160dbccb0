/*
 * Runs the convert command on the arguments behind the program's name, and turns a standard
 * exception that escapes it into a message and status 1.
 */
#include "cli/ConvertCommand.h"
#include "platform/FileSystem.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Called first, so that it is in force before the command writes any file.
    kestrum::IgnoreFileSizeSignal();
    try {
        return kestrum::ConvertMain(std::vector<std::string>(argv + 1, argv + argc), stdout,
                                    stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrum-convert: %s\n", error.what());
        return 1;
    }
}
