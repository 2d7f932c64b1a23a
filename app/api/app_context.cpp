#include "api/app_context.h"

namespace huntloom::api {

void FocusAction::set(std::function<void()> action)
{
    std::lock_guard lock(mutex_);
    action_ = std::move(action);
}

bool FocusAction::run() const
{
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        action = action_;
    }
    if (!action) {
        return false;
    }
    action();
    return true;
}

} // namespace huntloom::api
