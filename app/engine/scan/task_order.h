#pragma once

// The order a scan hands its companies to the workers. Companies go in list order, except that one
// whose host already has its companies-at-once in flight waits while a later company on a free host
// goes first: a worker handed a company of a busy host would only sit blocked on that host's
// company slot while other hosts have work and idle request gates.

#include "engine/scan/planning.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace huntloom::scan {

class TaskOrder
{
public:
    // `per_host`: companies of one host fetched at once.
    TaskOrder(const std::vector<Task>& tasks, int per_host);

    [[nodiscard]] bool empty() const { return remaining_ == 0; }
    // The next company to fetch (only while not empty); it counts as in flight until `finished`.
    [[nodiscard]] std::size_t take();
    void finished(std::size_t task);

private:
    [[nodiscard]] bool host_free(const std::string& host) const;

    const std::vector<Task>& tasks_;
    int per_host_;
    std::vector<bool> taken_;
    std::size_t first_ = 0; // no task before it is left
    std::size_t remaining_;
    std::map<std::string, int> in_flight_; // by host key
};

} // namespace huntloom::scan
