/*
 * Turns pack JSON files into `PackFile` records, filling each missing or empty field with a
 * default: the key for the name, the category for the sectors, a table or generated text for the
 * description, and preset membership for the starter tags. `read_pack_files` gathers the folder's
 * `.json` files, sorts them by file name, and parses each one, logging and skipping any it cannot
 * read or parse. `presets` is the fixed preset table that both the tag derivation and the callers
 * elsewhere read, and `find_pack` looks a pack up by key in the parsed list.
 */
#include "companies/pack_files.h"

#include "util/json.h"
#include "util/log.h"
#include "util/number.h"
#include "util/unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <utility>

namespace huntloom::companies {

namespace {

// Descriptions used when a pack file has no `description`, matched by pack key; a key missing here
// gets a generated sentence.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> Descriptions = {{
    {"tech",
     "Established technology and software employers across product, engineering, operations, and business roles."},
    {"climate", "Employers working in climate, energy, sustainability, utilities, and environmental technology."},
    {"remote-first", "Companies known for remote-friendly or distributed work."},
    {"nonprofit", "Mission-driven nonprofit and social-impact organizations."},
    {"agriculture-natural-resources", "Agriculture, forestry, natural-resource, and land-based employers."},
    {"transportation-warehousing-delivery", "Transportation, warehousing, freight, delivery, and logistics employers."},
    {"insurance", "Insurance carriers, brokers, administrators, and risk-service employers."},
    {"skilled-trades-home-services", "Construction trades, repair, maintenance, and home-service employers."},
    {"wholesale-distribution", "Wholesale, distribution, supply, and channel-service employers."},
    {"senior-care-human-services", "Senior care, human services, community care, and support employers."},
    {"personal-care-beauty", "Personal-care, salon, spa, beauty, and related service employers."},
    {"veterinary-animal-care", "Veterinary practices, animal-health, pet-care, and animal-welfare employers."},
    {"fitness-recreation-wellness", "Fitness, recreation, wellness, sports, and leisure employers."},
    {"physical-security-protective-services",
     "Physical security, guarding, investigations, and protective-service employers."},
    {"k12-education", "K–12 schools, districts, charter systems, and education-service employers."},
    {"higher-education", "Colleges, universities, community colleges, and higher-education systems."},
    {"staffing", "Staffing, recruiting, workforce, and talent-placement employers."},
    {"auto-dealers", "Automobile dealers, dealer groups, service centers, and mobility-retail employers."},
    {"airlines-travel", "Airlines, airports, travel, tourism, passenger services, and lodging-adjacent employers."},
    {"childcare-early-education", "Childcare centers, early-learning systems, and early-education employers."},
}};

// Used when a file has no `updated_date` or gives it as an empty string.
constexpr std::string_view DefaultUpdatedDate = "2026-07-18";

// A missing key and a non-string value both give "", so callers cannot tell either from an
// explicit empty string.
std::string text_of(const nlohmann::json& object, std::string_view key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Non-string items are dropped without notice: ["a", 3, "b"] gives {"a", "b"}.
std::vector<std::string> texts_of(const nlohmann::json& object, std::string_view key)
{
    std::vector<std::string> out;
    auto it = object.find(key);
    if (it != object.end() && it->is_array()) {
        for (const auto& item : *it) {
            if (item.is_string()) {
                out.push_back(item.get<std::string>());
            }
        }
    }
    return out;
}

// Items that are not objects are skipped; a missing field inside an entry becomes "" and missing
// aliases become an empty list.
std::vector<PackEntry> entries_of(const nlohmann::json& object, std::string_view key)
{
    std::vector<PackEntry> out;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        return out;
    }
    for (const auto& item : *it) {
        if (item.is_object()) {
            out.push_back(
                {text_of(item, "name"),
                 text_of(item, "career_url"),
                 text_of(item, "ats_source"),
                 texts_of(item, "aliases")});
        }
    }
    return out;
}

// A float is truncated (2.9 gives 2), a string is trimmed and parsed (" 3 " gives 3), and anything
// unparsable gives 1. Any result outside 1..1,000,000, such as 0 or -5, is also replaced by 1.
int version_of(const nlohmann::json& object)
{
    auto it = object.find("version");
    long long version = 1;
    if (it != object.end() && it->is_number()) {
        version = it->is_number_float() ? static_cast<long long>(it->get<double>()) : it->get<long long>();
    } else if (it != object.end() && it->is_string()) {
        version = util::parse_int(util::trim(it->get<std::string>())).value_or(1);
    }
    return version < 1 || version > 1'000'000 ? 1 : static_cast<int>(version);
}

// Prefers the table entry for the key; otherwise it names the category, or the pack name when the
// category is empty. For key "foo", no category and name "Foo Bar", it returns "A curated list of
// employers in Foo Bar."
std::string default_description(const PackFile& pack)
{
    for (const auto& [key, text] : Descriptions) {
        if (key == pack.key) {
            return std::string(text);
        }
    }
    return "A curated list of employers in " + (pack.category.empty() ? pack.name : pack.category) + ".";
}

// Keys of every preset that lists this pack, in table order: "tech" gives {"technology",
// "remote-friendly"}.
std::vector<std::string> preset_tags(std::string_view key)
{
    std::vector<std::string> tags;
    for (const Preset& preset : presets()) {
        if (std::find(preset.pack_keys.begin(), preset.pack_keys.end(), key) != preset.pack_keys.end()) {
            tags.push_back(preset.key);
        }
    }
    return tags;
}

} // namespace

const std::vector<Preset>& presets()
{
    // Built once on first call. It may name packs that have no file, which `available_presets`
    // filters out for display.
    static const std::vector<Preset> table = {
        {"technology", "Technology", {"tech", "ai-ml", "cybersecurity", "startups"}},
        {"climate", "Climate", {"climate", "energy-utilities"}},
        {"remote-friendly", "Remote-Friendly", {"remote-first", "tech", "startups"}},
        {"nonprofit", "Nonprofit", {"nonprofit", "education"}},
    };
    return table;
}

std::optional<PackFile> parse_pack_file(std::string_view text)
{
    auto parsed = util::parse_json(text);
    // A document that is not an object, or that has no string `key` or an empty one, is rejected
    // outright; every other field is optional.
    if (!parsed || !parsed->is_object() || text_of(*parsed, "key").empty()) {
        return std::nullopt;
    }
    const auto& doc = *parsed;
    PackFile pack;
    pack.key = text_of(doc, "key");
    pack.name = text_of(doc, "name").empty() ? pack.key : text_of(doc, "name");
    pack.category = text_of(doc, "category");
    // A present `sectors` is used even when it is an empty list. Only when the field is absent
    // does a non-empty category become the single sector.
    pack.sectors = doc.contains("sectors") ? texts_of(doc, "sectors") : std::vector<std::string>{};
    if (!doc.contains("sectors") && !pack.category.empty()) {
        pack.sectors = {pack.category};
    }
    pack.version = version_of(doc);
    pack.companies = entries_of(doc, "companies");
    pack.extras = entries_of(doc, "extras");
    pack.description = text_of(doc, "description").empty() ? default_description(pack) : text_of(doc, "description");
    pack.updated_date =
        text_of(doc, "updated_date").empty() ? std::string(DefaultUpdatedDate) : text_of(doc, "updated_date");
    pack.release_version =
        text_of(doc, "release_version").empty() ? std::string(HUNTLOOM_VERSION) : text_of(doc, "release_version");
    // As with sectors, an explicit empty list is kept; derivation from `presets()` happens only
    // when the field is absent.
    pack.starter_preset_tags =
        doc.contains("starter_preset_tags") ? texts_of(doc, "starter_preset_tags") : preset_tags(pack.key);
    auto keyed = doc.find("keyed");
    // Only a JSON boolean true marks a pack keyed, so the string "true" leaves it false.
    pack.keyed = keyed != doc.end() && keyed->is_boolean() && keyed->get<bool>();
    pack.unlock = text_of(doc, "unlock");
    pack.unlock_label = text_of(doc, "unlock_label");
    pack.unlock_message = text_of(doc, "unlock_message");
    return pack;
}

std::vector<PackFile> read_pack_files(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error-code form, a missing folder sets `error` at construction and the loop never
    // runs; an error partway through stops the listing at that point.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".json") {
            files.push_back(it->path());
        }
    }
    // Directory order is unspecified, so sorting by file name fixes the order of the packs and
    // therefore which pack `find_pack` returns first for a repeated key.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.filename().string() < b.filename().string();
    });
    std::vector<PackFile> packs;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A stream that failed to read skips parsing; either failure is logged with the file name
        // only and the file is left out.
        if (auto pack = in ? parse_pack_file(text.str()) : std::nullopt) {
            packs.push_back(std::move(*pack));
        } else {
            log::warning("huntloom.catalog", "pack file skipped: {}", file.filename().string());
        }
    }
    return packs;
}

// Linear search that returns the first pack with this key. The pointer refers into `packs` and is
// valid only while that vector is unchanged.
const PackFile* find_pack(const std::vector<PackFile>& packs, std::string_view key)
{
    for (const auto& pack : packs) {
        if (pack.key == key) {
            return &pack;
        }
    }
    return nullptr;
}

} // namespace huntloom::companies
