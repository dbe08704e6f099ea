// Helpers of the system-service tests: scratch folders, environment overrides and child
// processes.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "scratch_folder.h"

namespace systest {

using kavtest::ScratchFolder;  // a fresh folder per test (tests/cpp/common)

// Sets (or, with nullopt, removes) an environment variable until the end of the scope.
class EnvOverride {
public:
    EnvOverride(const char* name, std::optional<std::string> value);
    ~EnvOverride();

private:
    std::string name_;
    std::optional<std::string> old_;
};

using kavtest::Exists;
using kavtest::ReadBytes;

struct ChildResult {
    int status = 0;          // as from waitpid
    std::string errorText;   // what the child wrote to stderr
};
// Runs `body` in a forked child whose exit code is the body's result (no core files).
ChildResult RunInChild(const std::function<int()>& body);

}  // namespace systest
