// The archive index on an archive already indexed (archive-index.sh makes one
// of 100,000 patches): the refresh of the unchanged archive, and searches as
// the window and kestrum-find make them.
//
//   archive_index_bench INDEX_FILE refresh ROUNDS
//       Times Refresh() ROUNDS times. Goal: at most 1 s each.
//   archive_index_bench INDEX_FILE queries REPEATS
//       Runs each query of a fixed set REPEATS times, once giving every patch
//       found (kestrum-find) and once the first 1,000 (what a window shows),
//       and prints the 50th and 95th percentile and the slowest. Goal: p95 at
//       most 50 ms.

#include "platform/ArchiveIndex.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at =
        static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

int Refresh(kestrum::ArchiveIndex& index, int rounds) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto begin = Clock::now();
        const kestrum::RefreshSummary summary = index.Refresh();
        times.push_back(MillisecondsSince(begin));
        std::printf("refresh %d: %8.1f ms  (unchanged %zu, added %zu, changed %zu, removed %zu)\n",
                    round + 1, times.back(), summary.unchanged, summary.added, summary.changed,
                    summary.removed);
    }
    std::printf("refresh of the unchanged archive: median %.1f ms, slowest %.1f ms (goal: 1000)\n",
                Percentile(times, 0.5), *std::max_element(times.begin(), times.end()));
    return 0;
}

// What a user types: words and prefixes as they are typed, qualifiers, and
// combinations; some find most of the archive, some almost nothing.
const char* const kQueries[] = {
    "w",
    "wa",
    "warm",
    "warm b",
    "warm bass",
    "\"warm bass\"",
    "pluck",
    "glass choir",
    "number 4711",
    "module:osc",
    "module:Vocoder",
    "module:FilterE module:LFOA",
    "version:2",
    "needs:yes",
    "voices:>4",
    "modules:>40",
    "path:folder042",
    "path:patch0999",
    "bass needs:no voices:<=2",
    "nothing-like-this",
};

int Queries(kestrum::ArchiveIndex& index, int repeats) {
    for (const std::optional<std::size_t> limit :
         {std::optional<std::size_t>(), std::optional<std::size_t>(1000)}) {
        std::vector<double> all;
        double slowest = 0;
        const char* slowestQuery = "";
        for (const char* text : kQueries) {
            const kestrum::PatchQuery query = kestrum::ParsePatchQuery(std::string_view(text));
            std::size_t found = 0;
            for (int i = 0; i < repeats; ++i) {
                const auto begin = Clock::now();
                found = 0;
                index.Find(query, limit, [&found](const kestrum::IndexedPatch&) {
                    ++found;
                    return true;
                });
                all.push_back(MillisecondsSince(begin));
                if (all.back() > slowest) {
                    slowest = all.back();
                    slowestQuery = text;
                }
            }
            std::printf("  %-28s %7zu found\n", text, found);
        }
        std::printf("queries (%s): p50 %.1f ms, p95 %.1f ms, slowest %.1f ms (%s) (goal: p95 50)\n",
                    limit ? "first 1,000" : "every patch found", Percentile(all, 0.5),
                    Percentile(all, 0.95), slowest, slowestQuery);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s INDEX_FILE refresh|queries COUNT\n", argv[0]);
        return 2;
    }
    kestrum::ArchiveIndex index(argv[1]);
    const std::string mode = argv[2];
    const int count = std::max(1, std::atoi(argv[3]));
    if (mode == "refresh")
        return Refresh(index, count);
    if (mode == "queries")
        return Queries(index, count);
    std::fprintf(stderr, "unknown mode %s\n", argv[2]);
    return 2;
}
