/*
 * Turns a posting into a JSON object using nlohmann's ordered_json, so the keys come out in the
 * order they are listed here rather than sorted, and every field is present even when empty.
 */
#include "engine/ats/posting.h"

#include <nlohmann/json.hpp>

namespace huntloom::ats {

nlohmann::ordered_json Posting::as_dict() const
{
    return {
        {"title", title},
        {"url", url},
        {"location", location},
        {"description", description},
        {"source", source},
        {"location_source", location_source},
        {"location_confidence", location_confidence},
    };
}

} // namespace huntloom::ats
