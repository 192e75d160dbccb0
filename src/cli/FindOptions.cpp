#include "cli/FindOptions.h"

#include "cli/ReportText.h"

#include <array>

namespace kestrum {

namespace {

struct FolderOption {
    std::string_view name;
    std::vector<std::string> FindOptions::*folders;
};

constexpr std::array<FolderOption, 2> kFolderOptions = {{
    {"--root", &FindOptions::roots},
    {"--forget", &FindOptions::forget},
}};

struct SwitchOption {
    std::string_view name;
    bool FindOptions::*value;
    bool setTo;
};

constexpr std::array<SwitchOption, 4> kSwitches = {{
    {"--json", &FindOptions::json, true},
    {"--duplicates", &FindOptions::duplicates, true},
    {"--roots", &FindOptions::listRoots, true},
    {"--no-refresh", &FindOptions::refresh, false},
}};

// The option that takes a folder that the argument names, alone ("--root")
// or with its folder ("--root=DIR").
const FolderOption* FolderOptionOf(const std::string& argument) {
    for (const FolderOption& option : kFolderOptions) {
        if (argument == option.name || argument.starts_with(std::string(option.name) + "="))
            return &option;
    }
    return nullptr;
}

const SwitchOption* SwitchOf(const std::string& argument) {
    for (const SwitchOption& option : kSwitches) {
        if (argument == option.name)
            return &option;
    }
    return nullptr;
}

} // namespace

ParsedCommand<FindOptions> ParseFindArguments(const std::vector<std::string>& arguments) {
    ParsedCommand<FindOptions> parsed;
    FindOptions& options = parsed.options;
    const auto usageError = [&](std::string error) {
        parsed.action = CommandAction::UsageError;
        parsed.error = std::move(error);
        return parsed;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.query.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            parsed.action = CommandAction::ShowHelp;
            return parsed;
        } else if (argument == "--version") {
            parsed.action = CommandAction::ShowVersion;
            return parsed;
        } else if (const FolderOption* folder = FolderOptionOf(argument)) {
            std::string value;
            if (argument.size() > folder->name.size())
                value = argument.substr(folder->name.size() + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            if (value.empty())
                return usageError("option '" + std::string(folder->name) + "' needs a folder");
            (options.*(folder->folders)).push_back(std::move(value));
        } else if (const SwitchOption* option = SwitchOf(argument)) {
            options.*(option->value) = option->setTo;
        } else {
            return usageError("unknown option '" + QuotedPath(argument) + "'");
        }
    }
    return parsed;
}

} // namespace kestrum
