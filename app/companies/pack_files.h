#pragma once

// The built-in catalog: one JSON file per pack in the resources folder's `packs` folder, read in
// file-name order by the caller (once per process) and shared read-only by every thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::companies {

struct PackEntry
{
    std::string name;
    std::string career_url;
    std::string ats_source;
    std::vector<std::string> aliases;
};

struct PackFile
{
    std::string key;
    std::string name;
    std::string category;
    std::vector<std::string> sectors;
    int version = 1;
    std::vector<PackEntry> companies;
    std::vector<PackEntry> extras;
    std::string description;
    std::string updated_date;
    std::string release_version;
    std::vector<std::string> starter_preset_tags;
    bool keyed = false;
    std::string unlock;
    std::string unlock_label;
    std::string unlock_message;
};

// A starter preset: the packs one choice switches on.
struct Preset
{
    std::string key;
    std::string name;
    std::vector<std::string> pack_keys;
};
[[nodiscard]] const std::vector<Preset>& presets();

// One pack file's text; nullopt when it is not a JSON object with a non-empty `key`.
[[nodiscard]] std::optional<PackFile> parse_pack_file(std::string_view text);
// Every readable pack file of the folder, by file name; a missing folder gives none.
[[nodiscard]] std::vector<PackFile> read_pack_files(const std::filesystem::path& folder);
// The folder of the pack files in the resources folder.
inline constexpr std::string_view PacksFolder = "packs";

// The pack file of that key, or null.
[[nodiscard]] const PackFile* find_pack(const std::vector<PackFile>& packs, std::string_view key);

} // namespace huntloom::companies
