/*
 * Supplies the fixed parts of a minimal WordprocessingML package and writes parts into an
 * in-memory ZIP with libzip. The parts link up as follows: package relationships lead to
 * word/document.xml and docProps/core.xml, document relationships lead to styles.xml and
 * numbering.xml, and the ListBullet style uses numbering instance 1. zip_parts builds the archive
 * on a buffer source, closes it to write, and reads the buffer back as the result. Any libzip
 * failure becomes std::runtime_error.
 */
#include "documents/docx_package.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace huntloom::documents::detail {

namespace {

// These deleters serve the RAII handles: a source still owned here is freed, and an archive not
// yet closed is discarded without writing.
struct SourceFree
{
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ArchiveDiscard
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

// The extension defaults cover the .rels and .xml parts. The overrides give the main document,
// styles, numbering and core properties their specific types.
constexpr const char* ContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>
<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>
<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>
</Types>)";

constexpr const char* PackageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>
</Relationships>)";

constexpr const char* DocumentRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>
</Relationships>)";

// Builds a bold paragraph style. Level 0 is Title, with no outline level. Level n gets id Heading
// n and outline level n - 1, so heading_style(2, ...) gives Heading2 at outline level 1.
std::string heading_style(int level, const char* name, int half_points)
{
    std::string id = level == 0 ? "Title" : "Heading" + std::to_string(level);
    return R"(<w:style w:type="paragraph" w:styleId=")" + id + R"("><w:name w:val=")" + name +
           R"("/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before="240" w:after="80"/>)" +
           (level > 0 ? R"(<w:outlineLvl w:val=")" + std::to_string(level - 1) + R"("/>)" : std::string()) +
           R"(</w:pPr><w:rPr><w:b/><w:sz w:val=")" + std::to_string(half_points) + R"("/></w:rPr></w:style>)";
}

// Normal is the default paragraph style that all the others are based on. The ids below are the
// ones body_xml writes into w:pStyle.
std::string styles()
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/><w:sz w:val="22"/></w:rPr></w:rPrDefault>
<w:pPrDefault><w:pPr><w:spacing w:after="120"/></w:pPr></w:pPrDefault></w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)") +
           heading_style(0, "Title", 52) + heading_style(1, "heading 1", 32) + heading_style(2, "heading 2", 28) +
           heading_style(3, "heading 3", 24) + heading_style(4, "heading 4", 22) +
           R"(<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/><w:basedOn w:val="Normal"/><w:qFormat/><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr><w:ind w:left="360" w:hanging="360"/></w:pPr></w:style>
</w:styles>)";
}

constexpr const char* Numbering =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="singleLevel"/><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="&#8226;"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="360" w:hanging="360"/></w:pPr></w:lvl></w:abstractNum>
<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
</w:numbering>)";

// Turns a negative libzip status into an exception carrying the archive's last error message.
void check(int status, zip_t* archive)
{
    if (status < 0) {
        throw std::runtime_error(std::string("zip: ") + zip_strerror(archive));
    }
}

} // namespace

// escaped_title is inserted as given, so the caller must escape it; to_docx passes it through
// xml_text.
std::vector<Part> fixed_parts(const std::string& escaped_title)
{
    std::string core = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>)" +
                       escaped_title + "</dc:title><dc:creator>Huntloom</dc:creator></cp:coreProperties>";
    return {
        {"[Content_Types].xml", ContentTypes},
        {"_rels/.rels", PackageRels},
        {"word/_rels/document.xml.rels", DocumentRels},
        {"word/styles.xml", styles()},
        {"word/numbering.xml", Numbering},
        {"docProps/core.xml", core}};
}

std::string zip_parts(const std::vector<Part>& parts)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source that receives the archive bytes. ZIP_TRUNCATE then starts an empty
    // archive on it.
    SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        throw std::runtime_error("zip: cannot create a buffer");
    }
    ArchivePtr archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    // When opening fails, libzip leaves the source with the caller, so SourcePtr still frees it.
    if (!archive) {
        zip_error_fini(&error);
        throw std::runtime_error("zip: cannot open the buffer");
    }
    zip_source_keep(buffer.get()); // the archive releases it on close; we read it after
    for (const auto& [name, bytes] : parts) {
        // With freep 0, libzip neither copies nor frees the bytes. Each part's string must
        // therefore stay alive until zip_close writes the archive, which the reference to parts
        // guarantees.
        zip_source_t* source = zip_source_buffer(archive.get(), bytes.data(), bytes.size(), 0);
        if (source == nullptr) {
            check(-1, archive.get());
        }
        // A failed add leaves the source with the caller, hence the free. ZIP_FL_OVERWRITE lets a
        // later part with the same name replace the earlier one.
        if (zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            check(-1, archive.get());
        }
    }
    // If zip_close fails, the archive is still open and ArchivePtr discards it as the exception
    // leaves.
    check(zip_close(archive.get()), archive.get());
    (void)archive.release(); // closed: zip_close freed it

    zip_stat_t stat;
    // The buffer now holds the whole archive. Its size comes from stat, and the source must be
    // opened before it can be read.
    if (zip_source_stat(buffer.get(), &stat) < 0 || zip_source_open(buffer.get()) < 0) {
        throw std::runtime_error("zip: cannot read the archive back");
    }
    std::string out(static_cast<std::size_t>(stat.size), '\0');
    zip_int64_t read = zip_source_read(buffer.get(), out.data(), stat.size);
    zip_source_close(buffer.get());
    // A failed or short read throws rather than returning a truncated archive.
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        throw std::runtime_error("zip: short read of the archive");
    }
    return out;
}

} // namespace huntloom::documents::detail
