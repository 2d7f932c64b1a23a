/*
 * Keeps the start-up trace. Under its mutex, BootState records when the boot began, when progress
 * was last reported, the last phase and error, and the server and probe flags. boot_event marks
 * that state, adds last_phase and last_error fields, and renders one line. Each field value goes
 * through render_boot_value, which redacts values whose field name contains a secret-looking word
 * and otherwise keeps text quoted on one line. Lines always go to the log, and also to standard
 * output until set_boot_events_printed(false) turns that off.
 */
#include "boot_trace.h"

#include "util/log.h"

#include <fmt/core.h>

#include <atomic>
#include <cstdio>

namespace huntloom::app {

namespace {

// Starts true, so events print by default; atomic because it is read and written outside any
// BootState's mutex.
std::atomic<bool> print_events{true};

std::int64_t ms_between(util::Clock::SteadyTime from, util::Clock::SteadyTime to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Lowercases ASCII only and matches substrings, so api_key, KEY and monkey all count as secret.
bool is_secret_name(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower) {
        c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    }
    for (const char* word : {"token", "secret", "password", "license", "key", "resume", "prompt"}) {
        if (lower.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Byte offsets of the first `n` code points.
std::size_t prefix_bytes(std::string_view text, std::size_t n)
{
    // Every byte that is not a UTF-8 continuation byte (10xxxxxx) starts a code point; the index
    // of start number n+1 is returned. For "héllo" and n=2 that is 3, where the first l begins;
    // with fewer starts the whole length is returned.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == n) {
                return i;
            }
            ++count;
        }
    }
    return text.size();
}

std::size_t code_points(std::string_view text)
{
    std::size_t count = 0;
    // Same rule as prefix_bytes: continuation bytes are not counted.
    for (unsigned char c : text) {
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

std::string quote(std::string_view text)
{
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    // Single quotes are the default; double quotes are used only when the text holds single quotes
    // and no double ones, so it's becomes "it's" with nothing escaped.
    const char q = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, q);
    for (char c : text) {
        if (c == '\\' || c == q) {
            out += '\\';
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    out += q;
    return out;
}

} // namespace

BootState::BootState(util::Clock& clock)
    : clock_(clock)
    , started_at_(clock.steady_now())
    , last_progress_at_(started_at_)
{}

// try_emplace keeps the first time a phase made progress, while each progress mark still moves
// last_progress_at_; an event without progress can record an error without touching the stall
// clock.
void BootState::mark(std::string_view phase, bool progress, const std::optional<std::string>& error)
{
    std::lock_guard lock(mutex_);
    if (progress) {
        last_progress_at_ = clock_.steady_now();
        last_phase_ = std::string(phase);
        phase_started_.try_emplace(std::string(phase), last_progress_at_);
    }
    if (error) {
        last_error_ = *error;
    }
}

BootSnapshot BootState::snapshot() const
{
    std::lock_guard lock(mutex_);
    // Both durations are measured against one now taken under the lock, so they agree with each
    // other.
    auto now = clock_.steady_now();
    return BootSnapshot{
        ms_between(started_at_, now),
        ms_between(last_progress_at_, now),
        last_phase_,
        last_error_,
        server_thread_alive_,
        probe_attempts_,
        live_accepted_,
        health_attempted_};
}

std::int64_t BootState::elapsed_ms() const
{
    std::lock_guard lock(mutex_);
    return ms_between(started_at_, clock_.steady_now());
}

std::string BootState::last_phase() const
{
    std::lock_guard lock(mutex_);
    return last_phase_;
}

void BootState::set_server_thread_alive(bool alive)
{
    std::lock_guard lock(mutex_);
    server_thread_alive_ = alive;
}

int BootState::add_probe_attempt()
{
    std::lock_guard lock(mutex_);
    return ++probe_attempts_;
}

void BootState::set_live_accepted()
{
    std::lock_guard lock(mutex_);
    live_accepted_ = true;
}

void BootState::set_health_attempted()
{
    std::lock_guard lock(mutex_);
    health_attempted_ = true;
}

void BootState::set_last_error(std::string error)
{
    std::lock_guard lock(mutex_);
    last_error_ = std::move(error);
}

BootState& default_boot_state()
{
    // Built on first use with the system clock; the language runs this initialisation once even
    // with concurrent first callers.
    static BootState state(util::system_clock());
    return state;
}

std::string render_boot_value(std::string_view name, const BootValue& value)
{
    // The name check comes first, so a secret-named field is redacted whatever its type, null
    // included.
    if (is_secret_name(name)) {
        return "'[redacted]'";
    }
    if (std::holds_alternative<std::nullptr_t>(value)) {
        return "none";
    }
    if (const bool* b = std::get_if<bool>(&value)) {
        return *b ? "true" : "false";
    }
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*i);
    }
    if (const double* d = std::get_if<double>(&value)) {
        return fmt::format("{}", *d);
    }
    std::string text = std::get<std::string>(value);
    for (char& c : text) {
        // Line breaks become spaces so each event stays on one log line; other control characters
        // are escaped later by quote.
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    // Example: a text of 200 code points keeps its first 177 plus three dots, 180 in all, and the
    // cut falls on a code point boundary.
    if (code_points(text) > 180) {
        text = text.substr(0, prefix_bytes(text, 177)) + "...";
    }
    return quote(text);
}

std::string format_boot_event(std::string_view phase, const BootState& state, const BootFields& fields)
{
    std::string line = fmt::format("boot_event phase={} elapsed_ms={}", phase, state.elapsed_ms());
    for (const auto& [name, value] : fields) {
        line += ' ';
        line += name;
        line += '=';
        line += render_boot_value(name, value);
    }
    return line;
}

std::string boot_event(std::string_view phase, const BootEventOptions& options, BootFields fields)
{
    BootState& state = options.state != nullptr ? *options.state : default_boot_state();
    state.mark(phase, options.progress, options.error);
    auto given = [&fields](std::string_view name) {
        for (const auto& field : fields) {
            if (field.first == name) {
                return true;
            }
        }
        return false;
    };
    // Fields the caller already gave win; last_phase is read after mark, so a progress event
    // reports its own phase.
    if (!given("last_phase")) {
        fields.emplace_back("last_phase", state.last_phase());
    }
    if (options.error && !given("last_error")) {
        fields.emplace_back("last_error", *options.error);
    }
    std::string line = format_boot_event(phase, state, fields);
    log::info(options.logger, "{}", line);
    // The line gets a trailing newline and is flushed at once, so it shows up promptly even when
    // standard output is piped.
    if (print_events.load()) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    return line;
}

void set_boot_events_printed(bool printed)
{
    print_events.store(printed);
}

} // namespace huntloom::app
