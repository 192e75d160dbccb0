/*
 * Searches an index of patches by query, or prints its groups of duplicates, after changing and
 * refreshing the index as the options ask. The query is parsed before the index is opened; FindRun
 * then changes the roots, refreshes and prints, in that order. Results go through ReportOutput to
 * standard output, while progress, notices and errors go to standard error. Failures are gathered
 * in one flag, and the steps go on after them where they can; Finish turns that flag, or a signal,
 * into the exit status.
 */
#include "cli/FindCommand.h"

#include "cli/CommandLine.h"
#include "cli/FindLines.h"
#include "cli/ReportText.h"
#include "core/PatchQuery.h"
#include "platform/ArchiveIndex.h"
#include "support/IoErrors.h"
#include "support/UpdatePacer.h"

#include <cstring>
#include <unistd.h>

namespace kestrum {

namespace {

constexpr const char* kProgramName = "kestrum-find";

// "reading 120 of 4500" on one line of a terminal, written over as the
// refresh goes on, at a pace a person can read, and cleared at its end.
class ProgressLine {
public:
    explicit ProgressLine(std::FILE* terminal) : terminal_(terminal) {}
    // Clearing in the destructor also covers a refresh that ends by an exception: the message that
    // follows starts on an empty line. If nothing was shown, nothing is written.
    ~ProgressLine() {
        if (shown_) {
            std::fputs("\r\033[K", terminal_);
            std::fflush(terminal_);
        }
    }
    // A copy would hold the same terminal and clear the line a second time.
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(const RefreshProgress& progress) {
        // Updates that come too soon are dropped, not kept for later, so the last numbers shown
        // may fall short of the total.
        if (!pacer_.Due(UpdatePacer::Clock::now()))
            return;
        const std::string text =
            progress.stage == RefreshProgress::Stage::Looking
                ? "looking through the archive: " + std::to_string(progress.done) + " patches"
                : "reading " + std::to_string(progress.done) + " of " +
                      std::to_string(progress.total) + " new or changed patches";
        // The carriage return goes back to the start of the line and the escape sequence erases
        // it, so a shorter text leaves no tail of a longer one. No line end is written, which
        // keeps the cursor on that line.
        std::fprintf(terminal_, "\r\033[K%s: %s", kProgramName, text.c_str());
        std::fflush(terminal_);
        shown_ = true;
    }

private:
    std::FILE* terminal_;
    UpdatePacer pacer_;
    bool shown_ = false;
};

class FindRun {
public:
    FindRun(const FindOptions& options, std::FILE* out, std::FILE* err)
        : options_(options), err_(err), output_(kProgramName, out, err) {}

    // Changes to the roots come first, so "--root=DIR --roots" lists DIR as well. Listing needs no
    // refresh and does not use the query.
    int Run(const PatchQuery& query) {
        ArchiveIndex index;
        ChangeRoots(index);
        if (options_.listRoots) {
            for (const std::string& root : index.Roots())
                output_.WriteLine(QuotedPath(root));
        } else if (index.Roots().empty()) {
            // Notices come first here, so that word of a damaged index file stands before the
            // message that no folder is indexed. This path returns its status directly, without
            // Finish, so it is 2 even if a folder given with --root could not be added.
            TellNotices(index);
            Tell("no folder is indexed yet: name one with --root=DIR");
            return kStatusUsageError;
        } else {
            // With --no-refresh the index is searched as it stands. After a refresh cut short by a
            // signal nothing is printed, and Finish returns 128 plus the signal's number.
            if (!options_.noRefresh && !Refresh(index))
                return Finish();
            if (options_.duplicates)
                PrintDuplicates(index, query);
            else
                PrintFound(index, query);
        }
        // Tells what the search itself may have added; notices already told after the refresh are
        // not repeated.
        TellNotices(index);
        return Finish();
    }

private:
    // Forgetting comes before adding, so a folder given to both options ends up covered. A folder
    // that fails is reported and the rest are still handled; the run goes on, and its status
    // becomes 1.
    void ChangeRoots(ArchiveIndex& index) {
        for (const std::string& folder : options_.forget) {
            if (!index.ForgetRoot(folder))
                Fail(folder, "not a folder the index covers (see --roots)");
        }
        for (const std::string& folder : options_.roots) {
            try {
                // Only IoError is turned into a line about the folder. Another exception leaves
                // the run and is reported by ProgramMain.
                index.AddRoot(folder);
            } catch (const IoError& error) {
                Fail(folder, SystemReason(error.code()));
            }
        }
    }

    // False when a signal stopped it.
    bool Refresh(ArchiveIndex& index) {
        // Standard error is tested because the progress is written there: sent to a file, it gets
        // no escape sequences, even when the report itself goes to a terminal.
        const bool onTerminal = ::isatty(::fileno(err_)) == 1;
        RefreshSummary summary;
        {
            // The inner block ends the life of the progress line before notices and errors are
            // told, so they are not written onto it. The callback holds the line by reference, so
            // both belong in the same block.
            ProgressLine line(err_);
            RefreshControl control;
            if (onTerminal)
                control.progress = [&line](const RefreshProgress& progress) {
                    line.Show(progress);
                };
            // Only a signal is asked about here, not a failed output, since no line of the report
            // has been written yet.
            control.stop = [] { return SignalWatch::Requested(); };
            summary = index.Refresh(control);
        }
        TellNotices(index);
        // A folder that could not be read makes the run fail but does not end it: the search still
        // goes through what the index holds.
        for (const auto& [folder, reason] : summary.folderErrors)
            Fail(folder, reason);
        return !summary.stopped;
    }

    // With --json no header is printed, whether or not --no-header is given, because every line
    // must be an object of its own.
    void PrintFound(ArchiveIndex& index, const PatchQuery& query) {
        if (!options_.json && !options_.noHeader)
            output_.WriteLine(FoundTableHeader());
        index.Find(query, std::nullopt, [this](const IndexedPatch& patch) {
            output_.WriteLine(options_.json ? FoundJsonLine(patch) : FoundTableLine(patch));
            // The answer tells Find whether to go on, so a closed pipe or a signal ends the search
            // at the patch in hand and not at its end.
            return !Stopped();
        });
    }

    void PrintDuplicates(ArchiveIndex& index, const PatchQuery& query) {
        if (!options_.json && !options_.noHeader)
            output_.WriteLine(DuplicatesTableHeader());
        for (const DuplicateGroup& group : index.Duplicates(query)) {
            // Tested before each group, so a group once begun is written whole.
            if (Stopped())
                return;
            if (options_.json) {
                output_.WriteLine(DuplicatesJsonLine(group));
            } else {
                std::string lines = DuplicatesTableLines(group);
                // WriteLine adds the last line end itself, so the one the text already has is
                // taken off. The text must not be empty, since pop_back needs a character to
                // remove. The lines of a group are then flushed together.
                lines.pop_back();
                output_.WriteLine(lines);
            }
        }
    }

    bool Stopped() const { return output_.Failed() || SignalWatch::Requested(); }

    // Notices of the index (a damaged file set aside) are told once each.
    void TellNotices(const ArchiveIndex& index) {
        // The counter outlives the call. If two notices were told after the refresh and a third
        // came since, the loop starts at index 2 and prints only that one.
        for (; noticesTold_ < index.Notices().size(); ++noticesTold_)
            Tell(index.Notices()[noticesTold_]);
    }

    // "kestrum-find: PATH: REASON", and the run failed.
    void Fail(const std::string& path, const std::string& reason) {
        failed_ = true;
        Say(ErrorLine(kProgramName, path, reason));
    }

    // "kestrum-find: MESSAGE", which is no failure of the run itself.
    void Tell(const std::string& message) { Say(std::string(kProgramName) + ": " + message); }

    void Say(const std::string& line) {
        std::fputs((line + "\n").c_str(), err_);
        // Flushed at once, so that messages keep their place among the report's lines when both
        // streams go to the same terminal.
        std::fflush(err_);
    }

    // The last flush of the output may fail as well, so it has to come before the status is worked
    // out.
    int Finish() {
        if (!output_.Finish())
            failed_ = true;
        std::fflush(err_);
        return RunStatus(failed_);
    }

    // Held by reference; the FindRun made in RunFind is gone before the options are.
    const FindOptions& options_;
    std::FILE* err_;
    ReportOutput output_;
    bool failed_ = false;
    std::size_t noticesTold_ = 0;
};

} // namespace

// Shown by --help. The field names under "Output" are typed out here, apart from the headers that
// FoundTableHeader and DuplicatesTableHeader print, so a new field has to be added in both places.
std::string FindUsageText() {
    return "Usage: kestrum-find [OPTION]... [QUERY]...\n"
           "Search every Nord Modular patch (.pch) under the folders the archive index\n"
           "covers, and find the patches that sound the same. The index is brought up to\n"
           "date first (only new and changed files are read); it lives in\n"
           "$XDG_CACHE_HOME/kestrum (~/.cache/kestrum), and the archive is only read.\n"
           "\n"
           "      --duplicates        print the groups of patches that sound the same,\n"
           "                          largest first (only among those the query finds)\n"
           "      --forget=DIR        take DIR out of the folders the index covers, with\n"
           "                          its patches\n"
           "      --json              print one JSON object per line instead of a table\n"
           "      --no-header         leave out the table's header line\n"
           "      --no-refresh        search the index as it is, without looking at the\n"
           "                          files\n"
           "      --root=DIR          add DIR and its subfolders to the folders the index\n"
           "                          covers (kept for later runs); may be given again\n"
           "      --roots             print the folders the index covers and exit\n"
           "  -h, --help              show this text and exit\n"
           "      --version           show the version and exit\n"
           "\n"
           "A long option may be shortened to any beginning that names it alone (--dup).\n"
           "\n"
           "Query: every term must hold; none finds every patch. Each argument is one\n"
           "term (quote it for the shell when it holds blanks); an argument with a double\n"
           "quote in it is read as typed, \"words in quotes\" being one phrase; after\n"
           "\"--\" an argument that begins with - is a term too.\n"
           "  WORD            a word of the patch's name, notes, module labels or module\n"
           "                  types begins with WORD (any case, accents ignored)\n"
           "  module:NAME     a module of a type whose name begins with NAME, or of that\n"
           "                  type number (module:osc, module:FilterE, module:51)\n"
           "  version:V       the version's number begins with V (version:2.00, version:3)\n"
           "  needs:yes|no    converting to 2.10 would rewrite it, or would not\n"
           "  voices:N        the voices it asks for: N, >N, >=N, <N or <=N\n"
           "  modules:N       its modules, cables:N its cables, compared the same way\n"
           "  path:TEXT       its path holds TEXT (a to z in any case)\n"
           "\n"
           "Output: a header line, then one line per patch, by path, of tab-separated\n"
           "fields: path, version, needs_converting (yes or no), voices, poly_modules,\n"
           "common_modules, poly_cables, common_cables, module_types (joined by \" | \"),\n"
           "name (the patch name 2.x files keep), fingerprint (16 hexadecimal digits;\n"
           "empty for a patch without modules) and unreadable (why the file could not be\n"
           "read; its other fields are then empty). With --duplicates: fingerprint,\n"
           "copies and path, a line per patch, the patches of a group together. Paths\n"
           "and text are printed as kestrum-info prints them. With --json: one object\n"
           "per line with the same names (for --duplicates one per group, its paths an\n"
           "array), numbers as numbers, a missing fact as null.\n"
           "\n"
           "Patches sound the same when their modules (type and parameter values) and\n"
           "cables (ends and colour) are the same, whatever their file names, folders,\n"
           "patch names, labels, notes, module places and form (old or converted, 2.x\n"
           "or 3.x).\n"
           "\n"
           "Only regular files are read; symbolic links met in the folders are not\n"
           "followed, and names that begin with \".\" are left out. A file that cannot be\n"
           "read is listed with its reason.\n"
           "\n"
           "Exit status: 0 when the search ran (whether it found anything or not), 1\n"
           "when a folder could not be added or read (its patches stay in the index as\n"
           "they were) or the output could not be written, 2 on a usage error or a term\n"
           "that cannot be read, 128 plus the signal's number when SIGINT, SIGTERM,\n"
           "SIGHUP or SIGPIPE ended the run (what was read is kept).\n";
}

int RunFind(const FindOptions& options, std::FILE* out, std::FILE* err) {
    PatchQuery query;
    try {
        // Parsed before the index is opened, so a term that cannot be read changes nothing: a
        // --root given beside it is not added either.
        query = ParsePatchQuery(options.terms);
    } catch (const QueryError& error) {
        // ParseCommand cannot know that a term is wrong, so the error is shown from here in the
        // same form as its own, with status 2.
        return ShowHelpVersionOrUsage(kProgramName, FindUsageText(), CommandAction::UsageError,
                                      error.what(), out, err);
    }
    // Kept in a variable for the whole run, so a signal during the refresh or the search asks it
    // to stop and Finish can still give its status.
    const SignalWatch stopRequests = WatchStopRequests();
    return FindRun(options, out, err).Run(query);
}

int FindMain(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    // The options are passed on by reference, as nothing changes them after parsing; they stay
    // alive in the parsed command until RunCommand returns.
    return RunCommand(kProgramName, FindUsageText(), ParseFindArguments(arguments), out, err,
                      [&](const FindOptions& options) { return RunFind(options, out, err); });
}

} // namespace kestrum
