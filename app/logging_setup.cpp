/*
 * Routes util/log messages: the huntloom logger tree goes to an owner-only huntloom.log that
 * rotates by size, warnings and errors of any other logger go to standard error, and everything
 * else is dropped. make_log_file_sink also records its file logger as the target that
 * flush_logging pushes out under a mutex. setup_logging installs the sink once per process.
 */
#include "logging_setup.h"

#include "platform/folders.h"
#include "platform/platform.h"

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace huntloom::app {

namespace {

bool in_huntloom_tree(std::string_view logger)
{
    // An exact match or a dotted child: "huntloom.main" passes, "huntloomer" does not, and a name
    // shorter than nine characters fails both tests.
    return logger == "huntloom" || logger.substr(0, 9) == "huntloom.";
}

// A size-rotated file whose backups are named huntloom.log.1 … huntloom.log.N (spdlog's own rotating
// sink would name them huntloom.1.log).
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    RotatingFileSink(std::filesystem::path file, std::size_t max_bytes, std::size_t backups)
        : file_(std::move(file))
        , max_bytes_(max_bytes)
        , backups_(backups)
    {
        open();
        // The count starts from the bytes already in the file, because the helper appends, so a
        // restart near the limit rotates on its next write.
        size_ = helper_.size();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        // Rotation is skipped while the file is empty, so a single message larger than max_bytes_
        // is still written whole. With a limit of 1,000,000, 999,990 bytes present and a 20-byte
        // line, the file rotates first and the line starts the fresh file at size 20.
        if (size_ > 0 && size_ + formatted.size() > max_bytes_) {
            rotate();
        }
        helper_.write(formatted);
        size_ += formatted.size();
    }
    void flush_() override { helper_.flush(); }

private:
    std::filesystem::path backup(std::size_t index) const
    {
        auto name = file_;
        name += "." + std::to_string(index);
        return name;
    }

    void rotate()
    {
        helper_.close();
        std::error_code ec;
        std::filesystem::remove(backup(backups_), ec);
        // Shifting from the highest index down means each rename lands on a name already freed:
        // with 5 backups, .5 is removed, then .4→.5, .3→.4, .2→.3 and .1→.2. Rename errors, such
        // as a backup that does not exist yet, are ignored through ec.
        for (std::size_t i = backups_; i > 1; --i) {
            std::filesystem::rename(backup(i - 1), backup(i), ec);
        }
        std::filesystem::rename(file_, backup(1), ec);
        open(true);
        size_ = 0;
    }

    // The log follows the user's searches and applications: readable by its owner only, set
    // before the first line goes in. Backups keep the mode when renamed.
    void open(bool truncate = false)
    {
        if (auto made = platform::make_private_file(file_); !made) {
            throw spdlog::spdlog_ex(made.error());
        }
        helper_.open(file_.string(), truncate);
    }

    std::filesystem::path file_;
    std::size_t max_bytes_;
    std::size_t backups_;
    spdlog::details::file_helper helper_;
    std::size_t size_ = 0;
};

std::mutex flush_mutex; // guards flush_target
std::shared_ptr<spdlog::logger> flush_target;

} // namespace

log::Sink make_log_file_sink(const std::filesystem::path& logs_dir)
{
    std::shared_ptr<spdlog::logger> file;
    try {
        auto sink = std::make_shared<RotatingFileSink>(logs_dir / "huntloom.log", LogFileMaxBytes, LogFileBackups);
        file = std::make_shared<spdlog::logger>("huntloom", sink);
        file->set_pattern("%Y-%m-%d %H:%M:%S,%e %v", spdlog::pattern_time_type::local);
        file->set_level(spdlog::level::trace);
        file->flush_on(spdlog::level::info);
    } catch (const std::exception&) {
        file = nullptr;
    }
    {
        std::lock_guard lock(flush_mutex);
        // Each call replaces the flush target, so flush_logging serves the most recently made
        // sink, or nothing when that sink's file failed.
        flush_target = file;
    }
    return [file](log::Level level, std::string_view logger, std::string_view message) {
        if (!in_huntloom_tree(logger)) {
            if (level >= log::Level::warning) {
                std::fprintf(
                    stderr,
                    "%s %.*s: %.*s\n",
                    std::string(log::level_name(level)).c_str(),
                    static_cast<int>(logger.size()),
                    logger.data(),
                    static_cast<int>(message.size()),
                    message.data());
            }
            return;
        }
        if (file) {
            // The real level travels in the text, while the spdlog level is always info, so
            // flush_on(info) writes every line through at once.
            file->info("{} {} \u2014 {}", log::level_name(level), logger, message);
        }
    };
}

void setup_logging(log::Level level)
{
    static std::once_flag once;
    std::call_once(once, [level] {
        log::set_level(level);
        auto dir = platform::get_platform().logs_dir();
        if (dir) {
            log::set_sink(make_log_file_sink(*dir));
        }
    });
}

std::string get_logger(std::string_view name)
{
    return "huntloom." + std::string(name);
}

void flush_logging()
{
    std::lock_guard lock(flush_mutex);
    if (flush_target) {
        flush_target->flush();
    }
}

} // namespace huntloom::app
