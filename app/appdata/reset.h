#pragma once

// Clearing the user's data in one of four scopes. The schema and its version always stay.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace huntloom::appdata {

struct ResetScope
{
    std::string key;
    std::string description;
};

// The scopes in the order the settings screen lists them.
[[nodiscard]] const std::vector<ResetScope>& reset_scopes();
[[nodiscard]] bool is_reset_scope(std::string_view key);

// Empties the scope's tables in one transaction on the database at `db_path` (all or nothing), then
// deletes the scope's folders below `appdata`. Throws for an unknown scope, a database failure or a
// folder that resolves outside `appdata`.
void reset_data(std::string_view scope, const std::filesystem::path& db_path, const std::filesystem::path& appdata);

// Deletes `appdata`/`name` with its contents after checking that it resolves inside `appdata`
// (a link pointing elsewhere is refused). Throws std::runtime_error with the refusal text.
void remove_appdata_folder(const std::filesystem::path& appdata, std::string_view name);

// The folders a reset of the résumé scope or a full reset deletes, also the ones a backup holds.
[[nodiscard]] const std::vector<std::string>& user_file_folders();

} // namespace huntloom::appdata
