#pragma once

// A small CSS-selector engine over libxml2 trees: the selector forms the page readers use, no
// more (see Node::select for the list).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode; // NOLINT(bugprone-reserved-identifier): libxml2's own name

namespace huntloom::html {

class Selector
{
public:
    // nullopt when the text is not a selector of the supported forms.
    [[nodiscard]] static std::optional<Selector> parse(std::string_view text);

    // Whether an element matches any alternative of the list.
    [[nodiscard]] bool matches(const _xmlNode* element) const;

    struct AttributeTest
    {
        enum class Op
        {
            exists,
            equals,
            prefix,
            suffix,
            contains,
            word,
            dash
        };
        std::string name;
        Op op = Op::exists;
        std::string value;
    };
    struct Compound
    {
        std::string tag; // empty: any element
        std::vector<std::string> ids;
        std::vector<std::string> classes;
        std::vector<AttributeTest> attributes;
        std::vector<Compound> negations;
    };
    struct Complex
    {
        std::vector<Compound> compounds;
        std::vector<char> combinators; // between compounds[i] and compounds[i + 1]: ' ', '>', '+', '~'
    };

private:
    std::vector<Complex> alternatives_;
};

} // namespace huntloom::html
