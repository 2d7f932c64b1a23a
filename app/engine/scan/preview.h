#pragma once

// What a scan would cover, shown before a start: titles, location, scope, packs, overrides and the
// keyed search sources, with the blockers that prevent a start and the warnings that do not, and the
// schedule with its next run. Read afresh for every request.

#include "engine/location/settings.h"
#include "engine/scan/advice_view.h"
#include "engine/scan/blockers.h"
#include "platform/schedule_record.h"
#include "util/clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace huntloom::db {
class Connection;
}

namespace huntloom::scan {

struct PreviewPack
{
    std::string key;
    std::string name;
};

enum class PreviewWarningId
{
    coverage, // a narrow company scope
    sources   // sources waiting for review
};

struct PreviewWarning
{
    PreviewWarningId id = PreviewWarningId::coverage;
    std::string message;
    AdviceView view = AdviceView::companies;
};

// The search sources that need the user's own key.
enum class KeyedSourceId
{
    usajobs
};

struct KeyedSource
{
    KeyedSourceId id = KeyedSourceId::usajobs;
    bool connected = false;
};

struct ScanPreview
{
    std::vector<std::string> active_titles; // must-haves first, then by text
    location::LocationSettings location;
    std::int64_t effective_company_count = 0;
    std::vector<PreviewPack> active_packs; // by name, then key
    std::int64_t overrides_included = 0;
    std::int64_t overrides_excluded = 0;
    std::int64_t source_health_exclusions = 0; // sources confirmed stale
    std::vector<KeyedSource> keyed_sources;
    platform::ScheduleRecord schedule;
    std::optional<std::string> next_run; // of the schedule, at the time of reading
    std::vector<ScanBlocker> blockers;
    std::vector<PreviewWarning> warnings;
    bool remembered = false; // the user accepted the preview once and asked not to see it again

    [[nodiscard]] bool can_start() const { return blockers.empty(); }
};

[[nodiscard]] ScanPreview read_scan_preview(db::Connection& conn, const util::Clock& clock);

} // namespace huntloom::scan
