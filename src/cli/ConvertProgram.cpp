#include "cli/ConvertCommand.h"
#include "platform/FileSystem.h"

int main(int argc, char** argv) {
    // A write stopped at the file-size limit fails that file, not the run.
    kestrum::IgnoreFileSizeSignal();
    return kestrum::ProgramMain("kestrum-convert", argc, argv, kestrum::ConvertMain);
}
