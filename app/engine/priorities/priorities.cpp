/*
 * Stores the user's priorities in the priorities table and keeps company rows in step with
 * companies.favorite. Reads go through RecordSql and from_row, which take a linked company's
 * current name. add_priority reruns add_in on key failures. add_in validates, returns an existing
 * duplicate or enforces the cap and inserts, all in one transaction. remove_priority and
 * sync_from_favorite keep a company's star and its priority row together. suggest finds unfollowed
 * companies and stored titles through a LIKE pattern.
 */
#include "engine/priorities/priorities.h"

#include "engine/priorities/phrase.h"
#include "engine/text/normalize.h"
#include "util/unicode.h"

#include <algorithm>
#include <set>

namespace huntloom::priorities {
namespace {

// LEFT JOIN so unlinked company rows and non-company rows still come back, with company_name null.
constexpr const char* RecordSql =
    "SELECT p.id, p.kind, p.value, p.company_id, p.pay_min, p.position, c.name AS company_name"
    " FROM priorities p LEFT JOIN companies c ON c.id = p.company_id";

// A linked company's name replaces the stored value only while the company exists, so a rename
// shows without rewriting the priority. A null position reads as 0.
Priority from_row(const db::Row& row)
{
    Priority p;
    p.id = row["id"].as_int();
    // The table's CHECK admits only the four kinds.
    p.kind = parse_priority_kind(row["kind"].to_text()).value_or(PriorityKind::title);
    p.value = row["value"].to_text();
    p.company_id = row["company_id"].int_or_null();
    p.pay_min = row["pay_min"].int_or_null();
    p.position = row["position"].int_or_null().value_or(0);
    if (p.kind == PriorityKind::company && p.company_id && !row["company_name"].is_null()) {
        p.value = row["company_name"].to_text();
    }
    return p;
}

std::optional<Priority> record_by_id(std::int64_t id, db::Connection& conn)
{
    auto row = db::query_one(std::string(RecordSql) + " WHERE p.id = ?", {id}, conn);
    return row ? std::optional<Priority>(from_row(*row)) : std::nullopt;
}

constexpr int AddAttempts = 3;

// Any reason other than these two maps to invalid.
tl::unexpected<Error> refuse(std::string reason)
{
    ErrorKind kind = ErrorKind::invalid;
    if (reason == "too_many") {
        kind = ErrorKind::conflict;
    } else if (reason == "not_found") {
        kind = ErrorKind::not_found;
    }
    return fail(kind, std::move(reason));
}

// Whether a value may be added, decided before anything is written.
Result<void> validate(PriorityKind kind, std::string_view normalized)
{
    if (normalized.empty()) {
        return refuse("empty");
    }
    std::size_t size = util::code_point_count(normalized);
    if (kind == PriorityKind::title) {
        // The same rule title_priority_is_valid applies, checked first so a single character is
        // refused as "too_short" rather than "too_broad".
        if (size == 1 && normalized != "c" && normalized != "r") {
            return refuse("too_short");
        }
        if (!title_priority_is_valid(normalized)) {
            return refuse("too_broad");
        }
    }
    if (kind == PriorityKind::keyword && size < 2) {
        return refuse("too_short");
    }
    return {};
}

// Precondition: pay_min is set for a pay kind, which add_in checks first. Phrase kinds compare
// normalized stored values, so "C++ Dev" and "c++  dev" are one priority; the first match in
// position order wins.
std::optional<db::Row> duplicate_of(
    PriorityKind kind,
    std::string_view normalized,
    std::optional<std::int64_t> company_id,
    std::optional<std::int64_t> pay_min,
    db::Connection& conn)
{
    if (kind == PriorityKind::company && company_id) {
        return db::query_one(
            std::string(RecordSql) + " WHERE p.kind = 'company' AND p.company_id = ? ORDER BY p.id LIMIT 1",
            {*company_id},
            conn);
    }
    if (kind == PriorityKind::pay) {
        return db::query_one(
            std::string(RecordSql) + " WHERE p.kind = 'pay' AND p.pay_min = ? ORDER BY p.id LIMIT 1", {*pay_min}, conn);
    }
    for (const db::Row& row :
         db::query(std::string(RecordSql) + " WHERE p.kind = ? ORDER BY p.position, p.id", {kind_name(kind)}, conn)) {
        if (normalize_phrase(row["value"].to_text()) == normalized) {
            return row;
        }
    }
    return std::nullopt;
}

Result<Priority> add_in(
    PriorityKind kind,
    const std::optional<std::string>& value,
    std::optional<std::int64_t> company_id,
    std::optional<std::int64_t> pay_min,
    db::Connection& conn)
{
    std::string display;
    std::string normalized;
    bool followed_company = kind == PriorityKind::company && company_id.has_value();
    if (kind == PriorityKind::pay) {
        if (!pay_min || *pay_min <= 0) {
            return refuse("empty");
        }
        // For example, 120500 is shown as "$120k+".
        display = "$" + thousands_half_even(*pay_min) + "k+";
    } else if (!followed_company) {
        normalized = normalize_phrase(value.value_or(""));
        if (Result<void> valid = validate(kind, normalized); !valid) {
            return tl::unexpected(std::move(valid.error()));
        }
        // The display keeps the user's casing; only normalized is used for comparison.
        display = text::normalize_whitespace(value.value_or(""));
    }

    // Every write below lands together or not at all: a refusal after the old pay floor was
    // removed rolls the removal back too.
    db::Transaction tx(conn);
    if (followed_company) {
        auto company = db::query_one("SELECT name FROM companies WHERE id = ?", {*company_id}, conn);
        if (!company) {
            return refuse("not_found");
        }
        // For a followed company the stored text is the company's name, and normalized stays empty
        // because duplicate_of keys on the id instead.
        display = company->at(0).to_text();
    }
    if (auto existing = duplicate_of(kind, normalized, company_id, pay_min, conn)) {
        // Committing is needed so the transaction closes normally even though nothing was written;
        // a duplicate pay floor keeps the old row.
        tx.commit();
        return from_row(*existing);
    }
    if (kind == PriorityKind::pay) {
        // There is a single floor: the old one goes before the cap is counted. At the cap of 30,
        // replacing the floor counts 29 and succeeds.
        db::execute("DELETE FROM priorities WHERE kind = 'pay'", {}, conn);
    }
    if (kind != PriorityKind::company) {
        auto capped =
            db::query_one("SELECT COUNT(*) FROM priorities WHERE kind IN ('title', 'keyword', 'pay')", {}, conn);
        // Company rows are not counted; `capped` always has a row because COUNT(*) returns one.
        if (capped->at(0).as_int() >= MaxPriorities) {
            return refuse("too_many");
        }
    }
    // The new row goes last. After removals, positions can repeat, and ordering then falls back to
    // id.
    std::int64_t position = db::query_one("SELECT COUNT(*) FROM priorities", {}, conn)->at(0).as_int();
    std::int64_t id = db::execute(
        "INSERT INTO priorities (kind, value, company_id, pay_min, position) VALUES (?, ?, ?, ?, ?)",
        {kind_name(kind),
         display,
         followed_company ? db::Value(*company_id) : db::Value(),
         kind == PriorityKind::pay ? db::Value(*pay_min) : db::Value(),
         position},
        conn);
    if (followed_company) {
        db::execute("UPDATE companies SET favorite = 1 WHERE id = ?", {*company_id}, conn);
    }
    tx.commit();
    // Reread to return the joined company name; the row was just inserted on this connection.
    return *record_by_id(id, conn);
}

} // namespace

std::string_view kind_name(PriorityKind kind)
{
    switch (kind) {
    case PriorityKind::company:
        return "company";
    case PriorityKind::title:
        return "title";
    case PriorityKind::keyword:
        return "keyword";
    case PriorityKind::pay:
        return "pay";
    }
    return "title";
}

std::optional<PriorityKind> parse_priority_kind(std::string_view name)
{
    for (PriorityKind kind : {PriorityKind::company, PriorityKind::title, PriorityKind::keyword, PriorityKind::pay}) {
        if (name == kind_name(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

std::vector<Priority> list_priorities(db::Connection& conn)
{
    std::vector<Priority> out;
    for (const db::Row& row : db::query(std::string(RecordSql) + " ORDER BY p.position, p.id", {}, conn)) {
        out.push_back(from_row(row));
    }
    return out;
}

// Only constraint errors are retried, and the third failure is rethrown. The next attempt sees a
// concurrently committed row as a duplicate. A company found to be gone returns not_found instead
// of retrying.
Result<Priority> add_priority(
    PriorityKind kind,
    const std::optional<std::string>& value,
    std::optional<std::int64_t> company_id,
    std::optional<std::int64_t> pay_min,
    db::Connection& conn)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return add_in(kind, value, company_id, pay_min, conn);
        } catch (const db::Error& error) {
            if (!error.is_constraint() || attempt >= AddAttempts) {
                throw;
            }
            if (kind == PriorityKind::company && company_id &&
                !db::query_one("SELECT 1 FROM companies WHERE id = ?", {*company_id}, conn)) {
                return refuse("not_found");
            }
        }
    }
}

// The star is cleared before the delete and inside the same transaction, only for rows linked to a
// company. An unknown id returns false with nothing written.
bool remove_priority(std::int64_t id, db::Connection& conn)
{
    auto body = [&](db::Connection& c) {
        auto row = db::query_one("SELECT kind, company_id FROM priorities WHERE id = ?", {id}, c);
        if (!row) {
            return false;
        }
        if ((*row)["kind"].to_text() == "company" && !(*row)["company_id"].is_null()) {
            db::execute("UPDATE companies SET favorite = 0 WHERE id = ?", {(*row)["company_id"]}, c);
        }
        return db::execute("DELETE FROM priorities WHERE id = ?", {id}, c) > 0;
    };
    return db::transaction(conn, [&] { return body(conn); });
}

std::optional<std::int64_t> pay_floor(db::Connection& conn)
{
    // add_in deletes any earlier floor before adding one, so this normally reads the only pay row.
    auto row =
        db::query_one("SELECT pay_min FROM priorities WHERE kind = 'pay' ORDER BY position, id LIMIT 1", {}, conn);
    return row ? row->at(0).int_or_null() : std::nullopt;
}

void sync_from_favorite(std::int64_t company_id, bool favorite, db::Connection& conn)
{
    if (!favorite) {
        // Deletes every company row linked to this company.
        db::execute("DELETE FROM priorities WHERE kind = 'company' AND company_id = ?", {company_id}, conn);
        return;
    }
    // One statement, so it is atomic without a transaction of its own; an unknown company inserts nothing.
    db::execute(
        "INSERT OR IGNORE INTO priorities (kind, value, company_id, position)"
        " SELECT 'company', name, id, (SELECT COUNT(*) FROM priorities) FROM companies WHERE id = ?",
        {company_id},
        conn);
}

// Byte-wise: for example, "50%_off" becomes "%50\%\_off%". The bytes of multi-byte UTF-8
// characters never equal these ASCII characters, so they pass through unchanged.
std::string like_contains_pattern(std::string_view q)
{
    std::string pattern = "%";
    for (char c : q) {
        if (c == '\\' || c == '%' || c == '_') {
            pattern.push_back('\\');
        }
        pattern.push_back(c);
    }
    pattern.push_back('%');
    return pattern;
}

Suggestions suggest(std::string_view q, db::Connection& conn)
{
    constexpr std::size_t Limit = 8;
    Suggestions out;
    std::string pattern = like_contains_pattern(q);
    // Normalized names of unlinked company rows; companies with the same normalized name are left
    // out below so they are not offered twice.
    std::set<std::string> imported;
    for (const db::Row& row :
         db::query("SELECT value FROM priorities WHERE kind = 'company' AND company_id IS NULL", {}, conn)) {
        std::string normalized = normalize_phrase(row["value"].to_text());
        if (!normalized.empty()) {
            imported.insert(std::move(normalized));
        }
    }
    // The limit is widened by the number of imported names to make room for rows the filter below
    // drops.
    auto companies = db::query(
        "SELECT id, name FROM companies WHERE name LIKE ? ESCAPE '\\'"
        " AND id NOT IN (SELECT company_id FROM priorities WHERE kind = 'company' AND company_id IS NOT NULL)"
        " ORDER BY name, id LIMIT ?",
        {pattern, static_cast<std::int64_t>(Limit + imported.size())},
        conn);
    for (const db::Row& row : companies) {
        std::string name = row["name"].to_text();
        if (out.companies.size() < Limit && !imported.contains(normalize_phrase(name))) {
            out.companies.push_back({row["id"].as_int(), std::move(name)});
        }
    }
    // Titles come from all stored matches, distinct and unfiltered.
    for (const db::Row& row : db::query(
             "SELECT DISTINCT job_title FROM job_matches WHERE job_title LIKE ? ESCAPE '\\' ORDER BY job_title LIMIT ?",
             {pattern, static_cast<std::int64_t>(Limit)},
             conn)) {
        out.titles.push_back(row["job_title"].to_text());
    }
    return out;
}

} // namespace huntloom::priorities
