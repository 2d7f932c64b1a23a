/*
 * Saves the variable's current value, if any, before applying the new one through put, and the
 * destructor puts the saved value back, unsetting the variable when it had been absent.
 */
#include "support/scoped_env.h"

#include <cstdlib>

namespace huntloom::test {

namespace {

void put(const std::string& name, const std::optional<std::string>& value)
{
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

} // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name))
{
    if (const char* current = std::getenv(name_.c_str())) {
        previous_ = current;
    }
    put(name_, value);
}

ScopedEnv::~ScopedEnv()
{
    put(name_, previous_);
}

} // namespace huntloom::test
