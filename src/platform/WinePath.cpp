#include "platform/WinePath.h"

#include <cstddef>

namespace kestrum {

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AbsolutePath(const std::string& path, const std::string& currentDirectory) {
    if (!path.empty() && path.front() == '/')
        return path;
    return currentDirectory + "/" + path;
}

} // namespace

bool HasWindowsProgramSuffix(const std::string& path) {
    static const std::string suffix = ".exe";
    if (path.size() < suffix.size())
        return false;
    const std::size_t start = path.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (AsciiLower(path[start + i]) != suffix[i])
            return false;
    }
    return true;
}

std::string WineDosPath(const std::string& path, const std::string& currentDirectory) {
    if (path.empty())
        return path;
    const std::string absolute = AbsolutePath(path, currentDirectory);
    std::string dos = "Z:";
    std::size_t pos = 0;
    while (pos <= absolute.size()) {
        std::size_t end = absolute.find('/', pos);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string segment = absolute.substr(pos, end - pos);
        if (!segment.empty() && segment != ".")
            dos += "\\" + segment;
        pos = end + 1;
    }
    if (dos == "Z:")
        dos += "\\";
    return dos;
}

} // namespace kestrum
