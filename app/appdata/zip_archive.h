#pragma once

// A thin owner of a libzip archive for the backup code: add files and buffers, list and read entries.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace huntloom::appdata {

// The file is not a ZIP archive, or an entry's data cannot be read (damaged or not deflate/store).
class UnreadableArchive : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ZipArchive
{
public:
    struct Entry
    {
        std::string name;  // empty when the archive holds no readable name
        bool link = false; // a symbolic link in the Unix mode of its external attributes
    };

    // Creates (or truncates) an archive for writing, as a file readable by its owner only.
    static ZipArchive create(const std::filesystem::path& path);
    // Opens an existing archive for reading. Throws UnreadableArchive when it is not a ZIP file,
    // std::runtime_error when it cannot be opened.
    static ZipArchive open(const std::filesystem::path& path);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive(); // discards an archive that was not closed

    // Entries are deflated. The file is read when the archive is closed, so it must exist until then.
    void add_file(const std::string& name, const std::filesystem::path& file);
    void add_text(const std::string& name, std::string text);
    // Writes the archive out. Throws on failure.
    void close();

    [[nodiscard]] std::vector<std::string> names() const;
    // Every entry in archive order, with what is needed to judge it before extracting anything.
    [[nodiscard]] std::vector<Entry> entries() const;
    // Whether the named entry is a folder entry (its name ends with '/').
    [[nodiscard]] static bool is_folder(std::string_view name) { return !name.empty() && name.back() == '/'; }
    // Copies one entry into `destination`, created or truncated and readable by its owner only;
    // its folder must exist. Throws UnreadableArchive when the entry's data cannot be read.
    void extract(const std::string& name, const std::filesystem::path& destination) const;

private:
    ZipArchive(zip* handle, std::filesystem::path path);

    struct Discard
    {
        void operator()(zip* handle) const;
    };
    std::unique_ptr<zip, Discard> handle_;
    std::filesystem::path path_;
    // Texts added as buffers live until the archive is written.
    std::vector<std::unique_ptr<std::string>> buffers_;
};

} // namespace huntloom::appdata
