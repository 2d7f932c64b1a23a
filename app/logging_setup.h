#pragma once

// The rotating application log, huntloom.log in the logs folder (1,000,000 bytes, 5 backups):
// "YYYY-MM-DD HH:MM:SS,mmm LEVEL huntloom.<name> — message". Only the `huntloom` logger tree
// writes to it; warnings and errors of other loggers go to standard error.

#include "util/log.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace huntloom::app {

inline constexpr std::size_t LogFileMaxBytes = 1'000'000;
inline constexpr std::size_t LogFileBackups = 5;

// Installs the file as the sink of util/log once per process; later calls do nothing. When the
// file cannot be opened, file logging is skipped silently.
void setup_logging(log::Level level = log::Level::info);

// The sink writing to huntloom.log in `logs_dir`; an empty sink when the file cannot be opened.
[[nodiscard]] log::Sink make_log_file_sink(const std::filesystem::path& logs_dir);

// "huntloom.<name>".
[[nodiscard]] std::string get_logger(std::string_view name);

// Pushes buffered lines to the file (before the process ends).
void flush_logging();

} // namespace huntloom::app
