#pragma once

// The contract every ATS connector keeps. Recognition members are pure and total: any text (an
// address, page HTML, garbage) is accepted without failing.
//
// Reading members give a three-way answer:
//   - a list of postings (possibly empty: a live board with no openings);
//   - nullopt: the board could not be read or is not this system's board;
//   - fetch::TransientFetchError propagates unchanged (rate limit, server error, time-out).
// Nothing else may escape a connector.

#include "engine/ats/posting.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::fetch {
class Session;
}

namespace huntloom::ats {

using BoardResult = std::optional<std::vector<Posting>>;

class Connector
{
public:
    virtual ~Connector() = default;

    // The lower-case identifier stored as a company's ats_source and as Posting::source.
    [[nodiscard]] virtual std::string_view name() const = 0;
    // True when the text is (or, for lenient connectors, contains) an address of this system.
    [[nodiscard]] virtual bool matches_url(std::string_view text) const = 0;
    // The board key (company slug, tenant, client code, portal id), or nullopt.
    [[nodiscard]] virtual std::optional<std::string> slug_from_url(std::string_view url) const = 0;
    // Public board addresses to try for a slug made from a company name; empty when boards cannot
    // be found from a name. Discovery tries only the first.
    [[nodiscard]] virtual std::vector<std::string> guess_urls(std::string_view slug) const = 0;

    // Whether this connector reads boards from the full careers address (discovery then always
    // calls api_jobs_from_url instead of api_jobs).
    [[nodiscard]] virtual bool has_api_jobs_from_url() const { return false; }
    // Whether board_name is offered.
    [[nodiscard]] virtual bool has_board_name() const { return false; }
    // Whether the reading members are built. While false they answer nullopt and log that reading
    // is not available yet; discovery must not take that answer as a verdict on the board.
    [[nodiscard]] virtual bool reading_available() const { return false; }

    // Reads the board by slug. Connectors keyed by a full address answer nullopt.
    [[nodiscard]] virtual BoardResult api_jobs(fetch::Session& session, std::string_view slug) const;
    // Reads the board from its full careers address (only where has_api_jobs_from_url()).
    [[nodiscard]] virtual BoardResult api_jobs_from_url(fetch::Session& session, std::string_view url) const;
    // The organization's display name as the board states it, or nullopt (only where
    // has_board_name()); failures count as no name.
    [[nodiscard]] virtual std::optional<std::string> board_name(fetch::Session& session, std::string_view slug) const;

protected:
    // The answer of a reading member that is not built yet: logged, and nullopt.
    [[nodiscard]] BoardResult not_available_yet(std::string_view member) const;
};

} // namespace huntloom::ats
