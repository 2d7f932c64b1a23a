/*
 * Tests the HTML and XML document layer: parsing, the CSS selector forms the page readers rely on,
 * node navigation and text, decoding of other encodings, hostile XML, parsing on several threads,
 * and the text stripper. Most tests run selectors against the single Page fixture, which mixes
 * lists, a table and nested classes.
 */
#include "engine/html/document.h"
#include "engine/html/strip.h"

#include <gmock/gmock.h>

#include <thread>

namespace huntloom::html {
namespace {

// The head holds a JSON-LD script and a style block whose text must stay out of page text, and one
// link's text contains an entity that parsing decodes.
const char* const Page = R"(<!DOCTYPE html>
<html><head><title>Acme | Careers</title>
<script type="application/ld+json">{"name":"Acme"}</script><style>p{color:red}</style></head>
<body>
<div id="job_table" class="jobs list">
  <ul>
    <li class="list-item first"><a class="item-details-link" href="/jobs/101">Data Engineer</a>
      <ul class="list-meta"><li>Boston, MA</li><li>Full time</li></ul>
      <div class="description">Build <b>pipelines</b>.</div></li>
    <li class="list-item"><a class="item-details-link other" href="https://x.example/jobs/102" data-kind="remote-only">Analyst &amp; Lead</a></li>
    <li class="list-item"><a href="/jobs/apply">Apply</a></li>
  </ul>
</div>
<table><tr><td class="jv-job-list-name"><a href="/acme/job/oAb1">Writer</a></td>
<td class="jv-job-list-location">Toronto,
  Ontario</td></tr></table>
<h4 class="oracletaleocwsv2-head-title"><a class="viewJobLink" href="/x?rid=7">Nurse</a></h4>
</body></html>)";

// Collects each node's text so a selector's matches compare as a list in document order.
std::vector<std::string> texts(const std::vector<Node>& nodes)
{
    std::vector<std::string> out;
    for (const Node& node : nodes) {
        out.push_back(node.text());
    }
    return out;
}

TEST(Selector, SupportsTheFormsThePageReadersUse)
{
    auto doc = parse_document(Page);
    ASSERT_TRUE(doc);
    using V = std::vector<std::string>;
    // Matches come back in document order; the attribute forms cover prefix, suffix, substring,
    // whitespace-separated word and hyphen-prefix matching, and a comma list merges the matches of
    // both selectors.
    const std::pair<const char*, V> cases[] = {
        {"title", {"Acme | Careers"}},
        {"#job_table a[href]", {"Data Engineer", "Analyst & Lead", "Apply"}},
        {"li.list-item a.item-details-link", {"Data Engineer", "Analyst & Lead"}},
        {"ul.list-meta > li", {"Boston, MA", "Full time"}},
        {"div > ul > li > a", {"Data Engineer", "Analyst & Lead", "Apply"}},
        {"a[href^='/jobs/']", {"Data Engineer", "Apply"}},
        {"a[href$=\"102\"]", {"Analyst & Lead"}},
        {"a[href*=job]", {"Data Engineer", "Analyst & Lead", "Apply", "Writer"}},
        {"[class~=other]", {"Analyst & Lead"}},
        {"a[data-kind|=remote]", {"Analyst & Lead"}},
        {"li.list-item:not(.first) > a", {"Analyst & Lead", "Apply"}},
        {"td.jv-job-list-name a, h4.oracletaleocwsv2-head-title a.viewJobLink[href]", {"Writer", "Nurse"}},
        {"li.first + li > a", {"Analyst & Lead"}},
        {"li.first ~ li > a", {"Analyst & Lead", "Apply"}},
        {"LI.LIST-ITEM", {}}, // class names are case-sensitive
        {"*#job_table > ul > li.first > .description", {"Build pipelines."}},
    };
    for (const auto& [selector, expected] : cases) {
        EXPECT_EQ(texts(doc->select(selector)), expected) << selector;
    }
    // An unsupported pseudo-class, an unclosed bracket and an empty selector each throw rather
    // than matching nothing.
    EXPECT_THROW((void)doc->select("a:hover"), std::invalid_argument);
    EXPECT_THROW((void)doc->select("a[href"), std::invalid_argument);
    EXPECT_THROW((void)doc->select(""), std::invalid_argument);
}

TEST(Node, AttributesTextAndAncestors)
{
    auto doc = parse_document(Page);
    ASSERT_TRUE(doc);
    Node link = doc->select_one("a.item-details-link");
    // Attribute names match regardless of case, and a missing attribute gives nullopt rather than
    // an empty string.
    EXPECT_EQ(link.attr("HREF"), "/jobs/101");
    EXPECT_EQ(link.attr("missing"), std::nullopt);
    EXPECT_EQ(link.name(), "a");
    // closest walks up from the link through its ancestors, and with no match it returns a node
    // that tests false.
    EXPECT_EQ(link.closest("li").attr("class"), "list-item first");
    EXPECT_EQ(link.closest("div.jobs").attr("id"), "job_table");
    EXPECT_FALSE(link.closest("table"));
    EXPECT_EQ(link.parent().name(), "li");
    EXPECT_TRUE(link.matches("li > a"));

    // Script and style text is not page text, unless asked of the element itself.
    EXPECT_THAT(doc->text(), ::testing::Not(::testing::HasSubstr("color:red")));
    EXPECT_EQ(doc->select_one("script[type='application/ld+json']").text(), R"({"name":"Acme"})");
    // select_one with no match returns a falsy node instead of throwing, and select returns an
    // empty list.
    EXPECT_FALSE(doc->select_one("nav"));
    EXPECT_TRUE(doc->select("nav").empty());
}

TEST(Document, ParsesBrokenMarkupAndRefusesNothing)
{
    // An unclosed p is closed by the next p and stray end tags are ignored, so the two paragraphs
    // still come out as separate elements.
    auto doc = parse_document("<div><p>one<p>two</div></span><li>three");
    ASSERT_TRUE(doc);
    EXPECT_EQ(texts(doc->select("p")), (std::vector<std::string>{"one", "two"}));
    // Empty input gives no document.
    EXPECT_EQ(parse_document(""), nullptr);
    auto utf8 = parse_document("<p>Montréal – Zürich</p>");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->select_one("p").text(), "Montréal – Zürich");

    // A page in another encoding keeps its letters and everything after them.
    auto latin1 = parse_document("<p title='caf\xe9'>caf\xe9</p><p>second</p>");
    ASSERT_TRUE(latin1);
    EXPECT_EQ(texts(latin1->select("p")), (std::vector<std::string>{"café", "second"}));
    // A declared charset governs the decoding of both text and attributes, including the curly
    // quotes.
    auto declared = parse_document("<meta charset='windows-1252'><p title='\xe9t\xe9'>\x93Quoted\x94 caf\xe9</p>");
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->select_one("p").text(), "“Quoted” café");
    EXPECT_EQ(declared->select_one("p").attr("title"), "été");
}

TEST(Document, XmlFeeds)
{
    auto feed = parse_xml(R"(<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom">
      <entry><title> Teacher </title><link rel="alternate" href="/postings/1"/></entry></feed>)");
    ASSERT_TRUE(feed);
    // XML text keeps its surrounding whitespace as written.
    EXPECT_EQ(feed->select_one("entry title").text(), " Teacher ");
    EXPECT_EQ(feed->select_one("entry link[rel=alternate]").attr("href"), "/postings/1");
    // Mismatched tags make parse_xml give null, whereas the HTML parser above repairs them.
    EXPECT_EQ(parse_xml("<feed><entry></feed>"), nullptr);
    auto hostile = parse_xml(R"(<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]><r>&x;</r>)");
    // The parser may either refuse this document or return it, but the entity's file content must
    // never show up in the text.
    EXPECT_TRUE(!hostile || hostile->text().find("root:") == std::string::npos) << "external entities are never loaded";
}

// Scan workers parse pages at the same time.
TEST(Document, ParsesOnManyThreadsAtOnce)
{
    // Each worker writes only its own slot, so the strings need no lock.
    std::vector<std::string> seen(4);
    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            workers.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i) {
                    auto doc = parse_document(Page);
                    seen[t] = doc ? doc->select_one("ul.list-meta > li").text() : "";
                }
            });
        }
    }
    EXPECT_THAT(seen, ::testing::Each(std::string("Boston, MA")));
}

TEST(StripHtml, JoinsTextPiecesWithSpaces)
{
    // Input with tags has its text pieces joined by single spaces and its entities decoded, while
    // input with no tags only has its whitespace collapsed, so a bare < and escaped entities stay
    // as written.
    const std::pair<const char*, const char*> cases[] = {
        {"  plain\n text  ", "plain text"},
        {"<p>Build</p><p>pipelines &amp; models</p>", "Build pipelines & models"},
        {"<ul><li>One</li><li>Two</li></ul>", "One Two"},
        {"a < b", "a < b"},
        {"<p>Hello</p><script>var x = 1;</script>", "Hello"},
        {"&lt;p&gt;escaped&lt;/p&gt;", "&lt;p&gt;escaped&lt;/p&gt;"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(strip_html(input), expected) << input;
    }
}

} // namespace
} // namespace huntloom::html
