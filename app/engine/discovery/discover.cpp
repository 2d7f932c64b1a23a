/*
 * Decides where a company's postings live and how sure that is, by returning a DiscoveryResult
 * with a status, a verification code and a note. discover() takes the address from the options or
 * from the confirmed-address cache. Without an address it guesses from the name: first each
 * readable board's own guessed address, then common custom careers addresses. With an address,
 * check_known reads it as a supported board when a connector claims it, and otherwise as a custom
 * page. A custom page is fetched plainly with conditional validators, may count as unchanged, is
 * classified, and is settled by its own postings, an explicit empty notice, or an embedded board;
 * only then is a browser render tried. A board that reads as empty is cross-checked against its
 * page before it counts as empty.
 */
#include "engine/discovery/discover.h"

#include "db/database.h"
#include "engine/ats/registry.h"
#include "engine/ats/util.h"
#include "engine/discovery/confirmed_cache.h"
#include "engine/discovery/page_reader.h"
#include "engine/discovery/url_policy.h"
#include "engine/fetch/fetch.h"
#include "engine/fetch/session.h"
#include "util/log.h"
#include "util/unicode.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <cstdlib>

namespace huntloom::discovery {

namespace {

constexpr std::string_view Logger = "huntloom.discovery";
// At most this many candidate board addresses are taken from one page's text.
constexpr int MaxEmbeddedBoards = 6;

// The custom careers addresses tried for a company known only by name.
std::vector<std::string> guessed_pages(const std::string& slug)
{
    return {
        fmt::format("https://www.{}.com/careers", slug),
        fmt::format("https://www.{}.com/jobs", slug),
        fmt::format("https://careers.{}.com", slug),
        fmt::format("https://jobs.{}.com", slug),
    };
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles)
{
    for (std::string_view needle : needles) {
        if (text.find(needle) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// The temporary-failure kind of a page fetch, or empty text when the answer is a real one.
std::string transient_kind(const fetch::FetchResult& page)
{
    if (page.http_status == 429) {
        return "rate_limited";
    }
    if (page.http_status == 500 || page.http_status == 502 || page.http_status == 503 || page.http_status == 504) {
        return "server_error";
    }
    if (page.http_status == 0) {
        std::string type = util::casefold(page.error_type);
        std::string message = util::casefold(page.error_message);
        if (contains_any(type, {"timeout", "connectionerror", "proxyerror", "sslerror"}) ||
            contains_any(message, {"timed out", "cannot connect"})) {
            return "timeout";
        }
    }
    return {};
}

// A render failure that shows the browser itself is missing, not a page problem.
bool browser_missing(const RenderOutcome& outcome)
{
    std::string text = util::casefold(outcome.error_type + " " + outcome.error_message);
    return contains_any(
        text,
        {"executable doesn't exist",
         "executable does not exist",
         "browser executable",
         "playwright install",
         "chromium not found"});
}

// Builds a result carrying only the status, code and note; the caller fills the address, source
// and counts.
DiscoveryResult verdict(std::string_view url_status, std::string_view code, std::string_view note_text)
{
    DiscoveryResult result;
    result.url_status = url_status;
    result.verification_code = code;
    result.note = note_text;
    return result;
}

// A failed render keeps the plain fetch's classification in its note.
DiscoveryResult render_failure(const PageState& first, const RenderOutcome& render)
{
    if (first.state != "blocked" && browser_missing(render)) {
        return verdict(status::Unreadable, "unreadable_no_browser", note::NoBrowserRuntime);
    }
    std::string cause = !render.error_type.empty()      ? render.error_type
                        : !render.error_message.empty() ? render.error_message
                                                        : std::string("unknown error");
    std::string_view url_status = first.state == "blocked" ? status::Blocked
                                  : first.state == "ok"    ? status::NeedsReview
                                                           : status::Unreadable;
    return verdict(url_status, "render_failed", fmt::format("{}; rendered check failed: {}", first.note, cause));
}

// Holds references only, so the session and the reader must outlive the object. discover() makes
// it a local for a single call.
class Discoverer
{
public:
    Discoverer(fetch::Session& session, const PageReader& reader)
        : session_(session)
        , reader_(reader)
    {}

    // The connector is first looked up from the address itself. Only when that fails is the stored
    // source consulted, and a named connector is used only when it reads from the full address.
    // Everything else is checked as a custom page, with the prior fingerprint and embedded boards
    // allowed.
    DiscoveryResult check_known(
        const std::string& address,
        const std::string& ats_source,
        bool capture_name,
        const std::optional<Fingerprint>& prior)
    {
        const ats::Connector* connector = ats::adapter_for_url(address);
        if (connector == nullptr && !ats_source.empty()) {
            // Vanity careers domains of address-keyed systems are recorded with their source.
            const ats::Connector* named = ats::adapter_for_name(ats_source);
            if (named != nullptr && named->has_api_jobs_from_url()) {
                connector = named;
            }
        }
        if (connector != nullptr) {
            return read_board(*connector, address, capture_name);
        }
        return verify_custom(address, prior, true, capture_name);
    }

    // A board that cannot be read yet gives a transient result rather than a verdict. A fetch that
    // fails temporarily also becomes transient. A board that answers with nothing usable needs
    // review, and an empty list is checked against the page. Postings make it Confident, with the
    // count recorded.
    DiscoveryResult read_board(const ats::Connector& connector, const std::string& address, bool capture_name)
    {
        const std::string source(connector.name());
        if (!connector.reading_available()) {
            // No verdict either way on a board we cannot read yet.
            return transient_result("not_available_yet", address, source);
        }
        fetch::polite_delay(session_, true);
        // A connector that gives no slug leaves an empty slug here.
        const std::string slug = connector.slug_from_url(address).value_or("");
        ats::BoardResult board;
        try {
            board = connector.has_api_jobs_from_url() ? connector.api_jobs_from_url(session_, address)
                                                      : connector.api_jobs(session_, slug);
        } catch (const fetch::TransientFetchError& failure) {
            return transient_result(failure.kind(), address, source);
        }
        if (!board) {
            DiscoveryResult result = verdict(status::NeedsReview, "ats_unreadable", note::AtsUnreadable);
            result.career_url = address;
            result.ats_source = source;
            return result;
        }
        if (board->empty()) {
            return cross_check_empty(source, address);
        }
        DiscoveryResult result = verdict(status::Confident, "ats_postings", "");
        result.career_url = address;
        result.ats_source = source;
        result.board_verified = true;
        result.api_postings_found = static_cast<int>(board->size());
        result.postings = std::move(*board);
        if (capture_name && connector.has_board_name()) {
            result.display_name = board_display_name(connector, slug);
        }
        return result;
    }

    // Each readable connector is tried with only its first guessed address. Any result that
    // carries postings returns at once, including an ats_page_disagreement review whose postings
    // came from the page. After that, the custom pages only win when Confident. For example, the
    // name "Inc." slugifies to empty text and ends at once as NotFound.
    DiscoveryResult guess(std::string_view name, bool capture_name)
    {
        const std::string slug = ats::slugify(name);
        if (slug.empty()) {
            return verdict(status::NotFound, "", note::NoUsableName);
        }
        std::optional<DiscoveryResult> first_transient;
        std::optional<DiscoveryResult> first_review;
        for (const ats::Connector* connector : ats::adapters()) {
            if (!connector->reading_available()) {
                continue; // its answer would be no verdict, and costs nothing to skip
            }
            auto urls = connector->guess_urls(slug);
            if (urls.empty()) {
                continue;
            }
            DiscoveryResult result = read_board(*connector, urls.front(), capture_name);
            if (!result.postings.empty()) {
                return result;
            }
            // A guessed board that does not answer as a board ("ats_unreadable") is no sign that
            // the company is there, so it is not kept for review.
            bool reviewable = result.url_status == status::NeedsReview && result.verification_code != "ats_unreadable";
            if (result.is_transient() && !first_transient) {
                first_transient = std::move(result);
            } else if (reviewable && !first_review) {
                first_review = std::move(result);
            }
        }
        // Custom guesses that are neither Confident nor transient are dropped, even when they
        // would need review.
        for (const std::string& page : guessed_pages(slug)) {
            DiscoveryResult result = verify_custom(page, std::nullopt, true, capture_name);
            if (result.confident()) {
                return result;
            }
            if (result.is_transient() && !first_transient) {
                first_transient = std::move(result);
            }
        }
        // A transient result outranks a review, and a review outranks NotFound.
        if (first_transient) {
            // A guess that could not be checked is no evidence that the company lives there: the
            // caller must not store it as the company's address or source.
            first_transient->career_url.clear();
            first_transient->ats_source.clear();
            return *first_transient;
        }
        if (first_review) {
            return *first_review;
        }
        return verdict(status::NotFound, "", note::NoCareersPage);
    }

private:
    // TransientFetchError is the only exception caught here; the name stays empty when the
    // connector gives none.
    std::string board_display_name(const ats::Connector& connector, const std::string& slug)
    {
        try {
            return connector.board_name(session_, slug).value_or("");
        } catch (const fetch::TransientFetchError&) {
            return {}; // a name is a courtesy; its failure costs the verdict nothing
        }
    }

    // The board's address is fetched as a page without a prior fingerprint, embedded boards or
    // name capture. Because embedded boards are off, read_board → cross_check_empty →
    // verify_custom cannot reach embedded_board and start again. Every branch, including the
    // transient one, ends up reporting the connector's source and the page's final address.
    DiscoveryResult cross_check_empty(const std::string& source, const std::string& address)
    {
        DiscoveryResult page = verify_custom(address, std::nullopt, false, false);
        const std::string page_url = page.career_url.empty() ? address : page.career_url;
        DiscoveryResult result;
        if (page.is_transient()) {
            result = std::move(page);
        } else if (!page.postings.empty()) {
            result = verdict(status::NeedsReview, "ats_page_disagreement", note::AtsPageDisagreement);
            result.page_postings_found = static_cast<int>(page.postings.size());
            result.api_postings_found = 0;
            result.postings = std::move(page.postings);
        } else if (page.verification_code == "custom_empty_confirmed") {
            result = verdict(status::Confident, "ats_empty_confirmed", note::AtsEmptyConfirmed);
            result.board_verified = true;
            result.api_postings_found = 0;
            result.page_postings_found = 0;
        } else if (page.verification_code == "custom_ambiguous_empty") {
            result = verdict(status::NeedsReview, "ats_empty_ambiguous", note::AtsEmptyAmbiguous);
            result.api_postings_found = 0;
        } else {
            result = verdict(status::NeedsReview, "ats_empty_page_unreadable", note::AtsEmptyPageUnreadable);
            result.api_postings_found = 0;
        }
        result.ats_source = source;
        result.career_url = page_url;
        return result;
    }

    // The plain fetch and the browser render of one address, with the embedded-board search
    // allowed or not.
    DiscoveryResult verify_custom(
        const std::string& address, const std::optional<Fingerprint>& prior, bool allow_embedded, bool capture_name);

    // The rendered flag only picks the note of an explicit empty page.
    DiscoveryResult settle_page(
        const fetch::FetchResult& page,
        const PageState& state,
        const Fingerprint& fingerprint,
        bool rendered,
        bool allow_embedded,
        bool capture_name);

    // Reads the first supported board found in the page text that either has postings or cannot be
    // checked for now.
    std::optional<DiscoveryResult> embedded_board(std::string_view text, const std::string& page_url);

    // Fresh validators from the server replace the prior ones. When the server sends none, as a
    // 304 may do, the prior values are kept. The prior hash wins unless it was empty.
    DiscoveryResult unchanged(const fetch::FetchResult& page, const Fingerprint& prior, const std::string& hash)
    {
        DiscoveryResult result = verdict(status::Confident, "custom_unchanged", note::CustomUnchanged);
        result.board_verified = true;
        result.etag = page.etag.empty() ? prior.etag : page.etag;
        result.last_modified = page.last_modified.empty() ? prior.last_modified : page.last_modified;
        result.content_hash = prior.content_hash.empty() ? hash : prior.content_hash;
        return result;
    }

    fetch::Session& session_;
    const PageReader& reader_;
};

DiscoveryResult Discoverer::verify_custom(
    const std::string& address, const std::optional<Fingerprint>& prior, bool allow_embedded, bool capture_name)
{
    fetch::polite_delay(session_, false);
    fetch::HtmlRequest request;
    // Validators are sent only when the prior fingerprint has an ETag or a Last-Modified value.
    if (prior && (!prior->etag.empty() || !prior->last_modified.empty())) {
        request.validators = fetch::Validators{prior->etag, prior->last_modified};
    }
    const fetch::FetchResult page = fetch::fetch_html(session_, address, request);
    const std::string final_url = page.final_url.empty() ? address : page.final_url;

    // A temporary failure ends the check before any hashing or classifying.
    if (std::string kind = transient_kind(page); !kind.empty()) {
        return transient_result(kind, final_url, std::string(ats::CUSTOM));
    }
    const std::string hash = content_hash(page.text);
    if (prior) {
        // A not-modified answer counts only when validators were actually sent.
        bool not_modified = page.not_modified && request.validators.has_value();
        // The empty hash of a blank body can never match, so a blank page is not read as
        // unchanged.
        bool same_body = page.ok && !hash.empty() && hash == prior->content_hash;
        if (not_modified || same_body) {
            DiscoveryResult result = unchanged(page, *prior, hash);
            result.career_url = final_url;
            result.ats_source = ats::CUSTOM;
            return result;
        }
    }

    const PageState state = reader_.classify(page);
    if (state.state == "error") {
        DiscoveryResult result = verdict(status::NotFound, "not_found", state.note);
        result.career_url = final_url;
        result.ats_source = ats::CUSTOM;
        return result;
    }
    // This plain-fetch fingerprint is also stored on results settled from the rendered page.
    const Fingerprint fingerprint{page.etag, page.last_modified, hash};
    DiscoveryResult result = settle_page(page, state, fingerprint, false, allow_embedded, capture_name);
    if (!result.verification_code.empty()) {
        return result;
    }

    // Without a browser, a blocked page stays Blocked and any other unsettled page is Unreadable.
    if (browser_disabled_by_environment() || !reader_.can_render()) {
        result = state.state == "blocked"
                     ? verdict(status::Blocked, "blocked", state.note)
                     : verdict(status::Unreadable, "unreadable_no_browser", note::NoBrowserSupport);
        result.career_url = final_url;
        result.ats_source = ats::CUSTOM;
        return result;
    }

    RenderOutcome render = reader_.render(final_url);
    if (render.ok) {
        const std::string rendered_url = render.page.final_url.empty() ? final_url : render.page.final_url;
        const PageState rendered_state = reader_.classify(render.page);
        result = settle_page(render.page, rendered_state, fingerprint, true, allow_embedded, capture_name);
        // A rendered page that settles nothing becomes Blocked, or an ambiguous empty page that
        // needs review.
        if (result.verification_code.empty()) {
            result = rendered_state.state == "blocked"
                         ? verdict(status::Blocked, "blocked", rendered_state.note)
                         : verdict(status::NeedsReview, "custom_ambiguous_empty", note::CustomAmbiguousEmpty);
        }
        if (result.career_url.empty()) {
            result.career_url = rendered_url;
        }
        if (result.ats_source.empty()) {
            result.ats_source = ats::CUSTOM;
        }
        return result;
    }

    result = render_failure(state, render);
    result.career_url = final_url;
    result.ats_source = ats::CUSTOM;
    return result;
}

// What a (plain or rendered) page settles by itself: its own postings, an affirmative empty page,
// or an embedded board with postings. A result without a code means nothing was settled.
DiscoveryResult Discoverer::settle_page(
    const fetch::FetchResult& page,
    const PageState& state,
    const Fingerprint& fingerprint,
    bool rendered,
    bool allow_embedded,
    bool capture_name)
{
    // The request address is used when the fetch reports no final address.
    const std::string page_url = page.final_url.empty() ? page.url : page.final_url;
    // A blocked page skips the reader's extraction and its empty-page check, but its text is still
    // searched for an embedded board.
    if (state.state != "blocked") {
        std::vector<ats::Posting> postings = reader_.extract(page);
        DiscoveryResult result;
        if (!postings.empty()) {
            result = verdict(status::Confident, "custom_postings", "");
            result.postings = std::move(postings);
            if (capture_name) {
                result.display_name = ats::site_name_from_soup(page.soup.get());
            }
        } else if (reader_.reports_no_openings(page)) {
            result = verdict(
                status::Confident,
                "custom_empty_confirmed",
                rendered ? note::CustomEmptyConfirmedRendered : note::CustomEmptyConfirmed);
        }
        if (!result.verification_code.empty()) {
            result.career_url = page_url;
            result.ats_source = ats::CUSTOM;
            result.board_verified = true;
            result.etag = fingerprint.etag;
            result.last_modified = fingerprint.last_modified;
            result.content_hash = fingerprint.content_hash;
            return result;
        }
    }
    if (allow_embedded) {
        if (auto board = embedded_board(page.text, page_url)) {
            return std::move(*board);
        }
    }
    return {};
}

// Candidates are canonicalised, passed through the public-address policy and matched to a readable
// connector before one request is made. A transient board ends the scan at once. A board that is
// empty or unreadable is skipped, and the next candidate is tried.
std::optional<DiscoveryResult> Discoverer::embedded_board(std::string_view text, const std::string& page_url)
{
    for (const std::string& found : ats::supported_candidate_urls(text, MaxEmbeddedBoards)) {
        // A page may only hand us an address of a supported board that the public-address policy
        // accepts.
        auto canonical = ats::canonical_candidate_url(found);
        if (!canonical) {
            continue;
        }
        auto address = normalize_public_url(*canonical);
        if (!address || address->empty()) {
            continue;
        }
        const ats::Connector* connector = ats::adapter_for_url(*address);
        if (connector == nullptr || !connector->reading_available()) {
            continue;
        }
        DiscoveryResult result = read_board(*connector, *address, false);
        if (result.is_transient()) {
            // The company's own page stays its address while the board cannot be checked.
            result.career_url = page_url;
            result.ats_source = ats::CUSTOM;
            return result;
        }
        if (result.verification_code == "ats_postings" && !result.postings.empty()) {
            return result;
        }
    }
    return std::nullopt;
}

// With no connection there is no cache. A database error is logged and read as a miss, so
// discovery carries on without the cache.
std::optional<ConfirmedUrl> lookup_cache(const DiscoverOptions& options)
{
    try {
        if (options.cache_connection == nullptr) {
            return std::nullopt;
        }
        return cached_confirmed(options.normalized_name, *options.cache_connection);
    } catch (const db::Error& error) {
        log::warning(std::string(Logger), "confirmed-address lookup failed: {}", error.what());
        return std::nullopt;
    }
}

} // namespace

// Whitespace is collapsed before hashing, so markup that only reflows gives the same hash. The
// result is the lowercase hex of a SHA-256 digest, 64 characters, or empty text for a blank body
// or a failed digest.
std::string content_hash(std::string_view body)
{
    const std::string collapsed = util::collapse_whitespace(body);
    if (collapsed.empty()) {
        return {};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(collapsed.data(), collapsed.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    std::string hex;
    hex.reserve(static_cast<std::size_t>(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits per byte, so 0x0a gives "0a".
        hex += fmt::format("{:02x}", digest[i]);
    }
    return hex;
}

bool browser_disabled_by_environment()
{
    const char* value = std::getenv("HUNTLOOM_HARVEST_NO_BROWSER");
    // Only the exact value "1" disables the browser; "true" or "yes" do not.
    return value != nullptr && std::string_view(value) == "1";
}

// The page reader falls back to the default one. The cache is consulted only for a non-empty key
// when the caller has not already confirmed the address. A cached row replaces the address,
// replaces the source only when the row has one, and pins the result only when its origin is
// "user". Any TransientFetchError that escapes the checks becomes a transient result for the
// address in use.
DiscoveryResult discover(fetch::Session& session, std::string_view name, const DiscoverOptions& options)
{
    Discoverer discoverer(session, options.page_reader != nullptr ? *options.page_reader : default_page_reader());
    std::string career_url = options.career_url;
    std::string ats_source = options.ats_source;
    bool pinned = options.confirmed;
    if (!options.normalized_name.empty() && !options.confirmed) {
        if (auto row = lookup_cache(options)) {
            career_url = row->career_url;
            if (!row->ats_source.empty()) {
                ats_source = row->ats_source;
            }
            pinned = row->origin == OriginUser;
        }
    }
    try {
        if (career_url.empty()) {
            return discoverer.guess(name, options.capture_name);
        }
        DiscoveryResult result = discoverer.check_known(career_url, ats_source, options.capture_name, options.prior);
        // Transient results, unpinned addresses and Confident checks pass through unchanged.
        if (result.is_transient() || !pinned || result.confident()) {
            return result;
        }
        // A user's confirmation is never overruled by a failed check.
        DiscoveryResult kept = verdict(status::Confident, "user_confirmed", result.note);
        kept.career_url = career_url;
        // The check's source is used first, then the known source, then custom.
        kept.ats_source = !result.ats_source.empty() ? result.ats_source
                          : !ats_source.empty()      ? ats_source
                                                     : std::string(ats::CUSTOM);
        kept.postings = std::move(result.postings);
        kept.api_postings_found = result.api_postings_found;
        kept.page_postings_found = result.page_postings_found;
        kept.board_verified = true;
        kept.check_status = result.url_status;
        return kept;
    } catch (const fetch::TransientFetchError& failure) {
        return transient_result(failure.kind(), career_url, ats_source);
    }
}

} // namespace huntloom::discovery
