/*
 * Turns an HTML fragment into plain text by parsing it and joining its text pieces. Input with no
 * tag, or input that fails to parse, is only white-space normalised.
 */
#include "engine/html/strip.h"

#include "engine/html/document.h"
#include "engine/text/normalize.h"

namespace huntloom::html {

std::string strip_html(std::string_view text)
{
    if (text.find('<') == std::string_view::npos) {
        return text::normalize_whitespace(text);
    }
    auto document = parse_document(text);
    if (!document) {
        return text::normalize_whitespace(text);
    }
    std::string joined;
    for (const std::string& piece : document->root().strings()) {
        // The space goes only between pieces, so text from neighbouring nodes does not run
        // together; normalisation afterwards collapses any doubled spaces.
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += piece;
    }
    return text::normalize_whitespace(joined);
}

} // namespace huntloom::html
