#pragma once

// How many companies of one host are fetched at once, across every job that shares one table: the
// process that runs a scan and source-health jobs gives them the same table, so together they never
// exceed the limit. A slot is taken before any request gate of the fetcher.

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

// The slots of every host, each created on first use and kept as long as the table.
class HostSlotTable
{
public:
    HostSlotTable(); // the fetcher's per-host concurrency
    explicit HostSlotTable(int per_host);
    HostSlotTable(const HostSlotTable&) = delete;
    HostSlotTable& operator=(const HostSlotTable&) = delete;

    [[nodiscard]] std::shared_ptr<HostSlots> slots(std::string_view host_key);

private:
    int per_host_;
    std::mutex mutex_; // guards slots_
    std::map<std::string, std::shared_ptr<HostSlots>, std::less<>> slots_;
};

// Holds one slot of a host while it lives; an empty host key takes nothing.
class HostSlotTicket
{
public:
    HostSlotTicket(HostSlotTable& table, std::string_view host_key);
    ~HostSlotTicket();
    HostSlotTicket(const HostSlotTicket&) = delete;
    HostSlotTicket& operator=(const HostSlotTicket&) = delete;

private:
    std::shared_ptr<HostSlots> slots_;
};

} // namespace huntloom::scan
