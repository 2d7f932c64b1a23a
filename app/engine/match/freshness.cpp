/*
 * Rates how fresh a stored match is from three loosely typed column values. read_timestamp parses
 * the fixed-width timestamp prefix with read_number, and whole_number turns the seen count into an
 * integer if it can. freshness applies the seen-once ghost rule first, then buckets the whole days
 * since last seen. The db::Row overload reads the three columns by name and passes a default
 * db::Value for any column the row lacks.
 */
#include "engine/match/freshness.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace huntloom::match {

namespace {

// The caller keeps from + width inside text. The digit check comes first because from_chars on its
// own would accept a leading '-'.
bool read_number(std::string_view text, std::size_t from, std::size_t width, int& out)
{
    const char* first = text.data() + from;
    const char* last = first + width;
    if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return std::from_chars(first, last, out).ec == std::errc{};
}

// Whole days from `then` until `now`, rounded down, never below 0.
std::int64_t days_since(SystemTime then, SystemTime now)
{
    // floor rounds toward the past, so 36 hours is 1 day. A `then` later than `now` gives a
    // negative count, which max turns into 0.
    const auto days = std::chrono::floor<std::chrono::days>(now - then).count();
    return std::max<std::int64_t>(days, 0);
}

// The seen count when it is a whole number (an integer, an integral real, or text of one); none otherwise.
std::optional<std::int64_t> whole_number(const db::Value& value)
{
    if (value.is_int()) {
        return value.as_int();
    }
    if (value.is_real()) {
        const double real = value.as_real();
        // The bound stays below 2^53, where every integer is exact as a double and the cast is in
        // range. So 3.0 gives 3, while 3.5, NaN or 1e20 give none.
        if (std::isfinite(real) && real == std::trunc(real) && std::fabs(real) < 9e15) {
            return static_cast<std::int64_t>(real);
        }
        return std::nullopt;
    }
    if (value.is_text()) {
        std::string_view text = value.as_text();
        // Only spaces and tabs are trimmed.
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove_prefix(1);
        }
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
            text.remove_suffix(1);
        }
        // from_chars does not accept '+', so it is dropped here. A '-' is still read, so "-3"
        // gives -3.
        if (!text.empty() && text.front() == '+') {
            text.remove_prefix(1);
        }
        std::int64_t number = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must be consumed, so "3 times" gives none. A lone "+" becomes empty and
        // also gives none.
        if (!text.empty() && error == std::errc{} && end == text.data() + text.size()) {
            return number;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<SystemTime> read_timestamp(const db::Value& value)
{
    // Anything after the 19th character is ignored, for example fractional seconds.
    if (!value.is_text() || value.as_text().size() < 19) {
        return std::nullopt;
    }
    const std::string_view text = std::string_view(value.as_text()).substr(0, 19);
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read_number(text, 0, 4, year) || !read_number(text, 5, 2, month) || !read_number(text, 8, 2, day) ||
        !read_number(text, 11, 2, hour) || !read_number(text, 14, 2, minute) || !read_number(text, 17, 2, second)) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{
        std::chrono::year{year},
        std::chrono::month{static_cast<unsigned>(month)},
        std::chrono::day{static_cast<unsigned>(day)}};
    // date.ok() rejects impossible dates such as day 31 of a 30-day month or month 13. A leap
    // second of 60 is rejected too.
    if (year < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    return std::chrono::sys_days{date} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
           std::chrono::seconds{second};
}

Freshness freshness(const FreshnessInput& row, SystemTime now)
{
    const auto last_seen = read_timestamp(row.last_seen);
    const auto posted_at = read_timestamp(row.posted_at);

    // A null count is treated as seen once, so the ghost rule can still apply. A count that is
    // present but unreadable blocks that rule instead.
    std::int64_t seen_count = 1;
    bool count_valid = true;
    if (!row.seen_count.is_null()) {
        if (auto number = whole_number(row.seen_count)) {
            seen_count = *number;
        } else {
            count_valid = false;
        }
    }

    // Both timestamps must be readable even though only posted_at is measured. A posting 61 days
    // old that was seen once is a ghost even if it was seen yesterday. At exactly 60 days it is
    // not.
    if (last_seen && posted_at && count_valid && seen_count == 1 && days_since(*posted_at, now) > GHOST_SINGLE_DAYS) {
        return {"likely_ghost", "Seen once, and the posting is over 60 days old — likely a ghost."};
    }
    if (!last_seen) {
        return {"fresh", "Posting age unknown — treated as fresh."};
    }
    const std::int64_t days = days_since(*last_seen, now);
    // Buckets by days since last seen: 0–7 fresh, 8–21 aging, 22–42 stale, 43 or more
    // likely_ghost.
    if (days <= FRESH_MAX_DAYS) {
        return {"fresh", "Seen within the last 7 days."};
    }
    if (days <= AGING_MAX_DAYS) {
        return {"aging", "Not seen in 8–21 days."};
    }
    if (days <= STALE_MAX_DAYS) {
        return {"stale", "Not seen in 22–42 days."};
    }
    return {"likely_ghost", "Not seen in over 42 days — the posting may no longer exist."};
}

Freshness freshness(const db::Row& row, SystemTime now)
{
    const auto column = [&row](std::string_view name) { return row.has(name) ? row[name] : db::Value{}; };
    return freshness(FreshnessInput{column("last_seen"), column("posted_at"), column("seen_count")}, now);
}

} // namespace huntloom::match
