#pragma once

#include <optional>
#include <string>

namespace huntloom::test {

// Sets (or, with nullopt, unsets) an environment variable for the scope and restores the earlier
// value afterwards. Tests that use it must not run threads that read the environment meanwhile.
class ScopedEnv
{
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace huntloom::test
