/*
 * Parses CSS selector text into a list of alternatives and matches libxml2 elements against it.
 * Parser reads the text once, holding one position, into complexes: chains of compounds joined by
 * combinator characters. Each compound gathers a tag, ids, classes, attribute tests and :not()
 * negations. Matching tries each complex right to left from the candidate element, following
 * parent and previous-sibling links. Tag and attribute names compare without case; attribute
 * values compare byte for byte.
 */
#include "engine/html/selector.h"

#include <libxml/tree.h>
#include <strings.h>

#include <cctype>
#include <cstring>

namespace huntloom::html {

namespace {

using Compound = Selector::Compound;
using Complex = Selector::Complex;
using AttributeTest = Selector::AttributeTest;

// Recursive descent over the selector text. Any unexpected character makes the method that meets
// it return nullopt, and that failure passes up, so the whole selector is rejected rather than
// partly kept.
class Parser
{
public:
    explicit Parser(std::string_view text)
        : text_(text)
    {}

    // Reads complexes separated by commas until the end. "a, b" gives two alternatives, while a
    // trailing comma fails because parse_complex finds no compound after it.
    std::optional<std::vector<Complex>> parse_list()
    {
        std::vector<Complex> list;
        for (;;) {
            skip_space();
            auto complex = parse_complex();
            if (!complex) {
                return std::nullopt;
            }
            list.push_back(std::move(*complex));
            skip_space();
            if (at_end()) {
                return list;
            }
            if (peek() != ',') {
                return std::nullopt;
            }
            ++pos_;
        }
    }

private:
    std::optional<Complex> parse_complex()
    {
        Complex complex;
        auto first = parse_compound();
        if (!first) {
            return std::nullopt;
        }
        complex.compounds.push_back(std::move(*first));
        for (;;) {
            bool spaced = skip_space();
            // A comma or closing parenthesis ends the complex and is left for the caller to read.
            if (at_end() || peek() == ',' || peek() == ')') {
                return complex;
            }
            char combinator = ' ';
            if (peek() == '>' || peek() == '+' || peek() == '~') {
                combinator = peek();
                ++pos_;
                skip_space();
            } else if (!spaced) {
                return std::nullopt;
            }
            auto next = parse_compound();
            if (!next) {
                return std::nullopt;
            }
            complex.combinators.push_back(combinator);
            complex.compounds.push_back(std::move(*next));
        }
    }

    // A compound is an optional tag or "*", followed by any mix of #id, .class, [attribute] and
    // :not(...), and must hold at least one of them. "*" alone leaves tag empty, which matches any
    // element.
    std::optional<Compound> parse_compound()
    {
        Compound compound;
        bool any = false;
        if (!at_end() && peek() == '*') {
            ++pos_;
            any = true;
        } else if (auto tag = identifier(); !tag.empty()) {
            compound.tag = lower(tag);
            any = true;
        }
        while (!at_end()) {
            char c = peek();
            if (c == '#' || c == '.') {
                ++pos_;
                std::string name = identifier();
                if (name.empty()) {
                    return std::nullopt;
                }
                (c == '#' ? compound.ids : compound.classes).push_back(std::move(name));
            } else if (c == '[') {
                ++pos_;
                auto test = parse_attribute();
                if (!test) {
                    return std::nullopt;
                }
                compound.attributes.push_back(std::move(*test));
            } else if (c == ':') {
                // The only pseudo-class read is :not(. Its argument is one compound, so a
                // combinator or comma inside it fails, though it may itself hold a :not().
                if (text_.substr(pos_, 5) != ":not(") {
                    return std::nullopt;
                }
                pos_ += 5;
                skip_space();
                auto inner = parse_compound();
                skip_space();
                if (!inner || at_end() || peek() != ')') {
                    return std::nullopt;
                }
                ++pos_;
                compound.negations.push_back(std::move(*inner));
            } else {
                break;
            }
            any = true;
        }
        return any ? std::optional<Compound>(std::move(compound)) : std::nullopt;
    }

    std::optional<AttributeTest> parse_attribute()
    {
        skip_space();
        AttributeTest test;
        // The attribute name is lower-cased to fit the case-insensitive lookup; the value is kept
        // as written.
        test.name = lower(identifier());
        if (test.name.empty()) {
            return std::nullopt;
        }
        skip_space();
        if (at_end()) {
            return std::nullopt;
        }
        if (peek() == ']') {
            ++pos_;
            return test;
        }
        static constexpr std::pair<std::string_view, AttributeTest::Op> Ops[] = {
            {"^=", AttributeTest::Op::prefix},
            {"$=", AttributeTest::Op::suffix},
            {"*=", AttributeTest::Op::contains},
            {"~=", AttributeTest::Op::word},
            {"|=", AttributeTest::Op::dash},
            {"=", AttributeTest::Op::equals},
        };
        bool found = false;
        for (const auto& [symbol, op] : Ops) {
            if (text_.substr(pos_, symbol.size()) == symbol) {
                test.op = op;
                pos_ += symbol.size();
                found = true;
                break;
            }
        }
        if (!found) {
            return std::nullopt;
        }
        skip_space();
        // A quoted value runs to the next matching quote with no escape handling and may be empty,
        // as in [a=""]. An unquoted value is an identifier and must not be empty.
        if (!at_end() && (peek() == '"' || peek() == '\'')) {
            char quote = peek();
            auto close = text_.find(quote, pos_ + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            test.value = std::string(text_.substr(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
        } else {
            test.value = identifier();
            if (test.value.empty()) {
                return std::nullopt;
            }
        }
        skip_space();
        if (at_end() || peek() != ']') {
            return std::nullopt;
        }
        ++pos_;
        return test;
    }

    // Reads letters, digits, "-", "_" and every byte from 0x80 up, so UTF-8 names pass whole. A
    // backslash takes the next character literally, so a\.b gives "a.b"; a trailing backslash ends
    // the identifier without being taken.
    std::string identifier()
    {
        std::size_t start = pos_;
        while (!at_end()) {
            auto c = static_cast<unsigned char>(peek());
            if (std::isalnum(c) != 0 || c == '-' || c == '_' || c >= 0x80) {
                ++pos_;
            } else if (c == '\\' && pos_ + 1 < text_.size()) {
                pos_ += 2;
            } else {
                break;
            }
        }
        std::string out;
        for (std::size_t i = start; i < pos_; ++i) {
            if (text_[i] == '\\') {
                ++i;
            }
            out.push_back(text_[i]);
        }
        return out;
    }

    static std::string lower(std::string text)
    {
        for (char& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    }

    // Returns whether any whitespace was skipped, which parse_complex uses to tell a descendant
    // combinator from two joined compounds.
    bool skip_space()
    {
        std::size_t start = pos_;
        while (!at_end() && std::isspace(static_cast<unsigned char>(peek())) != 0) {
            ++pos_;
        }
        return pos_ > start;
    }
    [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
    [[nodiscard]] char peek() const { return text_[pos_]; }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Same name lookup as Node::attr, but the raw bytes are kept without UTF-8 repair, so values
// compare exactly as stored.
std::optional<std::string> attribute(const xmlNode* node, std::string_view name)
{
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        const char* attr_name = reinterpret_cast<const char*>(attr->name);
        if (std::strlen(attr_name) == name.size() && strncasecmp(attr_name, name.data(), name.size()) == 0) {
            std::string value;
            for (const xmlNode* child = attr->children; child != nullptr; child = child->next) {
                if (child->content != nullptr) {
                    value += reinterpret_cast<const char*>(child->content);
                }
            }
            return value;
        }
    }
    return std::nullopt;
}

// Splits on whitespace and compares whole tokens: "btn  primary" holds "primary" but not "prim".
// An empty word never matches, since every token has at least one byte.
bool has_word(std::string_view list, std::string_view word)
{
    std::size_t pos = 0;
    while (pos < list.size()) {
        while (pos < list.size() && std::isspace(static_cast<unsigned char>(list[pos])) != 0) {
            ++pos;
        }
        std::size_t end = pos;
        while (end < list.size() && std::isspace(static_cast<unsigned char>(list[end])) == 0) {
            ++end;
        }
        if (end > pos && list.substr(pos, end - pos) == word) {
            return true;
        }
        pos = end;
    }
    return false;
}

bool attribute_matches(const xmlNode* node, const AttributeTest& test)
{
    auto value = attribute(node, test.name);
    if (!value) {
        return false;
    }
    std::string_view v = *value;
    switch (test.op) {
    case AttributeTest::Op::exists:
        return true;
    case AttributeTest::Op::equals:
        return v == test.value;
    // An empty value never matches the prefix, suffix, contains or word tests; otherwise
    // [href^=""] would match every href.
    case AttributeTest::Op::prefix:
        return !test.value.empty() && v.starts_with(test.value);
    case AttributeTest::Op::suffix:
        return !test.value.empty() && v.ends_with(test.value);
    case AttributeTest::Op::contains:
        return !test.value.empty() && v.find(test.value) != std::string_view::npos;
    case AttributeTest::Op::word:
        return !test.value.empty() && has_word(v, test.value);
    // The dash test accepts the value itself or the value followed by "-": [lang|=en] matches "en"
    // and "en-US" but not "english".
    case AttributeTest::Op::dash:
        return v == test.value || v.starts_with(test.value + "-");
    }
    return false;
}

bool compound_matches(const xmlNode* node, const Compound& compound)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE) {
        return false;
    }
    if (!compound.tag.empty() && strcasecmp(reinterpret_cast<const char*>(node->name), compound.tag.c_str()) != 0) {
        return false;
    }
    for (const std::string& id : compound.ids) {
        // Each id must equal the id attribute exactly, so a compound such as #a#b can never match.
        if (attribute(node, "id") != id) {
            return false;
        }
    }
    if (!compound.classes.empty()) {
        auto classes = attribute(node, "class");
        if (!classes) {
            return false;
        }
        // Every listed class must be a word of the class attribute; order and extra classes do not
        // matter.
        for (const std::string& cls : compound.classes) {
            if (!has_word(*classes, cls)) {
                return false;
            }
        }
    }
    for (const AttributeTest& test : compound.attributes) {
        if (!attribute_matches(node, test)) {
            return false;
        }
    }
    for (const Compound& negation : compound.negations) {
        if (compound_matches(node, negation)) {
            return false;
        }
    }
    return true;
}

const xmlNode* element_parent(const xmlNode* node)
{
    // Stops at the document node, which is not an element, so ancestor loops end there and a ">"
    // above the top element fails.
    const xmlNode* parent = node->parent;
    return parent != nullptr && parent->type == XML_ELEMENT_NODE ? parent : nullptr;
}

const xmlNode* previous_element(const xmlNode* node)
{
    for (const xmlNode* sibling = node->prev; sibling != nullptr; sibling = sibling->prev) {
        if (sibling->type == XML_ELEMENT_NODE) {
            return sibling;
        }
    }
    return nullptr;
}

// Whether compounds[0..index] match with compounds[index] at `node`, right to left.
bool complex_matches(const Complex& complex, std::size_t index, const xmlNode* node)
{
    // For "ul > li a" the compounds are ul, li and a, joined by ">" and " ". Matching an a element
    // checks a, then tries each ancestor as li, and each candidate li needs its parent to be ul; a
    // failed branch moves on to the next ancestor.
    if (!compound_matches(node, complex.compounds[index])) {
        return false;
    }
    if (index == 0) {
        return true;
    }
    switch (complex.combinators[index - 1]) {
    case '>':
        return complex_matches(complex, index - 1, element_parent(node));
    case '+':
        return complex_matches(complex, index - 1, previous_element(node));
    case '~':
        for (const xmlNode* sibling = previous_element(node); sibling != nullptr; sibling = previous_element(sibling)) {
            if (complex_matches(complex, index - 1, sibling)) {
                return true;
            }
        }
        return false;
    default:
        // The descendant case tries every element ancestor up to the top, not only the nearest one
        // that matches.
        for (const xmlNode* ancestor = element_parent(node); ancestor != nullptr; ancestor = element_parent(ancestor)) {
            if (complex_matches(complex, index - 1, ancestor)) {
                return true;
            }
        }
        return false;
    }
}

} // namespace

std::optional<Selector> Selector::parse(std::string_view text)
{
    auto list = Parser(text).parse_list();
    if (!list) {
        return std::nullopt;
    }
    Selector selector;
    selector.alternatives_ = std::move(*list);
    return selector;
}

bool Selector::matches(const xmlNode* element) const
{
    for (const Complex& complex : alternatives_) {
        // After a successful parse each complex holds at least one compound, so size() - 1 is its
        // last index.
        if (complex_matches(complex, complex.compounds.size() - 1, element)) {
            return true;
        }
    }
    return false;
}

} // namespace huntloom::html
