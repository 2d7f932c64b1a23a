#pragma once

// What keeps a scan from starting: nothing to look for, nowhere to look, or nowhere to be. The scan
// preview shows them; the headless scan and scan-on-open skip instead of scanning.

#include "db/database.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace huntloom::location {
struct LocationSettings;
}

namespace huntloom::scan {

struct ScanBlocker
{
    std::string_view id;
    std::string_view message;
    std::string_view view;
    std::string_view target;
};

[[nodiscard]] std::vector<ScanBlocker>
scan_blockers(std::int64_t title_count, std::int64_t effective_companies, const location::LocationSettings& location);
// The same, read from the database.
[[nodiscard]] std::vector<ScanBlocker> scan_blockers(db::Connection& conn);

} // namespace huntloom::scan
