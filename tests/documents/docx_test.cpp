/*
 * Checks to_docx by opening its bytes as a ZIP with libzip, parsing word/document.xml with
 * libxml2, and reducing each p element to its style name and its runs with bold and italic flags.
 * The tests compare those paragraphs for markdown-like input: headings, bullets, inline ** and *
 * spans, XML escaping, and the dropping of characters XML forbids. They also check that every
 * package part parses and that xml_text escapes the five XML special characters.
 */
#include "documents/docx.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace huntloom::documents {
namespace {

// Reads one entry of an in-memory ZIP archive with libzip; nullopt when it is missing.
std::optional<std::string> unzip_entry(const std::string& archive_bytes, const char* name)
{
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source does not copy or free the bytes (flag 0), so archive_bytes must outlive
    // the archive.
    zip_source_t* source = zip_source_buffer_create(archive_bytes.data(), archive_bytes.size(), 0, &error);
    // ZIP_CHECKCONS asks libzip to check the archive's consistency, so a damaged package fails
    // here.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        // The failed open left the source with the caller, so it is freed here.
        zip_source_free(source);
        ADD_FAILURE() << "not a zip archive";
        return std::nullopt;
    }
    // zip_discard closes the read-only archive without writing anything back.
    std::unique_ptr<zip_t, decltype(&zip_discard)> owner(archive, &zip_discard);
    zip_stat_t stat;
    // A missing entry gives nullopt without failing the test; callers decide whether that is a
    // failure.
    if (zip_stat(archive, name, 0, &stat) < 0) {
        return std::nullopt;
    }
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(archive, name, 0), &zip_fclose);
    // The buffer is sized from the entry's stat, and the read must fill it completely.
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    EXPECT_EQ(zip_fread(file.get(), bytes.data(), stat.size), static_cast<zip_int64_t>(stat.size));
    return bytes;
}

using XmlDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Returns a null pointer when the XML does not parse, which the tests check through its bool
// value. XML_PARSE_NONET keeps libxml2 from any network access, and "part.xml" only names the
// document.
XmlDoc parse(const std::string& xml)
{
    return XmlDoc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr, XML_PARSE_NONET), &xmlFreeDoc);
}

// xmlGetProp returns a copy the caller must free, or null when the attribute is absent, and that
// gives "". It matches by local name, so "val" finds w:val.
std::string attribute(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

// Compares only the local name and ignores the namespace prefix, so "p" matches w:p.
bool named(xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(node->name)) == name;
}

// One text run, with flags set when its run properties hold a b or an i element.
struct Run
{
    std::string text;
    bool bold = false;
    bool italic = false;
};

struct Paragraph
{
    std::string style;
    std::vector<Run> runs;

    [[nodiscard]] std::string text() const
    {
        std::string out;
        for (const auto& r : runs) {
            out += r.text;
        }
        return out;
    }
};

// Concatenates the text of every t child. A b or i element anywhere among the rPr children sets
// its flag.
Run read_run(xmlNode* run_node)
{
    Run run;
    for (xmlNode* part = run_node->children; part != nullptr; part = part->next) {
        if (named(part, "rPr")) {
            for (xmlNode* p = part->children; p != nullptr; p = p->next) {
                run.bold = run.bold || named(p, "b");
                run.italic = run.italic || named(p, "i");
            }
        } else if (named(part, "t")) {
            xmlChar* content = xmlNodeGetContent(part);
            run.text += reinterpret_cast<const char*>(content);
            xmlFree(content);
        }
    }
    return run;
}

// The paragraphs of word/document.xml with their style and runs; fails the test when the package
// or the XML does not open.
std::vector<Paragraph> paragraphs_of(const std::string& docx)
{
    auto xml = unzip_entry(docx, "word/document.xml");
    EXPECT_TRUE(xml);
    if (!xml) {
        return {};
    }
    XmlDoc doc = parse(*xml);
    EXPECT_TRUE(doc) << "word/document.xml does not parse";
    if (!doc) {
        return {};
    }
    std::vector<Paragraph> out;
    // Walks the children of the root's first child (the body) and keeps only p elements, so tables
    // and section properties are skipped.
    xmlNode* body = xmlDocGetRootElement(doc.get())->children;
    for (xmlNode* p = body->children; p != nullptr; p = p->next) {
        if (!named(p, "p")) {
            continue;
        }
        Paragraph paragraph;
        for (xmlNode* child = p->children; child != nullptr; child = child->next) {
            if (named(child, "pPr")) {
                for (xmlNode* s = child->children; s != nullptr; s = s->next) {
                    // An unstyled paragraph keeps an empty style.
                    if (named(s, "pStyle")) {
                        paragraph.style = attribute(s, "val");
                    }
                }
            } else if (named(child, "r")) {
                paragraph.runs.push_back(read_run(child));
            }
        }
        out.push_back(std::move(paragraph));
    }
    return out;
}

// Traced: the title comes first as its own Title paragraph. "# " gives Heading1, the blank line an
// empty paragraph, and "## " gives Heading2. "- ", the indented "* " and the line led by the
// escaped bytes all become bullets. "-" without a space, five hashes and "#" without a space stay
// plain text. Trailing spaces are trimmed.
TEST(Docx, LinesBecomeHeadingsBulletsAndParagraphs)
{
    std::string docx = to_docx(
        "# Search Report\n\n## Totals\n- Applied: 3\n  * Offers: 1\n\xE2\x80\xA2 Interviewing: 2\n"
        "-not a bullet\n##### five hashes\n#nospace\nPlain line   \n",
        "Report title");
    auto paragraphs = paragraphs_of(docx);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Title", "Report title"},
        {"Heading1", "Search Report"},
        {"", ""},
        {"Heading2", "Totals"},
        {"ListBullet", "Applied: 3"},
        {"ListBullet", "Offers: 1"},
        {"ListBullet", "Interviewing: 2"},
        {"", "-not a bullet"},
        {"", "##### five hashes"},
        {"", "#nospace"},
        {"", "Plain line"},
    };
    ASSERT_EQ(paragraphs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(paragraphs[i].style, expected[i].first) << i;
        EXPECT_EQ(paragraphs[i].text(), expected[i].second) << i;
    }
    // No title: the document starts with the content.
    EXPECT_EQ(paragraphs_of(to_docx("Only line"))[0].style, "");
}

TEST(Docx, EveryPartOfThePackageParses)
{
    // The title holds XML special characters. It must come out escaped in docProps/core.xml, and
    // every part must still parse.
    std::string docx = to_docx("x", "A & B <C>");
    for (const char* part :
         {"[Content_Types].xml",
          "_rels/.rels",
          "word/_rels/document.xml.rels",
          "word/document.xml",
          "word/styles.xml",
          "word/numbering.xml",
          "docProps/core.xml"}) {
        auto bytes = unzip_entry(docx, part);
        ASSERT_TRUE(bytes) << part;
        EXPECT_TRUE(parse(*bytes)) << part;
    }
    EXPECT_NE(unzip_entry(docx, "docProps/core.xml")->find("A &amp; B &lt;C&gt;"), std::string::npos);
}

// Each input serves as both title and body, hence two paragraphs with the same text. Markup-like
// text stays literal. Control characters other than tab are dropped, including NUL, which is
// appended separately because a literal would end at it. Byte sequences that are not valid
// characters, as the cases label them, are removed, while valid multi-byte text passes through.
TEST(Docx, TextIsEscapedAndCharactersXmlForbidsAreDropped)
{
    const struct
    {
        std::string input;
        std::string shown;
    } cases[] = {
        {"a < b && c > \"d\" 'e'", "a < b && c > \"d\" 'e'"},
        {"</w:t></w:r><w:r><w:t>injected", "</w:t></w:r><w:r><w:t>injected"},
        {std::string("bell\x07, nul") + '\0' + "!, vt\x0B", "bell, nul!, vt"},
        {"tab\tkept", "tab\tkept"},
        {"bad byte \xFF and overlong \xC0\xAF end", "bad byte  and overlong  end"},
        {"lone surrogate \xED\xA0\x80 gone", "lone surrogate  gone"},
        {"non-char \xEF\xBF\xBE gone", "non-char  gone"},
        {"Résumé — 東京 \xF0\x9F\x98\x80", "Résumé — 東京 \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        auto paragraphs = paragraphs_of(to_docx(c.input, c.input));
        ASSERT_EQ(paragraphs.size(), 2u) << c.shown;
        EXPECT_EQ(paragraphs[0].text(), c.shown);
        EXPECT_EQ(paragraphs[1].text(), c.shown);
    }
    // xml_text escapes quotes and apostrophes too, so its result also fits attribute values.
    EXPECT_EQ(xml_text("<&>\"'"), "&lt;&amp;&gt;&quot;&apos;");
}

// The first line splits into "Plain ", "strong" (bold), " and ", "soft" (italic) and " end", which
// makes five runs.
TEST(Docx, BoldAndItalicSpansBecomeRuns)
{
    auto paragraphs =
        paragraphs_of(to_docx("Plain **strong** and *soft* end\n- **Lead:** rest\nlone * star and **open"));
    ASSERT_EQ(paragraphs.size(), 3u);
    const auto& runs = paragraphs[0].runs;
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[1].text, "strong");
    EXPECT_TRUE(runs[1].bold);
    EXPECT_FALSE(runs[1].italic);
    EXPECT_EQ(runs[3].text, "soft");
    EXPECT_TRUE(runs[3].italic);
    EXPECT_FALSE(runs[0].bold || runs[2].bold || runs[4].bold);
    EXPECT_EQ(paragraphs[1].style, "ListBullet");
    EXPECT_TRUE(paragraphs[1].runs[0].bold);
    // A lone star and an unclosed ** are not spans and stay as typed.
    EXPECT_EQ(paragraphs[2].text(), "lone * star and **open");
}

} // namespace
} // namespace huntloom::documents
