#pragma once

// How many companies of one host are fetched at once, across every job of the process: a scan
// and a source-health job share these slots, so together they never exceed the limit. A slot is
// taken before any request gate of the fetcher.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace huntloom::scan {

// A counting semaphore for one host.
class HostSlots
{
public:
    explicit HostSlots(int count);

    void acquire();
    [[nodiscard]] bool try_acquire();
    void release();

private:
    std::mutex mutex_; // guards free_
    std::condition_variable freed_;
    int free_;
};

// The slots of a host key, created on first use and kept for the life of the process.
[[nodiscard]] std::shared_ptr<HostSlots> host_slots(std::string_view host_key);

// Holds one slot of a host while it lives; an empty host key takes nothing.
class HostSlotTicket
{
public:
    explicit HostSlotTicket(std::string_view host_key);
    ~HostSlotTicket();
    HostSlotTicket(const HostSlotTicket&) = delete;
    HostSlotTicket& operator=(const HostSlotTicket&) = delete;

private:
    std::shared_ptr<HostSlots> slots_;
};

} // namespace huntloom::scan
