/*
 * Turns the program's arguments into a StartRequest and carries that request out.
 * ParseStartArguments first drops Qt's options, then reads the rest, and reports a mistake as a
 * request of its own instead of throwing. AnswerWithoutWindow prints the help, the version or the
 * mistake and gives the exit code. OpenStartPath works on an existing form, and does throw when
 * the path cannot be opened.
 */
#include "units/CommandLine.h"

#include "platform/DirectoryScan.h"
#include "platform/FileAccess.h"
#include "support/Arguments.h"
#include "support/Error.h"
#include "support/IoErrors.h"
#include "support/Paths.h"
#include "units/FrmAbout.h"
#include "units/FrmMain.h"
#include "widgets/FileListBox.h"
#include "widgets/FilterComboBox.h"

#include <algorithm>

namespace kestrum {

namespace {

constexpr const char* kProgramName = "Kestrum";

// The options Qt takes out of the command line (QGuiApplication, QApplication
// and the xcb platform), as Qt 6 reads them.
constexpr std::string_view kQtOptionsWithValue[] = {"platform",
                                                    "platformpluginpath",
                                                    "platformtheme",
                                                    "plugin",
                                                    "qwindowgeometry",
                                                    "geometry",
                                                    "qwindowtitle",
                                                    "title",
                                                    "qwindowicon",
                                                    "icon",
                                                    "session",
                                                    "display",
                                                    "name",
                                                    "style",
                                                    "stylesheet",
                                                    "visual"};
constexpr std::string_view kQtFlags[] = {"reverse", "testability", "widgetcount", "nograb",
                                         "dograb",  "qdevel",      "qdebug"};
// Matched as prefixes, because the value stands in the same argument: "-style=fusion" is one
// argument, "-style fusion" is two.
constexpr std::string_view kQtOptionsWithEquals[] = {"style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N> bool IsOneOf(std::string_view name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The arguments without Qt's options, which are Qt's wherever they stand.
std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& arguments) {
    // From "-platform", "xcb", "a.pch" only "a.pch" is left. An option that needs a value but
    // stands last is kept, and so reaches the program's own reading of the arguments.
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view name = arguments[i];
        // Qt's names count with one dash or two. An argument without a dash gets an empty name,
        // which matches no list, so a patch called "style" stays a path.
        if (name.starts_with("--"))
            name.remove_prefix(2);
        else if (name.starts_with("-"))
            name.remove_prefix(1);
        else
            name = {};
        const bool withEquals =
            std::any_of(std::begin(kQtOptionsWithEquals), std::end(kQtOptionsWithEquals),
                        [name](std::string_view prefix) { return name.starts_with(prefix); });
        // The value is skipped unseen, even when it starts with a dash itself.
        if (IsOneOf(name, kQtOptionsWithValue) && i + 1 < arguments.size())
            ++i;
        else if (!IsOneOf(name, kQtFlags) && !withEquals)
            rest.push_back(arguments[i]);
    }
    return rest;
}

StartRequest Mistake(const std::string& error) {
    StartRequest request;
    request.action = StartRequest::Action::UsageError;
    request.error = error;
    return request;
}

std::string VersionValue(const std::string& key) {
    const std::vector<std::string>& keys = VersionKeys();
    // Keys and values belong together by position, so both lists must keep the same order. An
    // unknown key gives the index behind the last key, which at() refuses with an exception when
    // the lists are equally long.
    const auto found = std::find(keys.begin(), keys.end(), key);
    return VersionValues().at(static_cast<std::size_t>(found - keys.begin()));
}

} // namespace

StartRequest ParseStartArguments(const std::vector<std::string>& arguments,
                                 const std::string& currentDirectory) {
    // The order matters: option 0 is taken as the help below, and anything else as the version.
    constexpr OptionSpec kOptions[] = {kHelpOption, kVersionOption};
    ReadArgumentsResult read;
    try {
        read = ReadArguments(WithoutQtOptions(arguments), kOptions);
    } catch (const kestrum::UsageError& mistake) {
        return Mistake(mistake.what());
    }
    StartRequest request;
    // Looked at before the paths, so "--help a b" shows the help and does not complain about two
    // paths. Of several options the last one decides.
    if (!read.options.empty()) {
        request.action = read.options.back().option == 0 ? StartRequest::Action::ShowHelp
                                                         : StartRequest::Action::ShowVersion;
        return request;
    }
    const std::vector<std::string>& paths = read.operands;
    if (paths.size() > 1)
        return Mistake("only one PATH can be opened");
    if (!paths.empty()) {
        const std::string& path = paths.front();
        if (path.empty())
            return Mistake("the PATH is empty");
        // A relative path is only joined to the directory: "a.pch" in "/home" becomes
        // "/home/a.pch", and parts such as ".." stay as they are. Without a PATH request.path is
        // not set here.
        request.path = path.front() == '/' ? path : currentDirectory + "/" + path;
    }
    return request;
}

std::string StartUsageText() {
    return "Usage: Kestrum [PATH]\n"
           "Browse Nord Modular patches (.pch), convert them to the 2.10 form and open\n"
           "them in the Nord Modular editor.\n"
           "\n"
           "With a PATH the browser opens there: a folder is shown; a patch is shown in\n"
           "its folder and chosen, as a click on it would choose it. Without one it opens\n"
           "where it was left.\n"
           "\n"
           "  -h, --help     show this text and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "Qt's own options, such as -platform or -style, are taken as well.\n";
}

std::string StartVersionText() {
    return VersionText(kProgramName, VersionValue("ProductName"), VersionValue("ProductVersion"),
                       VersionValue("LegalCopyRight"));
}

// Gives 0 when the text was written, 1 when flushing it failed and 2 for a usage error. A Run
// request prints nothing.
int AnswerWithoutWindow(const StartRequest& request, std::FILE* out, std::FILE* err) {
    switch (request.action) {
    case StartRequest::Action::ShowHelp:
        std::fputs(StartUsageText().c_str(), out);
        break;
    case StartRequest::Action::ShowVersion:
        std::fputs(StartVersionText().c_str(), out);
        break;
    case StartRequest::Action::UsageError:
        std::fputs(UsageErrorText(kProgramName, request.error).c_str(), err);
        return 2;
    case StartRequest::Action::Run:
        break;
    }
    // fputs may have done no more than fill the buffer, so a full disk can first show itself at
    // the flush.
    return std::fflush(out) == 0 ? 0 : 1;
}

void OpenStartPath(TFormMain& form, const std::string& path) {
    // Looked up before the form is touched, so a path that cannot be opened leaves the browser as
    // it was.
    const PlaceStatus place = StatPlace(path);
    if (place.error != 0)
        throw Error("Cannot open " + path + ": " +
                    IoErrorMessage(IoOperation::OpenFile, place.error));
    if (place.folder) {
        form.SetPatchRoot(path);
        return;
    }
    const std::string name = LastPart(path);
    // The order of the steps counts: the folder is set first, then the filter is made to list the
    // name, and only then can the name be chosen from the list.
    form.SetPatchRoot(FolderOf(path));
    FilterComboBox& filter = *form.FilterComboBox;
    // The filter is changed only when it hides the patch. When no entry lists the name either,
    // EntryListing gives a negative number and the filter stays, though the choice below is still
    // tried.
    if (!MatchesMask(name, filter.Mask())) {
        const int entry = filter.EntryListing(name);
        if (entry >= 0)
            filter.ChooseEntry(entry);
    }
    form.FileListBox->ChooseItem(name);
}

} // namespace kestrum
