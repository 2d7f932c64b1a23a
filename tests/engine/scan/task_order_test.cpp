/*
 * TaskOrder hands out task indexes so that no host has more than the given number of tasks in
 * flight while a task on a free host is still waiting. Tasks with no host are never held back,
 * finished frees a slot for the earliest waiting task, and once only busy hosts remain, list order
 * resumes.
 */
#include "engine/scan/task_order.h"

#include <gtest/gtest.h>

namespace huntloom::scan {
namespace {

std::vector<Task> on_hosts(const std::vector<std::string>& hosts)
{
    std::vector<Task> tasks(hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        tasks[i].host = hosts[i];
    }
    return tasks;
}

// Stops early once the order is empty, so asking for more tasks than remain returns only those
// left.
std::vector<std::size_t> take(TaskOrder& order, int count)
{
    std::vector<std::size_t> taken;
    for (int i = 0; i < count && !order.empty(); ++i) {
        taken.push_back(order.take());
    }
    return taken;
}

TEST(TaskOrder, ACompanyOfABusyHostWaitsWhileLaterHostsAreFree)
{
    const auto tasks = on_hosts({"a", "a", "a", "a", "b", "", "c"});
    TaskOrder order(tasks, 2);
    // With a limit of 2, host a is full after 0 and 1, so 2 and 3 wait while b and the hostless 5
    // go.
    EXPECT_EQ(take(order, 4), (std::vector<std::size_t>{0, 1, 4, 5}));
    order.finished(1);
    EXPECT_EQ(take(order, 1), (std::vector<std::size_t>{2})) << "a freed slot goes to the earliest waiting company";
    EXPECT_EQ(take(order, 1), (std::vector<std::size_t>{6}));
    // Only busy hosts are left: list order, so every company is still fetched.
    EXPECT_EQ(take(order, 5), (std::vector<std::size_t>{3}));
    EXPECT_TRUE(order.empty());
}

TEST(TaskOrder, WithoutHostsOrAllOnDifferentHostsTheListOrderStays)
{
    for (const auto& hosts : {std::vector<std::string>{"", "", ""}, std::vector<std::string>{"a", "b", "c"}}) {
        const auto tasks = on_hosts(hosts);
        TaskOrder order(tasks, 2);
        EXPECT_EQ(take(order, 3), (std::vector<std::size_t>{0, 1, 2}));
        EXPECT_TRUE(order.empty());
    }
}

} // namespace
} // namespace huntloom::scan
