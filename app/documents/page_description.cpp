/*
 * Extracts a posting's description from fetched HTML. description_from_page tries each
 * application/ld+json script in order and parses it as JSON. posting_description then searches it
 * for a JobPosting whose description still has text after markup_text, and the first one found
 * wins. Without one, it joins the text pieces of the body, or of the whole document when there is
 * no body. It then normalises white space and cuts the result to MaxPageTextLength code points.
 */
#include "documents/page_description.h"

#include "engine/html/document.h"
#include "engine/html/strip.h"
#include "engine/text/normalize.h"
#include "util/json.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

namespace huntloom::documents {

namespace {

bool is_structured_data(const html::Node& script)
{
    std::optional<std::string> type = script.attr("type");
    if (!type) {
        return false;
    }
    // Parameters after ';' and letter case are ignored, so "application/LD+JSON; charset=utf-8"
    // counts.
    std::string_view media(*type);
    media = util::trim(media.substr(0, media.find(';')));
    return util::to_lower(media) == "application/ld+json";
}

bool is_job_posting(const nlohmann::json& node)
{
    auto type = node.find("@type");
    if (type == node.end()) {
        return false;
    }
    if (type->is_string()) {
        return *type == "JobPosting";
    }
    if (type->is_array()) {
        for (const nlohmann::json& name : *type) {
            if (name.is_string() && name == "JobPosting") {
                return true;
            }
        }
    }
    return false;
}

// Structured data often carries its markup entity-escaped ("&lt;p&gt;"): decoded first, the tags
// are stripped instead of being kept as words.
std::string markup_text(std::string_view description)
{
    std::string markup(description);
    // Text is decoded first only when it has no literal '<' and at least one '&'. Text with real
    // tags goes straight to strip_html.
    if (markup.find('<') == std::string::npos && markup.find('&') != std::string::npos) {
        if (auto decoded = html::parse_document(markup)) {
            markup = decoded->text();
        }
    }
    return html::strip_html(markup);
}

// The text of the first JobPosting with a description, depth first through lists and @graph.
std::string posting_description(const nlohmann::json& node)
{
    if (node.is_array()) {
        for (const nlohmann::json& item : node) {
            if (std::string found = posting_description(item); !found.empty()) {
                return found;
            }
        }
        return {};
    }
    if (!node.is_object()) {
        return {};
    }
    // A JobPosting whose description is missing or strips to nothing does not end the search; its
    // @graph is still searched.
    if (is_job_posting(node)) {
        auto description = node.find("description");
        if (description != node.end() && description->is_string()) {
            if (std::string text = markup_text(description->get_ref<const std::string&>()); !text.empty()) {
                return text;
            }
        }
    }
    auto graph = node.find("@graph");
    return graph == node.end() ? std::string() : posting_description(*graph);
}

} // namespace

std::string description_from_page(std::string_view page)
{
    auto document = html::parse_document(page);
    if (!document) {
        return {};
    }
    for (const html::Node& script : document->select("script")) {
        if (!is_structured_data(script)) {
            continue;
        }
        // A script that does not parse as JSON is skipped and the next one tried.
        std::optional<nlohmann::json> data = util::parse_json(util::trim(script.text()));
        if (!data) {
            continue;
        }
        if (std::string found = posting_description(*data); !found.empty()) {
            return found;
        }
    }
    html::Node body = document->select_one("body");
    std::string joined;
    for (const std::string& piece : (body ? body : document->root()).strings()) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += piece;
    }
    // Only this fallback is cut to MaxPageTextLength; a structured description is returned at full
    // length.
    return std::string(util::truncate_code_points(text::normalize_whitespace(joined), MaxPageTextLength));
}

} // namespace huntloom::documents
