#include "units/CommandLine.h"

#include "platform/DirectoryScan.h"
#include "support/Error.h"
#include "support/IoErrors.h"
#include "units/FrmAbout.h"
#include "units/FrmMain.h"
#include "widgets/FileListBox.h"
#include "widgets/FilterComboBox.h"

#include <algorithm>
#include <filesystem>

namespace kestrum {

namespace {

constexpr const char* kProgramName = "Kestrum";

bool AsksFor(const std::vector<std::string>& arguments, std::initializer_list<const char*> names) {
    for (const std::string& argument : arguments) {
        if (argument == "--")
            return false;
        for (const char* name : names) {
            if (argument == name)
                return true;
        }
    }
    return false;
}

StartRequest UsageError(const std::string& error) {
    StartRequest request;
    request.action = StartRequest::Action::UsageError;
    request.error = error;
    return request;
}

std::string VersionValue(const std::string& key) {
    const std::vector<std::string>& keys = VersionKeys();
    const auto found = std::find(keys.begin(), keys.end(), key);
    return VersionValues().at(static_cast<std::size_t>(found - keys.begin()));
}

} // namespace

StartRequest ParseStartArguments(const std::vector<std::string>& arguments,
                                 const std::string& currentDirectory) {
    StartRequest request;
    if (AsksFor(arguments, {"--help", "-h"})) {
        request.action = StartRequest::Action::ShowHelp;
        return request;
    }
    if (AsksFor(arguments, {"--version"})) {
        request.action = StartRequest::Action::ShowVersion;
        return request;
    }
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && argument.size() > 1 && argument[0] == '-')
            return UsageError("unknown option '" + argument + "'");
        else
            paths.push_back(argument);
    }
    if (paths.size() > 1)
        return UsageError("only one PATH can be opened");
    if (!paths.empty()) {
        const std::string& path = paths.front();
        if (path.empty())
            return UsageError("the PATH is empty");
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
           "  --help     show this text and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Qt's own options, such as -platform or -style, are taken as well.\n";
}

std::string StartVersionText() {
    return VersionValue("ProductName") + " " + VersionValue("ProductVersion") + "\n";
}

int AnswerWithoutWindow(const StartRequest& request, std::FILE* out, std::FILE* err) {
    switch (request.action) {
    case StartRequest::Action::ShowHelp:
        std::fputs(StartUsageText().c_str(), out);
        break;
    case StartRequest::Action::ShowVersion:
        std::fputs(StartVersionText().c_str(), out);
        break;
    case StartRequest::Action::UsageError:
        std::fprintf(err, "%s: %s\n%s", kProgramName, request.error.c_str(),
                     StartUsageText().c_str());
        return 2;
    case StartRequest::Action::Run:
        break;
    }
    return std::fflush(out) == 0 ? 0 : 1;
}

void OpenStartPath(TFormMain& form, const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error)
        throw Error("Cannot open " + path + ": " +
                    IoErrorMessage(IoOperation::OpenFile, error.value()));
    if (std::filesystem::is_directory(status)) {
        form.SetPatchRoot(path);
        return;
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash + 1);
    form.SetPatchRoot(slash == 0 ? "/" : path.substr(0, slash));
    FilterComboBox& filter = *form.FilterComboBox;
    if (!MatchesMask(name, filter.Mask())) {
        const int entry = filter.EntryListing(name);
        if (entry >= 0)
            filter.ChooseEntry(entry);
    }
    form.FileListBox->ChooseItem(name);
}

} // namespace kestrum
