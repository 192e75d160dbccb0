#pragma once
// A stand-in for asking a volume whether it compares names without case: every
// directory gives the same answer, for the stand-in's lifetime.

#include "platform/DirectoryCase.h"

#include <string>

namespace kestrum::test {

class FakeVolumeCase : public VolumeCase {
public:
    explicit FakeVolumeCase(bool ignoreCase) : ignoreCase_(ignoreCase) {}
    bool IsCaseInsensitive(const std::string&) override { return ignoreCase_; }

private:
    bool ignoreCase_;
    Override override_{*this};
};

} // namespace kestrum::test
