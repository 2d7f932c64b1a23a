/*
 * Hands out task indices in list order, passing over tasks whose host already has per_host tasks
 * in flight. take() marks a task and counts it against its host, finished() releases that count,
 * and first_ skips the taken prefix.
 */
#include "engine/scan/task_order.h"

namespace huntloom::scan {

TaskOrder::TaskOrder(const std::vector<Task>& tasks, int per_host)
    : tasks_(tasks)
    , per_host_(per_host)
    , taken_(tasks.size(), false)
    , remaining_(tasks.size())
{}

bool TaskOrder::host_free(const std::string& host) const
{
    if (host.empty()) {
        return true;
    }
    auto found = in_flight_.find(host);
    return found == in_flight_.end() || found->second < per_host_;
}

std::size_t TaskOrder::take()
{
    // When no untaken task has a free host, first_ (the earliest untaken task) is handed out even
    // though its host is busy.
    std::size_t chosen = first_;
    for (std::size_t i = first_; i < tasks_.size(); ++i) {
        if (!taken_[i] && host_free(tasks_[i].host)) {
            chosen = i;
            break;
        }
    }
    taken_[chosen] = true;
    --remaining_;
    if (!tasks_[chosen].host.empty()) {
        ++in_flight_[tasks_[chosen].host];
    }
    while (first_ < tasks_.size() && taken_[first_]) {
        ++first_;
    }
    return chosen;
}

void TaskOrder::finished(std::size_t task)
{
    const std::string& host = tasks_[task].host;
    if (!host.empty()) {
        --in_flight_[host];
    }
}

} // namespace huntloom::scan
