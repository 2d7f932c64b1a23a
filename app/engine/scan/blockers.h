#pragma once

// What keeps a scan from starting: nothing to look for, nowhere to look, or nowhere to be. The scan
// preview shows them; the headless scan and scan-on-open skip instead of scanning.

#include "db/database.h"
#include "engine/scan/advice_view.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace huntloom::location {
struct LocationSettings;
}

namespace huntloom::scan {

enum class BlockerId
{
    titles,   // no job title to look for
    scope,    // no company in scope
    location, // a specific-area search without a city
};

// The blocker's name ("titles"), as logs and answers show it.
[[nodiscard]] std::string_view blocker_name(BlockerId id);

struct ScanBlocker
{
    BlockerId id = BlockerId::titles;
    std::string_view message;
    AdviceView view = AdviceView::keywords; // where it is fixed
    std::string_view target;                // the element of that view to focus
};

[[nodiscard]] std::vector<ScanBlocker>
scan_blockers(std::int64_t title_count, std::int64_t effective_companies, const location::LocationSettings& location);
// The same, read from the database.
[[nodiscard]] std::vector<ScanBlocker> scan_blockers(db::Connection& conn);

} // namespace huntloom::scan
