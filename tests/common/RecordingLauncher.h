#pragma once
// A stand-in for starting programs: it records every start and answers it
// with `succeed`, for its lifetime.

#include "platform/EditorLauncher.h"

#include <string>
#include <vector>

namespace kestrum::test {

struct StartRecord {
    std::string program;
    std::vector<std::string> arguments;
    EnvironmentSettings environment;
};

class RecordingLauncher : public ProcessLauncher {
public:
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const EnvironmentSettings& environment) override {
        starts.push_back({program, arguments, environment});
        return succeed;
    }
    std::vector<StartRecord> starts;
    bool succeed = true;

private:
    Override override_{*this};
};

} // namespace kestrum::test
