/*
 * Forwards each address question unchanged to the connector registry, so catalog code depends only
 * on this small interface.
 */
#include "companies/source_detection.h"

#include "engine/ats/detect.h"
#include "engine/ats/util.h"

namespace huntloom::companies {

std::string detect_source(std::string_view url)
{
    return ats::detect_source(url);
}

std::optional<std::string> slug_for(std::string_view url)
{
    return ats::slug_for(url);
}

std::string hostname(std::string_view url)
{
    return ats::hostname(url);
}

} // namespace huntloom::companies
