/*
 * Limits how many fetches run at once against each host with counting semaphores. HostSlotTable
 * creates one HostSlots per host key on first request, each starting with per_host_ free slots. A
 * HostSlotTicket takes a slot when it is built and gives it back when it is destroyed.
 */
#include "engine/scan/host_slots.h"

#include "engine/fetch/tunables.h"

namespace huntloom::scan {

HostSlots::HostSlots(int count)
    : free_(count)
{}

void HostSlots::acquire()
{
    std::unique_lock lock(mutex_);
    // Sleeps until a release frees a slot; the predicate is checked again after every wakeup.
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
    // One freed slot wakes one waiter, after the lock is dropped.
    freed_.notify_one();
}

HostSlotTable::HostSlotTable()
    : HostSlotTable(fetch::PerHostConcurrency)
{}

HostSlotTable::HostSlotTable(int per_host)
    : per_host_(per_host)
{}

std::shared_ptr<HostSlots> HostSlotTable::slots(std::string_view host_key)
{
    std::lock_guard lock(mutex_);
    auto found = slots_.find(host_key);
    if (found == slots_.end()) {
        // Created under the table lock, so two threads asking for a new host at once get the same
        // semaphore.
        found = slots_.emplace(std::string(host_key), std::make_shared<HostSlots>(per_host_)).first;
    }
    return found->second;
}

HostSlotTicket::HostSlotTicket(HostSlotTable& table, std::string_view host_key)
{
    // With an empty key slots_ stays null, so the destructor releases nothing.
    if (!host_key.empty()) {
        slots_ = table.slots(host_key);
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
