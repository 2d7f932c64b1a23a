/*
 * Applies the user's edits to the company list. Adding by name and importing first gather every
 * entry, then run each through EntryCheck (length limits and the careers-address policy). Only
 * when no entry is refused do they write, in one transaction, through insert_user_company: it
 * either inserts a new company with an 'include' override or takes in a catalog company that is
 * outside the search. Renaming, stars, search overrides, bulk actions and collections are
 * single-row or per-id writes. url_preview runs the same address check but writes nothing.
 */
#include "companies/company_store.h"

#include "companies/careers_address.h"
#include "companies/favorites.h"
#include "companies/source_detection.h"
#include "engine/fetch/url.h"
#include "engine/text/normalize.h"
#include "util/csv.h"
#include "util/unicode.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <set>

namespace huntloom::companies {

namespace {

// Host labels that name a careers site rather than the company. provisional_name drops them from
// the front of the host, matching labels exactly.
constexpr std::array<std::string_view, 15> NoiseWords = {
    "job",
    "www",
    "hire",
    "jobs",
    "work",
    "apply",
    "board",
    "boards",
    "career",
    "hiring",
    "people",
    "talent",
    "careers",
    "recruit",
    "recruiting"};

bool is_noise(std::string_view label)
{
    return std::find(NoiseWords.begin(), NoiseWords.end(), label) != NoiseWords.end();
}

// Hyphens and underscores as spaces, then each word with its first letter upper case and the rest
// lower case.
std::string capitalised_words(std::string_view text)
{
    // Works on code points (through UTF-32), so a multi-byte letter is cased as a whole. Example:
    // "acme-corp" becomes "acme corp", then "Acme Corp"; "ACME" becomes "Acme".
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '-', ' ');
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    std::string out;
    std::u32string letters = util::to_utf32(text::normalize_whitespace(spaced));
    bool word_start = true;
    for (char32_t c : letters) {
        std::string piece = util::to_utf8(c);
        out += c == U' ' ? " " : (word_start ? util::to_upper(piece) : util::to_lower(piece));
        word_start = c == U' ';
    }
    return out;
}

bool company_exists(std::int64_t company_id, db::Connection& conn)
{
    return db::query_one("SELECT 1 FROM companies WHERE id = ?", {company_id}, conn).has_value();
}

bool collection_exists(std::int64_t collection_id, db::Connection& conn)
{
    return db::query_one("SELECT 1 FROM company_collections WHERE id = ?", {collection_id}, conn).has_value();
}

// A company the catalog brought in (pack member, no override, in no active pack) that the user now
// names: it becomes theirs, searched by override. True when it was taken in this way.
bool include_catalog_company(const std::string& normalized_name, db::Connection& conn)
{
    // Selects the company only if it has no override yet, belongs to at least one pack and belongs
    // to no active pack. A company the user already searches or owns fails these conditions, so
    // changes is 0 and the result is false.
    return db::write(
               "INSERT INTO company_search_overrides (company_id, state, updated_at)"
               " SELECT c.id, 'include', datetime('now') FROM companies c"
               " WHERE c.normalized_name = ?"
               " AND NOT EXISTS (SELECT 1 FROM company_search_overrides o WHERE o.company_id = c.id)"
               " AND EXISTS (SELECT 1 FROM company_pack_memberships m WHERE m.company_id = c.id)"
               " AND NOT EXISTS (SELECT 1 FROM company_pack_memberships m JOIN packs p ON p.id = m.pack_id"
               "                 WHERE m.company_id = c.id AND p.active = 1)",
               {normalized_name},
               conn)
               .changes > 0;
}

// Inserts a user-added company (included in the search by override); false when the key exists as a
// company the user already has. A catalog company outside the search is taken in instead.
bool insert_user_company(
    const std::string& name,
    const std::string& career_url,
    const std::optional<std::string>& ats_source,
    bool name_locked,
    db::Connection& conn)
{
    // When the row conflicts with an existing one, the insert is ignored and changes is 0. The
    // same key is then offered to include_catalog_company, which is the only route by which an
    // existing company counts as added.
    auto outcome = db::write(
        "INSERT OR IGNORE INTO companies (name, normalized_name, career_url, ats_source, name_locked)"
        " VALUES (?, ?, ?, ?, ?)",
        {name,
         text::normalize_name(name),
         career_url.empty() ? db::Value() : db::Value(career_url),
         db::Value(ats_source),
         name_locked},
        conn);
    if (outcome.changes == 0) {
        return include_catalog_company(text::normalize_name(name), conn);
    }
    // A freshly inserted company gets an 'include' override so it is searched no matter which
    // packs are active.
    db::execute(
        "INSERT OR REPLACE INTO company_search_overrides (company_id, state, updated_at)"
        " VALUES (?, 'include', datetime('now'))",
        {outcome.last_insert_id},
        conn);
    return true;
}

// Strips any leading run of '-', spaces and "•" in any mix, for instance "- • Acme" becomes
// "Acme". The bullet is several UTF-8 bytes, so it is compared as a prefix string.
std::string strip_list_marks(std::string_view line)
{
    static constexpr std::string_view Bullet = "\u2022";
    while (!line.empty()) {
        if (line.front() == '-' || line.front() == ' ') {
            line.remove_prefix(1);
        } else if (line.substr(0, Bullet.size()) == Bullet) {
            line.remove_prefix(Bullet.size());
        } else {
            break;
        }
    }
    return text::normalize_whitespace(line);
}

std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The `<=` yields a final empty line after a trailing '\n', and one empty line for empty text.
    // Example: "a\nb\n" gives "a", "b", "". Callers skip empty entries but still count the line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct NumberedRecord
{
    std::size_t number = 0; // 1-based, counting blank records too, as a spreadsheet numbers rows
    util::CsvRecord cells;
};

// CSV records, all-blank ones dropped. Text with an unclosed quote is read line by line, split at commas.
std::vector<NumberedRecord> csv_records(std::string_view csv)
{
    std::vector<util::CsvRecord> records;
    if (auto parsed = util::parse_csv(csv)) {
        records = std::move(*parsed);
    } else {
        // Fallback when parse_csv gives nothing: every line is split at every comma, with any
        // quotes left in the cells.
        for (auto line : lines_of(csv)) {
            util::CsvRecord record;
            for (std::size_t from = 0;;) {
                std::size_t comma = line.find(',', from);
                record.emplace_back(line.substr(from, comma == line.npos ? line.npos : comma - from));
                if (comma == line.npos) {
                    break;
                }
                from = comma + 1;
            }
            records.push_back(std::move(record));
        }
    }
    std::vector<NumberedRecord> kept;
    // A record's number is taken before blanks are dropped, so reported numbers match positions in
    // the file.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& record = records[i];
        if (!std::all_of(record.begin(), record.end(), [](const std::string& c) { return util::trim(c).empty(); })) {
            kept.push_back({i + 1, std::move(records[i])});
        }
    }
    return kept;
}

struct ImportRow
{
    std::string field; // "urls" or "csv"
    std::size_t line = 0;
    std::string address;
    std::string name;
    std::string ats_source;
    bool locked = false; // the row gave the name
};

// A header is recognised only if a first-record cell, trimmed and lower-cased, is "career_url". In
// that case the name and source columns are found by name, the first occurrence wins, and a
// missing one reads as empty. Example: "Name,Career_URL" gives url column 1, name column 0 and no
// source column. Without a header, positions 0, 1 and 2 are used.
std::vector<ImportRow> csv_rows(std::string_view csv)
{
    std::vector<NumberedRecord> records = csv_records(csv);
    std::vector<ImportRow> rows;
    if (records.empty()) {
        return rows;
    }
    std::optional<std::size_t> url_col, name_col, ats_col;
    bool header = false;
    for (std::size_t i = 0; i < records.front().cells.size(); ++i) {
        std::string cell = util::to_lower(util::trim(records.front().cells[i]));
        header = header || cell == "career_url";
        if (cell == "career_url" && !url_col) {
            url_col = i;
        } else if (cell == "name" && !name_col) {
            name_col = i;
        } else if (cell == "ats_source" && !ats_col) {
            ats_col = i;
        }
    }
    if (!header) {
        url_col = 0;
        name_col = 1;
        ats_col = 2;
    }
    // A missing column or a record shorter than the column index reads as empty text.
    auto cell = [](const util::CsvRecord& record, std::optional<std::size_t> column) {
        return column && *column < record.size() ? std::string(util::trim(record[*column])) : std::string();
    };
    for (std::size_t i = header ? 1 : 0; i < records.size(); ++i) {
        const auto& record = records[i].cells;
        rows.push_back(
            {"csv", records[i].number, cell(record, url_col), cell(record, name_col), cell(record, ats_col), false});
    }
    return rows;
}

// Collects the problems of a request's entries, up to MaxEntryProblems.
class EntryCheck
{
public:
    // The address to store, or empty text after recording why the address cannot be used.
    std::string address(const std::string& field, std::size_t line, std::string_view value)
    {
        // A refusal is recorded against the field and line, and the caller gets empty text, the
        // same as for an empty value.
        auto checked = careers_address(value);
        if (!checked) {
            add(field, line, std::move(checked.error()));
            return {};
        }
        return std::move(*checked);
    }

    void
    length(const std::string& field, std::size_t line, std::string_view value, std::size_t max, std::string_view what)
    {
        // Counts code points, not bytes, so the limit means characters in any script.
        if (util::code_point_count(value) > max) {
            add(field,
                line,
                Error::make(
                    ErrorKind::invalid,
                    "string_too_long",
                    fmt::format("{} should have at most {} characters", what, max)));
        }
    }

    [[nodiscard]] bool failed() const { return !problems_.empty(); }
    EntryProblems take() { return std::move(problems_); }

private:
    void add(const std::string& field, std::size_t line, Error error)
    {
        // Problems beyond MaxEntryProblems are dropped, but failed() stays true, so the request is
        // still refused.
        if (problems_.size() < MaxEntryProblems) {
            problems_.push_back({line, std::move(error).at(field)});
        }
    }

    EntryProblems problems_;
};

constexpr std::string_view CompanyNameWhat = "A company name";

} // namespace

std::string provisional_name(std::string_view url)
{
    if (auto slug = slug_for(url); slug && !util::trim(*slug).empty()) {
        return capitalised_words(*slug);
    }
    std::string host = hostname(url);
    if (auto end = host.find_first_of("/:"); end != std::string::npos) {
        host = host.substr(0, end);
    }
    std::vector<std::string> labels;
    // Splits the host at dots; empty labels from doubled or edge dots are skipped.
    for (std::size_t start = 0; start <= host.size();) {
        std::size_t dot = host.find('.', start);
        std::string label = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!label.empty()) {
            labels.push_back(label);
        }
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    while (labels.size() > 2 && is_noise(labels.front())) {
        labels.erase(labels.begin());
    }
    if (labels.size() > 1 && is_noise(labels.front())) {
        labels.erase(labels.begin());
    }
    return labels.empty() ? std::string() : capitalised_words(labels.front());
}

tl::expected<std::int64_t, EntryProblems>
add_companies(std::string_view names, std::string_view name, std::string_view career_url, db::Connection& conn)
{
    EntryCheck check;
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t line_number = 0;
    // Every line, blank or not, advances the number and is length-checked, so problems point at
    // the line as the user sees it.
    for (auto line : lines_of(names)) {
        ++line_number;
        std::string entry = strip_list_marks(line);
        check.length("names", line_number, entry, MaxCompanyNameLength, CompanyNameWhat);
        if (!entry.empty()) {
            entries.emplace_back(entry, "");
        }
    }
    std::string single = text::normalize_whitespace(name);
    check.length("name", 0, single, MaxCompanyNameLength, CompanyNameWhat);
    // The address is checked even when no single name is given. In that case it is discarded,
    // because only a non-empty name adds an entry.
    std::string address = check.address("career_url", 0, career_url);
    if (check.failed()) {
        return tl::unexpected(check.take());
    }
    if (!single.empty()) {
        entries.emplace_back(single, address);
    }
    return db::transaction(conn, [&] {
        std::int64_t added = 0;
        for (const auto& [entry_name, url] : entries) {
            std::optional<std::string> ats;
            // Entries from the names list have no address, so their source stays nullopt and is
            // stored as NULL.
            if (!url.empty()) {
                ats = detect_source(url);
            }
            // A company the user already has adds 0; a catalog company taken in counts as 1.
            added += insert_user_company(entry_name, url, ats, false, conn) ? 1 : 0;
        }
        return added;
    });
}

tl::expected<ImportCounts, EntryProblems>
import_companies(std::string_view urls, std::string_view csv, db::Connection& conn)
{
    std::vector<ImportRow> rows;
    std::size_t line_number = 0;
    for (auto line : lines_of(urls)) {
        ++line_number;
        std::string_view address = util::trim(line);
        if (!address.empty()) {
            rows.push_back({"urls", line_number, std::string(address), "", "", false});
        }
    }
    for (auto& row : csv_rows(csv)) {
        rows.push_back(std::move(row));
    }
    EntryCheck check;
    // The order matters: the provisional name must be derived from the address as typed, before
    // the address is replaced by its canonical form. A row that supplies a name is marked locked.
    for (auto& row : rows) {
        // The name is derived from the address as typed; the stored address is its canonical form.
        row.address = text::normalize_whitespace(row.address);
        row.name = text::normalize_whitespace(row.name);
        check.length(row.field, row.line, row.name, MaxCompanyNameLength, CompanyNameWhat);
        check.length(row.field, row.line, row.ats_source, MaxAtsSourceLength, "A tracking system");
        std::string stored = check.address(row.field, row.line, row.address);
        row.locked = !row.name.empty();
        if (!row.locked) {
            row.name = provisional_name(row.address);
        }
        row.address = std::move(stored);
    }
    if (check.failed()) {
        return tl::unexpected(check.take());
    }
    return db::transaction(conn, [&] {
        ImportCounts counts;
        for (const auto& row : rows) {
            const std::string& address = row.address;
            const std::string& display = row.name;
            // A row left without a name is counted as a warning and not stored, for example a CSV
            // record whose only cell is a tracking system.
            if (display.empty()) {
                ++counts.rows_with_warnings;
                continue;
            }
            // A source given in the row wins over detection.
            std::string ats = row.ats_source.empty() ? detect_source(address) : row.ats_source;
            // false covers both a company the user already has and any other ignored insert that
            // could not be taken in.
            if (insert_user_company(display, address, ats, row.locked, conn)) {
                ++counts.added;
            } else {
                ++counts.skipped_duplicates;
            }
        }
        return counts;
    });
}

std::optional<std::string> rename_company(std::int64_t company_id, std::string_view name, db::Connection& conn)
{
    std::string clean = text::normalize_whitespace(name);
    if (clean.empty()) {
        return std::nullopt;
    }
    // Only the display name changes; normalized_name, the company key, is left as it was.
    // name_locked marks the name as the user's.
    db::execute("UPDATE companies SET name = ?, name_locked = 1 WHERE id = ?", {clean, company_id}, conn);
    return clean;
}

bool set_favorite(std::int64_t company_id, bool favorite, db::Connection& conn)
{
    return db::transaction(conn, [&] {
        // db::execute returns the rows changed; 0 means the id is unknown, and the transaction
        // then ends without syncing the priority.
        if (db::execute("UPDATE companies SET favorite = ? WHERE id = ?", {favorite, company_id}, conn) == 0) {
            return false;
        }
        sync_priority_with_star(company_id, favorite, conn);
        return true;
    });
}

void delete_company(std::int64_t company_id, db::Connection& conn)
{
    db::execute("DELETE FROM companies WHERE id = ?", {company_id}, conn);
}

bool write_search_state(std::int64_t company_id, std::string_view state, db::Connection& conn)
{
    return db::transaction(conn, [&] {
        if (!company_exists(company_id, conn)) {
            return false;
        }
        // Any state other than "inherit" is written verbatim as the override.
        if (state == "inherit") {
            db::execute("DELETE FROM company_search_overrides WHERE company_id = ?", {company_id}, conn);
        } else {
            db::execute(
                "INSERT OR REPLACE INTO company_search_overrides (company_id, state, updated_at)"
                " VALUES (?, ?, datetime('now'))",
                {company_id, state},
                conn);
        }
        return true;
    });
}

std::int64_t bulk_action(
    const std::vector<std::int64_t>& company_ids,
    std::string_view action,
    std::optional<std::int64_t> collection_id,
    db::Connection& conn)
{
    // The std::set drops duplicates and non-positive ids and yields ascending order. Each id is
    // handled once, before the transaction starts.
    std::set<std::int64_t> ids;
    for (auto id : company_ids) {
        if (id > 0) {
            ids.insert(id);
        }
    }
    return db::transaction(conn, [&] {
        std::int64_t changed = 0;
        for (auto id : ids) {
            if (!company_exists(id, conn)) {
                continue;
            }
            if (action == "include" || action == "exclude" || action == "inherit") {
                write_search_state(id, action, conn);
            } else if (action == "favorite" || action == "unfavorite") {
                db::execute("UPDATE companies SET favorite = ? WHERE id = ?", {action == "favorite", id}, conn);
                sync_priority_with_star(id, action == "favorite", conn);
            } else if (action == "collection" && collection_id && collection_exists(*collection_id, conn)) {
                add_to_collection(*collection_id, {id}, conn);
            } else {
                continue; // an action that changes nothing
            }
            ++changed;
        }
        return changed;
    });
}

std::vector<Collection> list_collections(db::Connection& conn)
{
    std::vector<Collection> collections;
    // The count comes from a correlated subquery per collection; names that are equal ignoring
    // case are ordered by id.
    for (const auto& row : db::query(
             "SELECT c.id, c.name, c.description, c.is_custom_pack, c.created_at, c.updated_at,"
             " (SELECT COUNT(*) FROM collection_companies m WHERE m.collection_id = c.id) AS company_count"
             " FROM company_collections c ORDER BY c.name COLLATE NOCASE, c.id",
             {},
             conn)) {
        collections.push_back(
            {row["id"].as_int(),
             row["name"].to_text(),
             row["description"].text_or_null(),
             row["is_custom_pack"].int_or_null().value_or(0) != 0,
             row["created_at"].to_text(),
             row["updated_at"].to_text(),
             row["company_count"].as_int()});
    }
    return collections;
}

Result<NewCollection> create_collection(std::string_view name, std::string_view description, db::Connection& conn)
{
    std::string clean = text::normalize_whitespace(name);
    if (clean.empty()) {
        return fail(ErrorKind::refused, "empty_name");
    }
    // The description is whitespace-normalised and stored even when empty, as empty text rather
    // than NULL.
    std::int64_t id = db::write(
                          "INSERT INTO company_collections (name, description) VALUES (?, ?)",
                          {clean, text::normalize_whitespace(description)},
                          conn)
                          .last_insert_id;
    return NewCollection{id, std::move(clean)};
}

std::int64_t
add_to_collection(std::int64_t collection_id, const std::vector<std::int64_t>& company_ids, db::Connection& conn)
{
    return db::transaction(conn, [&]() -> std::int64_t {
        if (!collection_exists(collection_id, conn)) {
            return 0;
        }
        // The set removes repeated ids. INSERT OR IGNORE adds 0 for a company already in the
        // collection, so `added` counts new memberships only.
        std::set<std::int64_t> ids(company_ids.begin(), company_ids.end());
        std::int64_t added = 0;
        for (auto id : ids) {
            if (company_exists(id, conn)) {
                added += db::write(
                             "INSERT OR IGNORE INTO collection_companies (collection_id, company_id) VALUES (?, ?)",
                             {collection_id, id},
                             conn)
                             .changes;
            }
        }
        return added;
    });
}

Result<UrlPreview> url_preview(std::string_view url)
{
    std::string clean = text::normalize_whitespace(url);
    auto parts = fetch::split_url(clean);
    // A shape check comes first so that a malformed address gets a plain message. Both refusals
    // use kind `refused` and code "invalid_url", whatever code the policy itself gave.
    if ((parts.scheme != "http" && parts.scheme != "https") || fetch::netloc_hostname(parts.netloc).empty()) {
        return fail(ErrorKind::refused, "invalid_url", "Enter a complete website or careers URL.");
    }
    // Saving would refuse it, so the preview must not call it valid.
    auto checked = careers_address(clean);
    if (!checked) {
        return fail(ErrorKind::refused, "invalid_url", checked.error().message);
    }
    std::string source = detect_source(*checked);
    UrlPreview preview;
    preview.url = std::move(*checked);
    // The "custom" source is shown to the user as "website".
    preview.detected_source = source == "custom" ? "website" : source;
    preview.message = "The URL format looks valid. Save it for a full source check.";
    return preview;
}

} // namespace huntloom::companies
