#pragma once

// A small DOCX writer for generated documents (the search report, cover letters, tailored résumés):
// Markdown-like lines become headings, paragraphs and bullet items, with **bold** and *italic* runs.
// Text is escaped for WordprocessingML and characters XML cannot carry are dropped.

#include <string>
#include <string_view>

namespace huntloom::documents {

// The file bytes of a new document: the title, when not empty, as the document title heading; then
// per line of `content` (trailing blanks removed): a blank line is an empty paragraph; one to four
// '#' and white space give a heading of that level; a line whose first non-blank character is '-',
// '*' or '•' followed by white space is a bulleted item; anything else is a plain paragraph.
[[nodiscard]] std::string to_docx(std::string_view content, std::string_view title = {});

// Text made safe inside an XML element or attribute: &, <, >, " and ' escaped; characters that
// XML 1.0 does not allow (most control characters, lone surrogates, U+FFFE and U+FFFF) and bytes
// that are not UTF-8 dropped.
[[nodiscard]] std::string xml_text(std::string_view text);

} // namespace huntloom::documents
