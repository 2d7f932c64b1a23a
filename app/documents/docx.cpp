/*
 * Turns Markdown-like text into the XML of a DOCX main part and packs it with the fixed package
 * parts. to_docx escapes the title for detail::fixed_parts, builds word/document.xml with body_xml
 * and zips everything with detail::zip_parts. body_xml classifies each line as blank, heading,
 * bullet or plain. paragraph and runs then split the line into styled runs, and every run's text
 * passes through xml_text. The style ids written here (Title, Heading1 to Heading4, ListBullet)
 * must match the styles the package defines.
 */
#include "documents/docx.h"

#include "documents/docx_package.h"

#include <optional>
#include <vector>

namespace huntloom::documents {

namespace {

// This is the Char production of XML 1.0. It also drops the surrogate halves and values above
// U+10FFFF that next_code_point can return.
bool xml_allows(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes one UTF-8 sequence at `at`; nullopt (and one byte consumed) for a malformed one.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at)
{
    // The lead byte fixes the length: 0xxxxxxx gives one byte, 110xxxxx two, 1110xxxx three and
    // 11110xxx four. A continuation byte or 0xF8 and above gives 0 and is dropped.
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return std::nullopt;
    }
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For "é" (C3 A9), 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto byte = static_cast<unsigned char>(text[at + i]);
        if ((byte & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is read again as
            // a possible lead.
            ++at;
            return std::nullopt;
        }
        c = (c << 6) | (byte & 0x3F);
    }
    // The least value each length may encode. C0 80 decodes to 0, which is below 0x80, and is
    // dropped.
    constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < Smallest[length]) { // overlong form
        ++at;
        return std::nullopt;
    }
    at += length;
    return c;
}

std::string_view trim_end(std::string_view line)
{
    // Carriage returns go too, so CRLF text yields the same lines as LF text.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// An empty span yields no run at all, so runs can flush the plain text around markers without
// writing empty elements.
std::string run(std::string_view text, bool bold, bool italic)
{
    if (text.empty()) {
        return {};
    }
    std::string properties;
    if (bold || italic) {
        properties = std::string("<w:rPr>") + (bold ? "<w:b/>" : "") + (italic ? "<w:i/>" : "") + "</w:rPr>";
    }
    return "<w:r>" + properties + "<w:t xml:space=\"preserve\">" + xml_text(text) + "</w:t></w:r>";
}

// **bold** and *italic* spans; a marker without its closing partner stays as text.
std::string runs(std::string_view text)
{
    std::string out;
    // plain_from marks where pending plain text starts. A marker is taken only when a partner
    // closes a non-empty span. For "a **b** c" the runs are plain "a ", bold "b", plain " c".
    std::size_t plain_from = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::string_view marker = text.substr(at, 2) == "**" ? "**" : text[at] == '*' ? "*" : "";
        std::size_t close = marker.empty() ? std::string_view::npos : text.find(marker, at + marker.size());
        // A single '*' whose partner begins a "**" is not italic: in "*x**" everything stays text.
        if (marker == "*" && close != std::string_view::npos && text.substr(close, 2) == "**") {
            close = std::string_view::npos;
        }
        // For an unclosed or empty span ("****" has close == at + 2), only the marker is skipped,
        // and it stays in the pending plain text.
        if (close == std::string_view::npos || close == at + marker.size()) {
            at += marker.empty() ? 1 : marker.size();
            continue;
        }
        out += run(text.substr(plain_from, at - plain_from), false, false);
        out += run(text.substr(at + marker.size(), close - at - marker.size()), marker == "**", marker == "*");
        at = close + marker.size();
        plain_from = at;
    }
    out += run(text.substr(plain_from), false, false);
    return out;
}

std::string paragraph(std::string_view style, std::string_view text)
{
    std::string out = "<w:p>";
    if (!style.empty()) {
        out += "<w:pPr><w:pStyle w:val=\"" + std::string(style) + "\"/></w:pPr>";
    }
    return out + runs(text) + "</w:p>";
}

// A heading of one to four '#' followed by white space: its level and text.
std::optional<std::pair<int, std::string_view>> heading(std::string_view line)
{
    // "## Skills" gives level 2 and "Skills". "#####", a lone "#" and "#x" are not headings, so
    // they fall through to the bullet and plain checks.
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') {
        ++hashes;
    }
    if (hashes == 0 || hashes > 4 || hashes >= line.size() || !is_blank(line[hashes])) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(hashes);
    while (!rest.empty() && is_blank(rest.front())) {
        rest.remove_prefix(1);
    }
    return std::pair<int, std::string_view>{static_cast<int>(hashes), rest};
}

std::optional<std::string_view> bullet(std::string_view line)
{
    std::size_t at = 0;
    while (at < line.size() && is_blank(line[at])) {
        ++at;
    }
    std::string_view rest = line.substr(at);
    std::size_t marker = 0;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '*')) {
        marker = 1;
    } else if (rest.substr(0, 3) == "\xE2\x80\xA2") { // U+2022
        marker = 3;
    }
    // Requiring white space after the marker keeps lines such as "**bold** text" or "-5%" from
    // becoming bullets.
    if (marker == 0 || marker >= rest.size() || !is_blank(rest[marker])) {
        return std::nullopt;
    }
    rest.remove_prefix(marker);
    while (!rest.empty() && is_blank(rest.front())) {
        rest.remove_prefix(1);
    }
    return rest;
}

std::string body_xml(std::string_view content, std::string_view title)
{
    std::string body;
    if (!title.empty()) {
        body += paragraph("Title", title);
    }
    std::size_t start = 0;
    // The <= makes empty content still produce one empty paragraph. For "a\n", the second pass
    // sees the empty last line after the final break and adds nothing.
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        std::string_view line = trim_end(content.substr(start, end == std::string_view::npos ? end : end - start));
        bool last = end == std::string_view::npos;
        // The line break that ends the text does not open one more empty paragraph.
        if (!(last && line.empty() && start > 0)) {
            if (line.empty()) {
                body += "<w:p/>";
            } else if (auto h = heading(line)) {
                body += paragraph("Heading" + std::to_string(h->first), h->second);
            } else if (auto item = bullet(line)) {
                body += paragraph("ListBullet", *item);
            } else {
                body += paragraph("", line);
            }
        }
        if (last) {
            break;
        }
        start = end + 1;
    }
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
           body +
           R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr></w:body></w:document>)";
}

} // namespace

// Malformed bytes and disallowed characters produce no output. Every other character is copied as
// its original bytes, so valid UTF-8 passes unchanged apart from the five escapes.
std::string xml_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t from = at;
        auto c = next_code_point(text, at);
        if (!c || !xml_allows(*c)) {
            continue;
        }
        switch (*c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out.append(text.substr(from, at - from));
        }
    }
    return out;
}

std::string to_docx(std::string_view content, std::string_view title)
{
    // The title is escaped here because core.xml inserts it raw. The Title paragraph escapes its
    // own copy through run.
    std::vector<detail::Part> parts = detail::fixed_parts(xml_text(title));
    parts.emplace_back("word/document.xml", body_xml(content, title));
    return detail::zip_parts(parts);
}

} // namespace huntloom::documents
