#pragma once

// How much a connection's commits add to its write-ahead log, for the storing benchmark. While a
// meter lives it replaces SQLite's automatic checkpoint with the same rule (a passive checkpoint
// once the log holds the autocheckpoint's number of frames), so the writes measured are the ones
// the connection would make without it.

#include "db/database.h"

#include <cstdint>

namespace huntloom::db {

class WalMeter
{
public:
    explicit WalMeter(Connection& conn);
    ~WalMeter();
    WalMeter(const WalMeter&) = delete;
    WalMeter& operator=(const WalMeter&) = delete;

    // Frames appended since the meter started, and the bytes they take (page and frame header).
    [[nodiscard]] std::int64_t frames() const { return frames_; }
    [[nodiscard]] std::int64_t bytes() const { return frames_ * (page_size_ + FrameHeader); }

private:
    static constexpr std::int64_t FrameHeader = 24;
    static int on_commit(void* self, struct sqlite3* handle, const char* database, int frames_in_log);

    Connection& conn_;
    std::int64_t page_size_ = 0;
    std::int64_t checkpoint_at_ = 0; // frames; 0: never
    std::int64_t last_ = 0;          // frames in the log after the previous commit
    std::int64_t frames_ = 0;
};

} // namespace huntloom::db
