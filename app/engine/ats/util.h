#pragma once

// Small text and address functions shared by the connectors and discovery. All total: a missing,
// empty or malformed value gives empty text, never a failure.

#include "engine/html/strip.h"
#include "engine/text/normalize.h"

#include <string>
#include <string_view>

namespace huntloom::html {
class Document;
}

namespace huntloom::ats {

using html::strip_html;
using text::normalize_name;
using text::normalize_whitespace;

// A best-effort board slug from a company name: "The Acme Co., Inc. (US)" gives "acme".
[[nodiscard]] std::string slugify(std::string_view company);

// The lower-cased network location of an address ("https://" assumed without "://"), falling back
// to the path when there is none; surrounding "/" removed. Port and user information stay.
[[nodiscard]] std::string hostname(std::string_view value);

// A hand-typed careers address made usable ("acme.com/careers" gives "https://acme.com/careers"),
// or empty text when it is not an address. Parameters and fragment are dropped.
[[nodiscard]] std::string normalize_manual_url(std::string_view value);

// The company's display name as a careers page states it (og:site_name, else the organization
// named in JSON-LD), or empty text. The page title is never used.
[[nodiscard]] std::string site_name_from_soup(const html::Document* soup);

} // namespace huntloom::ats
