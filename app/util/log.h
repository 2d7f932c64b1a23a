#pragma once

// Logging for every subsystem: named loggers ("huntloom.scan", "huntloom.fetch", …), fmt-style
// formatting, and the level checked before anything is formatted. The process entry installs the
// sink that writes huntloom.log; until then (and in tests) lines go nowhere unless a test installs
// a capturing sink.
//
// Never log job text, résumé text, prompts, AI output, personal data or secrets: log ids and
// failure kinds.

#include <fmt/core.h>

#include <functional>
#include <string_view>

namespace huntloom::log {

enum class Level
{
    debug = 0,
    info = 1,
    warning = 2,
    error = 3
};

using Sink = std::function<void(Level level, std::string_view logger, std::string_view message)>;

// Replaces the sink (an empty one drops every line) and returns the previous one. Thread-safe.
Sink set_sink(Sink sink);
void set_level(Level minimum);
[[nodiscard]] bool enabled(Level level);
void write(Level level, std::string_view logger, std::string_view message);

[[nodiscard]] std::string_view level_name(Level level); // "DEBUG", "INFO", "WARNING", "ERROR"

template <class... Args> void debug(std::string_view logger, fmt::format_string<Args...> format, Args&&... args)
{
    if (enabled(Level::debug)) {
        write(Level::debug, logger, fmt::format(format, std::forward<Args>(args)...));
    }
}

template <class... Args> void info(std::string_view logger, fmt::format_string<Args...> format, Args&&... args)
{
    if (enabled(Level::info)) {
        write(Level::info, logger, fmt::format(format, std::forward<Args>(args)...));
    }
}

template <class... Args> void warning(std::string_view logger, fmt::format_string<Args...> format, Args&&... args)
{
    if (enabled(Level::warning)) {
        write(Level::warning, logger, fmt::format(format, std::forward<Args>(args)...));
    }
}

template <class... Args> void error(std::string_view logger, fmt::format_string<Args...> format, Args&&... args)
{
    if (enabled(Level::error)) {
        write(Level::error, logger, fmt::format(format, std::forward<Args>(args)...));
    }
}

} // namespace huntloom::log
