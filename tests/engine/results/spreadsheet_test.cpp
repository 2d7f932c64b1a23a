/*
 * Tests the export of match records. CSV output is checked for its header, its quoting, the
 * apostrophe guard on formula-like text and its CRLF row endings. drop_xml_disallowed is checked
 * on control bytes and invalid byte runs, and the XLSX archive is checked for well-formed XML
 * parts, escaped text, no formula cells, cut-down cell lengths and numeric score cells. record
 * builds a fixed sample row, unzip_entry reads one entry from the archive bytes with libzip, and
 * parses_as_xml checks well-formedness with libxml2.
 */
#include "engine/results/spreadsheet.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <memory>
#include <string>

namespace huntloom::results {
namespace {

// Every field is fixed except the title. The company contains a comma to force CSV quoting, and
// location is left unset so it exports as an empty cell.
MatchRecord record(std::string title)
{
    MatchRecord out;
    out.id = 1;
    out.job_title = std::move(title);
    out.company = "Acme, Inc.";
    out.url = "https://jobs.example.com/1";
    out.match_type = "title";
    out.score = 7.5;
    out.stars = 2;
    out.matched_keywords = {"python", "sql"};
    out.is_new = true;
    out.first_seen = "2026-12-01 10:00:00";
    out.salary = "$120k";
    out.context_label = "Full description";
    return out;
}

// The text of one file inside a ZIP archive held in memory; empty when it is not there.
std::string unzip_entry(const std::string& archive, const char* name)
{
    zip_error_t error;
    zip_error_init(&error);
    // freep is 0, so libzip does not free the string's buffer; archive must outlive the source.
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (source == nullptr) {
        return {};
    }
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open_from_source(source, ZIP_RDONLY, &error), &zip_discard);
    if (!zip) {
        // After a failed open the source still belongs to the caller and is freed here. After a
        // successful open the archive owns it and zip_discard releases it.
        zip_source_free(source);
        return {};
    }
    zip_stat_t stat;
    // A missing entry gives an empty string, which the XLSX test catches by asserting that the
    // sheet is not empty.
    if (zip_stat(zip.get(), name, 0, &stat) != 0) {
        return {};
    }
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(zip.get(), name, 0), &zip_fclose);
    // The buffer is sized from the stat result, and the read must fill it exactly or the function
    // returns empty.
    std::string out(stat.size, '\0');
    if (!file || zip_fread(file.get(), out.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
        return {};
    }
    return out;
}

bool parses_as_xml(const std::string& text)
{
    // XML_PARSE_NONET blocks network fetches during parsing. The name "part.xml" is used only in
    // parser messages, and a null document means the text is not well formed.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "part.xml", nullptr, XML_PARSE_NONET), &xmlFreeDoc);
    return doc != nullptr;
}

TEST(CsvExport, GuardsFormulasQuotesWhenNeededAndEndsRowsWithCrLf)
{
    // The first row checks the stars as "2.0", the apostrophe before "=1+1", the quoted company,
    // the empty location, the keywords joined with ", " and quoted, and "yes" for is_new.
    std::string csv = to_csv(export_table({record("=1+1"), record("Engineer \"II\"\nNight shift")}));
    EXPECT_NE(csv.substr(0, 3), "\xEF\xBB\xBF");
    const std::string header = "Stars,Score,Job Title,Company,Location,Salary,Url,Match Type,Matched Keywords,"
                               "Context Label,Is New,First Seen\r\n";
    ASSERT_EQ(csv.substr(0, header.size()), header);
    const std::string first = "2.0,7.5,'=1+1,\"Acme, Inc.\",,$120k,https://jobs.example.com/1,title,"
                              "\"python, sql\",Full description,yes,2026-12-01 10:00:00\r\n";
    EXPECT_EQ(csv.substr(header.size(), first.size()), first);
    // The second title has each double quote doubled, and its bare newline is kept inside the
    // quoted field rather than turned into CRLF.
    EXPECT_NE(csv.find(",\"Engineer \"\"II\"\"\nNight shift\","), std::string::npos);
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
}

TEST(CsvExport, GuardsEveryFormulaPrefixInEveryTextColumn)
{
    // Each prefix (=, +, -, @, tab, carriage return) gets a leading apostrophe. The title "t"
    // stays unguarded, so exactly two guarded copies must appear.
    for (const char* text : {"=cmd", "+1", "-2", "@SUM(A1)", "\tx", "\rx"}) {
        EXPECT_TRUE(needs_formula_guard(text)) << text;
        MatchRecord r = record("t");
        r.company = text;
        r.location = text;
        std::string csv = to_csv(export_table({r}));
        const std::string guarded = std::string("'") + text;
        std::size_t count = 0;
        for (std::size_t at = csv.find(guarded); at != std::string::npos; at = csv.find(guarded, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 2U) << text; // the company and the location column
    }
    // A leading space, a leading digit or empty text is not treated as a formula.
    for (const char* text : {"Engineer", "", "1+1", " =x"}) {
        EXPECT_FALSE(needs_formula_guard(text)) << text;
    }
}

TEST(XmlText, DropsCharactersXmlCannotCarry)
{
    // The bytes 0x01 and 0x0b are dropped while tab and newline are kept. The explicit length 10
    // covers the whole literal.
    EXPECT_EQ(
        drop_xml_disallowed(std::string(
            "a\x01"
            "b\x0b"
            "c\td\ne",
            10)),
        "abc\td\ne");
    // The explicit length 3 keeps the NUL in the input so the function sees it and must drop it.
    EXPECT_EQ(drop_xml_disallowed(std::string("x\0y", 3)), "xy");
    // The two-byte run in "café" survives, while the three-byte run before "!" is removed whole
    // and the text around it is left as it was.
    EXPECT_EQ(drop_xml_disallowed("caf\xc3\xa9 \xef\xbf\xbe!"), "caf\xc3\xa9 !");
    // A lone byte and a three-byte run are each removed, leaving the two spaces around "byte" side
    // by side.
    EXPECT_EQ(drop_xml_disallowed("bad \xc3 byte \xed\xa0\x80."), "bad  byte .");
}

TEST(XlsxExport, OpensWithTextCellsAndNoFormulas)
{
    // The title combines a formula, a control byte and markup characters. The company is 40000
    // 'a's followed by a two-byte character, well past a cell's limit.
    MatchRecord odd = record(std::string("=HYPERLINK(\"http://x\")\x01<b>&"));
    odd.company = std::string(40000, 'a') + "\xc3\xa9";
    auto bytes = to_xlsx(export_table({odd, record("Engineer")}));
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    // An XLSX file is a ZIP archive, which begins with "PK".
    ASSERT_EQ(bytes->substr(0, 2), "PK");

    const std::string sheet = unzip_entry(*bytes, "xl/worksheets/sheet1.xml");
    const std::string strings = unzip_entry(*bytes, "xl/sharedStrings.xml");
    const std::string workbook = unzip_entry(*bytes, "xl/workbook.xml");
    ASSERT_FALSE(sheet.empty());
    EXPECT_TRUE(parses_as_xml(sheet));
    EXPECT_TRUE(parses_as_xml(strings));
    EXPECT_NE(workbook.find("name=\"Matches\""), std::string::npos);
    EXPECT_EQ(sheet.find("<f>"), std::string::npos);
    // The control byte is gone and <, > and & are escaped, all inside a shared string rather than
    // a formula.
    EXPECT_NE(strings.find("=HYPERLINK(\"http://x\")&lt;b&gt;&amp;"), std::string::npos);
    // The long company name is cut to what a cell holds.
    EXPECT_EQ(strings.find(std::string(MaxCellBytes + 1, 'a')), std::string::npos);
    // Exactly MaxCellBytes 'a's are kept, so the cut falls at that byte count.
    EXPECT_NE(strings.find(std::string(MaxCellBytes, 'a')), std::string::npos);
    // Numbers stay numbers: the score cell has no string type.
    EXPECT_NE(sheet.find("<v>7.5</v>"), std::string::npos);
}

} // namespace
} // namespace huntloom::results
