// A conversion run over the patches of one folder, as kestrum-convert makes
// it, with its undo journal or without: what journal.sh compares, so that the
// journal's cost is measured on the same walk and the same batch.
//
//   kestrum-run-bench [--no-journal] FOLDER

#include "platform/ConversionRun.h"
#include "platform/DirectoryReader.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace kestrum;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool journal =
        std::find(arguments.begin(), arguments.end(), "--no-journal") == arguments.end();
    std::erase(arguments, "--no-journal");
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: kestrum-run-bench [--no-journal] FOLDER\n");
        return 2;
    }
    const std::string folder = arguments[0];
    std::vector<std::string> names;
    DirectoryReader reader(folder);
    reader.ForEach([&](const dirent& entry) { names.emplace_back(entry.d_name); });
    std::sort(names.begin(), names.end());

    ConversionRun::Options options;
    options.description = "kestrum-run-bench " + folder;
    options.keepForUndo = journal;
    long failed = 0;
    options.settled = [&failed](const FileOutcome& outcome) {
        failed += outcome.kind == FileOutcome::Kind::Failed;
    };
    ConversionRun run(options);
    for (const std::string& name : names)
        run.Take({folder + "/" + name});
    run.Finish();
    std::printf("%ld converted, %ld failed, run %s\n", run.Counts().converted, failed,
                run.UndoRunId().empty() ? "-" : run.UndoRunId().c_str());
    return failed == 0 ? 0 : 1;
}
