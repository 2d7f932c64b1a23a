#pragma once

// A thin owner of a libzip archive for the backup code: add files and buffers, list and read entries.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace huntloom::appdata {

class ZipArchive
{
public:
    // Creates (or truncates) an archive for writing.
    static ZipArchive create(const std::filesystem::path& path);
    // Opens an existing archive for reading. Throws std::runtime_error when it is not a ZIP file.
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
    // Whether the named entry is a folder entry (its name ends with '/').
    [[nodiscard]] static bool is_folder(std::string_view name) { return !name.empty() && name.back() == '/'; }
    // Copies one entry into a file, creating its parent folders.
    void extract(const std::string& name, const std::filesystem::path& destination) const;

private:
    explicit ZipArchive(zip* handle);

    struct Discard
    {
        void operator()(zip* handle) const;
    };
    std::unique_ptr<zip, Discard> handle_;
    // Texts added as buffers live until the archive is written.
    std::vector<std::unique_ptr<std::string>> buffers_;
};

} // namespace huntloom::appdata
