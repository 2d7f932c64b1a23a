// iCIMS: tenant career sites on {tenant}.icims.com, read from the server-rendered search pages.

#include "engine/ats/connectors.h"
#include "engine/ats/recognize.h"

namespace huntloom::ats {

namespace {

// Recognises any text holding ".icims.com" and takes the tenant from the label before icims.com.
// Boards cannot be guessed from a name. Reading by full address is declared but not built, so it
// logs and answers nullopt, and that answer must not be read as the board being absent.
class Icims final : public Connector
{
public:
    [[nodiscard]] std::string_view name() const override { return "icims"; }

    [[nodiscard]] bool matches_url(std::string_view text) const override
    {
        // The leading dot requires a label boundary, so "acme.icims.com" matches while
        // "myicims.com" does not.
        return recognize::contains(text, ".icims.com");
    }

    [[nodiscard]] std::optional<std::string> slug_from_url(std::string_view url) const override
    {
        // Static, so the pattern is built once and reused on every call.
        static const util::Regex pattern = recognize::first_label_pattern("icims.com");
        return recognize::first_group_lower(pattern, url);
    }

    [[nodiscard]] std::vector<std::string> guess_urls(std::string_view /*slug*/) const override { return {}; }

    [[nodiscard]] bool has_api_jobs_from_url() const override { return true; }

    [[nodiscard]] BoardResult api_jobs_from_url(fetch::Session& /*session*/, std::string_view /*url*/) const override
    {
        return not_available_yet("api_jobs_from_url");
    }
};

} // namespace

const Connector& icims()
{
    // Built once on the first call and returned by reference from then on.
    static const Icims connector;
    return connector;
}

} // namespace huntloom::ats
