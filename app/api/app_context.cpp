/*
 * Reads each shipped resource file lazily, once, under std::call_once, so concurrent first
 * requests read a file only one time and all later calls return the stored copy. The
 * bring-to-front action is handed between threads under a mutex.
 */
#include "api/app_context.h"

#include "platform/platform.h"

namespace huntloom::api {

const std::vector<companies::PackFile>& ResourceFiles::packs() const
{
    // If read_pack_files throws, call_once leaves the flag unset, so the next call tries the read
    // again.
    std::call_once(packs_read_, [this] { packs_ = companies::read_pack_files(folder_ / "packs"); });
    return packs_;
}

const keywords::TemplateLibrary& ResourceFiles::templates() const
{
    std::call_once(
        templates_read_, [this] { templates_ = keywords::read_templates(folder_ / keywords::TemplatesFile); });
    return templates_;
}

const location::MetroTable& ResourceFiles::metros() const
{
    std::call_once(metros_read_, [this] { metros_ = location::shipped_metros(folder_); });
    return metros_;
}

std::filesystem::path default_resources_dir()
{
    return platform::get_platform().resources_dir();
}

void FocusAction::set(std::function<void()> action)
{
    std::lock_guard lock(mutex_);
    action_ = std::move(action);
}

bool FocusAction::run() const
{
    // Copies the action under the lock and calls it after the lock is released, so a slow action,
    // or one that calls set, does not hold or deadlock on the mutex.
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
