/*
 * Keeps one process-wide sink and one minimum level behind the logging helpers. The templates in
 * the header check `enabled` before formatting, then hand the text to `write`, which calls
 * whatever sink `set_sink` last installed. With no sink installed, every line is dropped.
 */
#include "util/log.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace huntloom::log {

namespace {

std::mutex sink_mutex; // guards `current_sink`
// Held as a shared pointer to const so `write` can copy it under the lock and call it after
// unlocking; a replaced sink stays alive until the last call already using it returns.
std::shared_ptr<const Sink> current_sink;
// Kept as an int so it can be atomic; the default of info drops debug lines.
std::atomic<int> minimum_level{static_cast<int>(Level::info)};

std::shared_ptr<const Sink> sink_snapshot()
{
    std::lock_guard lock(sink_mutex);
    return current_sink;
}

} // namespace

Sink set_sink(Sink sink)
{
    // An empty function becomes a null pointer, so `write` skips it instead of calling an empty
    // std::function.
    auto replacement = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sink_mutex);
    auto previous = std::exchange(current_sink, std::move(replacement));
    return previous ? *previous : Sink{};
}

void set_level(Level minimum)
{
    minimum_level.store(static_cast<int>(minimum));
}

bool enabled(Level level)
{
    // Relaxed order is enough because the level only gates formatting and orders no other data;
    // with minimum warning (2), info (1) gives 1 >= 2, false.
    return static_cast<int>(level) >= minimum_level.load(std::memory_order_relaxed);
}

void write(Level level, std::string_view logger, std::string_view message)
{
    // Call the sink outside the lock so a slow write never blocks set_sink.
    if (auto sink = sink_snapshot()) {
        (*sink)(level, logger, message);
    }
}

std::string_view level_name(Level level)
{
    switch (level) {
    case Level::debug:
        return "DEBUG";
    case Level::info:
        return "INFO";
    case Level::warning:
        return "WARNING";
    case Level::error:
        return "ERROR";
    }
    // Reached only for a value outside the four enumerators, such as an int cast to Level.
    return "INFO";
}

} // namespace huntloom::log
