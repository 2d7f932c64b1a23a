/*
 * Wraps a libzip handle for writing and reading backup archives. create and open both go through
 * open_handle, which turns libzip's error code into an exception, UnreadableArchive for codes that
 * mean the file is not a usable ZIP. add_file and add_text only register entries; libzip reads
 * their data during close. That is why add_text keeps each text in buffers_ until then, and why
 * close must be called before destruction, since the destructor discards unwritten changes. Both
 * the archive file and each extracted entry are made owner-only through
 * platform::make_private_file.
 */
#include "appdata/zip_archive.h"

#include "platform/folders.h"

#include <zip.h>

#include <fstream>
#include <stdexcept>

namespace huntloom::appdata {

namespace {

// The Unix file type bits of an entry's mode, stored in the high half of its external attributes
// (the ZIP format's values, whatever the host system).
constexpr zip_uint32_t UnixTypeMask = 0170000;
// Example: a Unix link's mode 0120777 is stored shifted left by 16; shifting back and masking with
// 0170000 leaves 0120000.
constexpr zip_uint32_t UnixSymlink = 0120000;

// Reads the last error libzip recorded on the handle; a null handle has none to report.
[[noreturn]] void fail(const std::string& what, zip* handle)
{
    std::string detail = handle != nullptr ? zip_strerror(handle) : "unknown error";
    throw std::runtime_error(what + ": " + detail);
}

zip* open_handle(const std::filesystem::path& path, int flags)
{
    int code = 0;
    // On failure libzip fills code instead of returning a handle, so the message comes from a
    // zip_error_t initialised with that code and freed before throwing.
    zip* handle = zip_open(path.c_str(), flags, &code);
    if (handle == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string detail = "could not open the archive: " + std::string(zip_error_strerror(&error));
        zip_error_fini(&error);
        // These three codes mean the file itself is not a usable archive; other codes, such as a
        // missing file or denied access, stay plain runtime errors.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_MULTIDISK) {
            throw UnreadableArchive(detail);
        }
        throw std::runtime_error(detail);
    }
    return handle;
}

void make_private(const std::filesystem::path& file)
{
    if (auto made = platform::make_private_file(file); !made) {
        throw std::runtime_error(made.error());
    }
}

void add_source(zip* handle, const std::string& name, zip_source_t* source)
{
    // zip_source_file and zip_source_buffer return null on failure; checking here lets both
    // callers share it.
    if (source == nullptr) {
        fail("could not read a file for the archive", handle);
    }
    const zip_int64_t index = zip_file_add(handle, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // A failed zip_file_add leaves the source with the caller, so it is freed here; on success the
    // archive owns it.
    if (index < 0) {
        zip_source_free(source);
        fail("could not add an entry to the archive", handle);
    }
    // Level 0 asks libzip for its default deflate level.
    zip_set_file_compression(handle, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
}

} // namespace

void ZipArchive::Discard::operator()(zip* handle) const
{
    // zip_discard frees the handle without writing, so an archive destroyed before close leaves
    // its pending entries unwritten.
    zip_discard(handle);
}

ZipArchive::ZipArchive(zip* handle, std::filesystem::path path)
    : handle_(handle)
    , path_(std::move(path))
{}

ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

ZipArchive ZipArchive::create(const std::filesystem::path& path)
{
    // libzip writes a temporary file and renames it over this one, keeping this file's mode.
    make_private(path);
    // ZIP_TRUNCATE empties an existing file at the path, so each create starts with no entries.
    return ZipArchive(open_handle(path, ZIP_CREATE | ZIP_TRUNCATE), path);
}

ZipArchive ZipArchive::open(const std::filesystem::path& path)
{
    // ZIP_CHECKCONS makes libzip check the archive's consistency while opening, which is where
    // ZIP_ER_INCONS comes from.
    return ZipArchive(open_handle(path, ZIP_RDONLY | ZIP_CHECKCONS), path);
}

void ZipArchive::add_file(const std::string& name, const std::filesystem::path& file)
{
    add_source(handle_.get(), name, zip_source_file(handle_.get(), file.c_str(), 0, -1));
}

void ZipArchive::add_text(const std::string& name, std::string text)
{
    // Each text gets its own heap string so its data pointer stays valid when buffers_ grows; with
    // freep 0, zip_source_buffer only points at the bytes and never frees them.
    buffers_.push_back(std::make_unique<std::string>(std::move(text)));
    const std::string& kept = *buffers_.back();
    add_source(handle_.get(), name, zip_source_buffer(handle_.get(), kept.data(), kept.size(), 0));
}

void ZipArchive::close()
{
    if (zip_close(handle_.get()) != 0) {
        fail("could not write the archive", handle_.get());
    }
    (void)handle_.release(); // zip_close freed it
    // The buffers can go only now, because zip_close is what read them.
    buffers_.clear();
    // Whatever mode libzip gave its temporary file, the archive holds user data.
    make_private(path_);
}

std::vector<std::string> ZipArchive::names() const
{
    std::vector<std::string> out;
    const zip_int64_t count = zip_get_num_entries(handle_.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Entries without a readable name are left out, so this list can be shorter than the entry
        // count; entries() keeps them with an empty name.
        if (const char* name = zip_get_name(handle_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS)) {
            out.emplace_back(name);
        }
    }
    return out;
}

std::vector<ZipArchive::Entry> ZipArchive::entries() const
{
    std::vector<Entry> out;
    const zip_int64_t count = zip_get_num_entries(handle_.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        Entry entry;
        if (const char* name = zip_get_name(handle_.get(), index, ZIP_FL_ENC_GUESS)) {
            entry.name = name;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // link stays false when the attributes cannot be read or come from a non-Unix host, whose
        // attribute layout differs.
        if (zip_file_get_external_attributes(handle_.get(), index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            entry.link = ((attributes >> 16) & UnixTypeMask) == UnixSymlink;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

void ZipArchive::extract(const std::string& name, const std::filesystem::path& destination) const
{
    struct FileCloser
    {
        void operator()(zip_file_t* file) const { zip_fclose(file); }
    };
    // FileCloser closes the entry on every exit path, including the throws below.
    std::unique_ptr<zip_file_t, FileCloser> entry(zip_fopen(handle_.get(), name.c_str(), 0));
    if (!entry) {
        throw UnreadableArchive(std::string("could not read an archive entry: ") + zip_strerror(handle_.get()));
    }
    // Permissions are set before any restored data is written, not after.
    make_private(destination);
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("could not write a restored file");
    }
    // Copies in 64 KiB chunks until zip_fread returns 0 at the entry's end; a negative count means
    // the data is damaged or cannot be decoded.
    std::vector<char> buffer(std::size_t{64} * 1024);
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (got < 0) {
            throw UnreadableArchive("could not read an archive entry");
        }
        if (got == 0) {
            break;
        }
        out.write(buffer.data(), static_cast<std::streamsize>(got));
    }
    // flush reports write errors that the buffered writes above would otherwise leave unnoticed.
    if (!out.flush()) {
        throw std::runtime_error("could not write a restored file");
    }
}

} // namespace huntloom::appdata
