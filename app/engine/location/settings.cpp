/*
 * Turns whatever JSON is stored under the location setting into a LocationSettings record, and
 * back again. normalize_location_settings accepts only the three known mode strings. It keeps each
 * non-empty city entry once, dropping entries that only say "remote", and reads both flags
 * leniently through read_flag. load_location_settings fetches the stored value and runs it through
 * the same normaliser. to_json writes the four fields back under the same keys the normaliser
 * reads.
 */
#include "engine/location/settings.h"

#include "db/settings.h"
#include "engine/location/text_forms.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

namespace huntloom::location {
namespace {

// A missing key gives the fallback, but a key present with null gives false, so "include_metro":
// null turns metro off while leaving the key out keeps it on. Strings are trimmed and lower-cased
// first, so " Yes " is true while "2" or "off" is false.
bool read_flag(const nlohmann::json& record, const char* key, bool fallback)
{
    auto found = record.find(key);
    if (found == record.end()) {
        return fallback;
    }
    const nlohmann::json& value = *found;
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_string()) {
        std::string text = util::to_lower(util::trim(value.get_ref<const std::string&>()));
        return text == "1" || text == "on" || text == "yes" || text == "true";
    }
    // Integers are tested before the general number case so that large 64-bit values are compared
    // exactly rather than through a double.
    if (value.is_number_integer()) {
        return value.get<std::int64_t>() != 0;
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_null()) {
        return false;
    }
    return !value.empty(); // a list or record counts by having members
}

// Non-string entries become text rather than being dropped: 12 gives "12", true gives "True", and
// an array or object gives its JSON dump.
std::string entry_text(const nlohmann::json& entry)
{
    if (entry.is_string()) {
        return entry.get<std::string>();
    }
    if (entry.is_null()) {
        return {};
    }
    if (entry.is_boolean()) {
        return entry.get<bool>() ? "True" : "False";
    }
    return entry.dump();
}

} // namespace

LocationSettings normalize_location_settings(const nlohmann::json& value)
{
    LocationSettings out;
    if (!value.is_object()) {
        return out;
    }
    // A missing, non-string or unknown mode leaves the default "both".
    if (auto mode = value.find("mode"); mode != value.end() && mode->is_string()) {
        const std::string& text = mode->get_ref<const std::string&>();
        if (text == "both" || text == "remote" || text == "specific") {
            out.mode = text;
        }
    }
    if (auto cities = value.find("cities"); cities != value.end() && cities->is_array()) {
        std::unordered_set<std::string> seen;
        for (const nlohmann::json& entry : *cities) {
            std::string text(util::trim(entry_text(entry)));
            if (text.empty()) {
                continue;
            }
            // The remote check runs on the normalized form, so "Remote-Only" or " REMOTE. " is
            // caught as well as "remote".
            std::string normalized = normalized_form(text);
            if (normalized == "remote" || normalized == "remote only" || normalized == "remote roles") {
                continue; // remote is a mode, never a place
            }
            // Duplicates are judged on the case-folded trimmed text and the first spelling wins:
            // "Austin" then "AUSTIN" keeps "Austin". "St. Louis" and "St Louis" differ here, so
            // both are kept.
            if (seen.insert(util::casefold(text)).second) {
                out.cities.push_back(std::move(text));
            }
        }
    }
    out.include_metro = read_flag(value, "include_metro", true);
    out.include_unscoped_remote = read_flag(value, "include_unscoped_remote", false);
    return out;
}

nlohmann::json to_json(const LocationSettings& settings)
{
    return nlohmann::json{
        {"mode", settings.mode},
        {"cities", settings.cities},
        {"include_metro", settings.include_metro},
        {"include_unscoped_remote", settings.include_unscoped_remote}};
}

LocationSettings load_location_settings(db::Connection& conn)
{
    return normalize_location_settings(db::get_setting(LocationSettingKey, conn));
}

} // namespace huntloom::location
