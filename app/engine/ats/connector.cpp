/*
 * Default bodies for the optional Connector members: api_jobs, api_jobs_from_url and board_name
 * answer nullopt silently, while not_available_yet logs a warning that names the connector and the
 * member before it answers nullopt.
 */
#include "engine/ats/connector.h"

#include "util/log.h"

namespace huntloom::ats {

BoardResult Connector::api_jobs(fetch::Session& /*session*/, std::string_view /*slug*/) const
{
    return std::nullopt;
}

BoardResult Connector::api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const
{
    return std::nullopt;
}

std::optional<std::string> Connector::board_name(fetch::Session& /*session*/, std::string_view /*slug*/) const
{
    return std::nullopt;
}

BoardResult Connector::not_available_yet(std::string_view member) const
{
    log::warning("huntloom.ats", "{} {} is not available yet", name(), member);
    return std::nullopt;
}

} // namespace huntloom::ats
