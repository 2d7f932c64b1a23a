/*
 * Wraps libxml2 trees in the Node and Document views. parse_document and parse_xml build a
 * Document that owns the tree, and each Node method walks the raw libxml2 links on every call,
 * with nothing cached. Text leaving the tree passes through valid_text, so it is valid UTF-8. Each
 * query compiles its selector text with Selector::parse and walks the subtree depth first, so
 * results come in document order.
 */
#include "engine/html/document.h"

#include "engine/html/selector.h"
#include "util/unicode.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace huntloom::html {

namespace {

bool is_valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte fixes the sequence length: below 0x80 is one byte, 110xxxxx two, 1110xxxx
        // three, 11110xxx four. A stray continuation byte or 0xF8 and above gives 0 and fails; for
        // example 0xC3 >> 5 is 6, so C3 starts a two-byte sequence.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        // A sequence cut off by the end of the text fails here, before any byte past the end is
        // read.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Pages that are not UTF-8 leave raw bytes in the tree; text handed out is always valid UTF-8
// (a bad byte reads as U+FFFD), so later JSON encoding of it cannot fail.
std::string valid_text(const xmlChar* raw)
{
    std::string_view text = reinterpret_cast<const char*>(raw);
    if (is_valid_utf8(text)) {
        return std::string(text);
    }
    return util::to_utf8(util::to_utf32(text));
}

// Text inside these elements is code or markup for the browser, not page text.
bool is_raw_text_element(const xmlNode* node)
{
    if (node->type != XML_ELEMENT_NODE) {
        return false;
    }
    const char* name = reinterpret_cast<const char*>(node->name);
    return strcasecmp(name, "script") == 0 || strcasecmp(name, "style") == 0 || strcasecmp(name, "template") == 0;
}

void collect_strings(const xmlNode* node, std::vector<std::string>& out)
{
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            // Empty text nodes add no piece to the walk.
            if (child->content != nullptr && child->content[0] != '\0') {
                out.push_back(valid_text(child->content));
            }
        } else if (child->type == XML_ELEMENT_NODE && !is_raw_text_element(child)) {
            collect_strings(child, out);
        }
    }
}

// Walks the children of node depth first, testing each element before its descendants, so matches
// come out in document order and node itself is never tested.
void collect_matches(const xmlNode* node, const Selector& selector, std::vector<Node>& out, bool first_only)
{
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (selector.matches(child)) {
            out.emplace_back(child);
            if (first_only) {
                return;
            }
        }
        collect_matches(child, selector, out, first_only);
        // With first_only the search stops as soon as a nested call has found a match, so
        // select_one gets the first match in document order.
        if (first_only && !out.empty()) {
            return;
        }
    }
}

Selector compile(std::string_view text)
{
    auto selector = Selector::parse(text);
    if (!selector) {
        throw std::invalid_argument("unsupported CSS selector: " + std::string(text));
    }
    return std::move(*selector);
}

// libxml2 must set up its global state once before threads parse at the same time.
void init_parser_once()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// libxml2 counts sizes in int.
bool fits_int(std::string_view text)
{
    return text.size() < static_cast<std::size_t>(std::numeric_limits<int>::max());
}

} // namespace

std::string Node::name() const
{
    // The document node and text nodes have no tag name; only ASCII letters are lowered, and bytes
    // above 0x7F stay as they are.
    if (node_ == nullptr || node_->type != XML_ELEMENT_NODE || node_->name == nullptr) {
        return {};
    }
    std::string name = reinterpret_cast<const char*>(node_->name);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

std::optional<std::string> Node::attr(std::string_view name) const
{
    if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) {
        return std::nullopt;
    }
    for (const xmlAttr* attr = node_->properties; attr != nullptr; attr = attr->next) {
        const char* attr_name = reinterpret_cast<const char*>(attr->name);
        // Attribute names compare without case, so attr("HREF") finds href; the length check keeps
        // a prefix such as "hr" from matching.
        if (std::strlen(attr_name) == name.size() && strncasecmp(attr_name, name.data(), name.size()) == 0) {
            std::string value;
            // The value is the concatenation of the attribute's child nodes, so a present
            // attribute with no value gives an empty string, not nullopt.
            for (const xmlNode* child = attr->children; child != nullptr; child = child->next) {
                if (child->content != nullptr) {
                    value += valid_text(child->content);
                }
            }
            return value;
        }
    }
    return std::nullopt;
}

std::vector<std::string> Node::strings() const
{
    std::vector<std::string> out;
    if (node_ == nullptr) {
        return out;
    }
    if (node_->type == XML_TEXT_NODE || node_->type == XML_CDATA_SECTION_NODE) {
        if (node_->content != nullptr) {
            out.push_back(valid_text(node_->content));
        }
        return out;
    }
    // Starting at a raw text element reads only its direct text children, which collect_strings
    // would otherwise skip.
    if (is_raw_text_element(node_)) {
        for (const xmlNode* child = node_->children; child != nullptr; child = child->next) {
            if (child->content != nullptr && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)) {
                out.push_back(valid_text(child->content));
            }
        }
        return out;
    }
    collect_strings(node_, out);
    return out;
}

std::string Node::text() const
{
    std::string out;
    for (const std::string& piece : strings()) {
        out += piece;
    }
    return out;
}

Node Node::parent() const
{
    if (node_ == nullptr || node_->parent == nullptr) {
        return Node();
    }
    return Node(node_->parent);
}

std::vector<Node> Node::children() const
{
    std::vector<Node> out;
    if (node_ == nullptr) {
        return out;
    }
    for (xmlNode* child = node_->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            out.emplace_back(child);
        }
    }
    return out;
}

std::vector<Node> Node::select(std::string_view selector) const
{
    std::vector<Node> out;
    // The selector is compiled before the null check, so an unsupported selector throws even on an
    // empty Node; matches() compiles only for a valid node.
    Selector compiled = compile(selector);
    if (node_ != nullptr) {
        collect_matches(node_, compiled, out, false);
    }
    return out;
}

Node Node::select_one(std::string_view selector) const
{
    std::vector<Node> out;
    Selector compiled = compile(selector);
    if (node_ != nullptr) {
        collect_matches(node_, compiled, out, true);
    }
    return out.empty() ? Node() : out.front();
}

bool Node::matches(std::string_view selector) const
{
    return node_ != nullptr && compile(selector).matches(node_);
}

Node Node::closest(std::string_view selector) const
{
    Selector compiled = compile(selector);
    // The search starts at the parent, so the node itself never counts, and non-element ancestors
    // such as the document node are passed over.
    for (xmlNode* ancestor = node_ != nullptr ? node_->parent : nullptr; ancestor != nullptr;
         ancestor = ancestor->parent) {
        if (ancestor->type == XML_ELEMENT_NODE && compiled.matches(ancestor)) {
            return Node(ancestor);
        }
    }
    return Node();
}

Document::~Document()
{
    // Freeing the document frees every node in it, so every Node taken from it dangles from here
    // on.
    xmlFreeDoc(doc_);
}

Node Document::root() const
{
    // libxml2 starts xmlDoc with the same fields as xmlNode, so the cast lets Node walk its
    // children; the root has a document type, so name() and attr() on it come back empty.
    return Node(reinterpret_cast<xmlNode*>(doc_));
}

std::shared_ptr<const Document> parse_document(std::string_view html)
{
    // Empty input, and input too long for an int length, give null without calling libxml2.
    if (html.empty() || !fits_int(html)) {
        return nullptr;
    }
    init_parser_once();
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    // Bytes that read as UTF-8 are UTF-8; anything else is a legacy page, read by its declared
    // charset (or Latin-1) instead of having its non-ASCII letters lost.
    const char* encoding = is_valid_utf8(html) ? "UTF-8" : nullptr;
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, encoding, options);
    if (doc == nullptr) {
        return nullptr;
    }
    // The constructor is private to the parse functions, which make_shared cannot reach, so the
    // Document is built with new.
    return std::shared_ptr<const Document>(new Document(doc));
}

std::shared_ptr<const Document> parse_xml(std::string_view xml)
{
    if (xml.empty() || !fits_int(xml)) {
        return nullptr;
    }
    init_parser_once();
    // Without XML_PARSE_RECOVER, text that is not well-formed makes xmlReadMemory return null
    // instead of a partial tree.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, options);
    if (doc == nullptr) {
        return nullptr;
    }
    return std::shared_ptr<const Document>(new Document(doc));
}

} // namespace huntloom::html
