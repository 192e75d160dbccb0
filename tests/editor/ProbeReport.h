#pragma once
// Reading what the probe editor (EditorProbe.cpp) wrote: NUL-separated records
// (working directory, open files, arguments...) in the file named by
// KESTRUM_PROBE_OUT.

#include "common/TestFiles.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kestrum::test {

inline std::vector<std::string> ProbeRecords(const std::string& bytes) {
    std::vector<std::string> records;
    std::string::size_type pos = 0;
    while (pos < bytes.size()) {
        auto end = bytes.find('\0', pos);
        if (end == std::string::npos)
            end = bytes.size();
        records.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    return records;
}

// Waits (bounded) for the probe's report; empty when it never came.
inline std::vector<std::string> AwaitProbeReport(const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(file)) {
            return ProbeRecords(ReadFile(file));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// The value of `name` in the environment the probe was started with (written
// before its report); "<unset>" when it had no such variable.
inline std::string ProbeEnvironmentValue(const std::filesystem::path& reportFile,
                                         const std::string& name) {
    for (const std::string& entry : ProbeRecords(ReadFile(reportFile.string() + ".env"))) {
        if (entry.compare(0, name.size() + 1, name + "=") == 0)
            return entry.substr(name.size() + 1);
    }
    return "<unset>";
}

} // namespace kestrum::test
