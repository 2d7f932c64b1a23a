#include "engine/scan/host_slots.h"

#include "engine/fetch/tunables.h"

namespace huntloom::scan {

HostSlots::HostSlots(int count)
    : free_(count)
{}

void HostSlots::acquire()
{
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return free_ > 0; });
    --free_;
}

bool HostSlots::try_acquire()
{
    std::lock_guard lock(mutex_);
    if (free_ <= 0) {
        return false;
    }
    --free_;
    return true;
}

void HostSlots::release()
{
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
    freed_.notify_one();
}

std::shared_ptr<HostSlots> host_slots(std::string_view host_key)
{
    static std::mutex mutex; // guards slots
    static std::map<std::string, std::shared_ptr<HostSlots>, std::less<>> slots;
    std::lock_guard lock(mutex);
    auto found = slots.find(host_key);
    if (found == slots.end()) {
        found = slots.emplace(std::string(host_key), std::make_shared<HostSlots>(fetch::PerHostConcurrency)).first;
    }
    return found->second;
}

HostSlotTicket::HostSlotTicket(std::string_view host_key)
{
    if (!host_key.empty()) {
        slots_ = host_slots(host_key);
        slots_->acquire();
    }
}

HostSlotTicket::~HostSlotTicket()
{
    if (slots_) {
        slots_->release();
    }
}

} // namespace huntloom::scan
