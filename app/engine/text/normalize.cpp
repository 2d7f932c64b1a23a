/*
 * Builds comparison keys by collapsing white space first, then case-folding the result.
 */
#include "engine/text/normalize.h"

#include "util/unicode.h"

namespace huntloom::text {

std::string normalize_whitespace(std::string_view text)
{
    return util::collapse_whitespace(text);
}

std::string normalize_name(std::string_view company)
{
    return util::casefold(normalize_whitespace(company));
}

} // namespace huntloom::text
