#pragma once

// Parsed HTML (and XML feeds) over libxml2, with CSS-selector queries. A Node is a light view
// into its Document and is valid only while the Document lives. Documents are immutable after
// parsing and may be read by several threads at once.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode; // NOLINT(bugprone-reserved-identifier): libxml2's own name
struct _xmlDoc;  // NOLINT(bugprone-reserved-identifier): libxml2's own name

namespace huntloom::html {

class Node
{
public:
    Node() = default;
    explicit Node(_xmlNode* node)
        : node_(node)
    {}

    [[nodiscard]] bool valid() const { return node_ != nullptr; }
    explicit operator bool() const { return valid(); }

    // The element's tag name in lower case (local name for XML); empty for the document itself.
    [[nodiscard]] std::string name() const;
    [[nodiscard]] std::optional<std::string> attr(std::string_view name) const;
    [[nodiscard]] bool has_attr(std::string_view name) const { return attr(name).has_value(); }

    // Every text piece below this node in document order, as written (entities decoded). Text
    // inside script, style and template elements counts only when the query starts at one of them.
    [[nodiscard]] std::vector<std::string> strings() const;
    // The pieces of strings() concatenated.
    [[nodiscard]] std::string text() const;

    [[nodiscard]] Node parent() const;
    // Child elements in document order.
    [[nodiscard]] std::vector<Node> children() const;

    // Descendant elements matching a CSS selector, in document order. The selector forms:
    // type, *, #id, .class, [attr], [attr=v], [attr^=v], [attr$=v], [attr*=v], [attr~=v],
    // [attr|=v], :not(compound), descendant " ", child ">", adjacent "+", sibling "~", and
    // comma lists. A selector outside that set throws std::invalid_argument (selectors are
    // constants of the code).
    [[nodiscard]] std::vector<Node> select(std::string_view selector) const;
    [[nodiscard]] Node select_one(std::string_view selector) const;
    [[nodiscard]] bool matches(std::string_view selector) const;
    // The nearest ancestor (not this node) matching the selector.
    [[nodiscard]] Node closest(std::string_view selector) const;

    [[nodiscard]] _xmlNode* raw() const { return node_; }
    friend bool operator==(const Node& a, const Node& b) { return a.node_ == b.node_; }

private:
    _xmlNode* node_ = nullptr;
};

class Document
{
public:
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The document node: select() from it searches the whole page.
    [[nodiscard]] Node root() const;
    [[nodiscard]] std::vector<Node> select(std::string_view selector) const { return root().select(selector); }
    [[nodiscard]] Node select_one(std::string_view selector) const { return root().select_one(selector); }
    [[nodiscard]] std::string text() const { return root().text(); }

private:
    friend std::shared_ptr<const Document> parse_document(std::string_view html);
    friend std::shared_ptr<const Document> parse_xml(std::string_view xml);
    explicit Document(_xmlDoc* doc)
        : doc_(doc)
    {}

    _xmlDoc* doc_;
};

// Lenient HTML parsing (recovering, no network, quiet), read as UTF-8. Null for an empty body.
[[nodiscard]] std::shared_ptr<const Document> parse_document(std::string_view html);

// Strict XML parsing for feeds (no network, no external entities). Null when the text is not
// well-formed XML.
[[nodiscard]] std::shared_ptr<const Document> parse_xml(std::string_view xml);

} // namespace huntloom::html
