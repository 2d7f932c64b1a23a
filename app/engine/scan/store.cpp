/*
 * Writes one company's fetched postings into job_matches and job_contexts through statements
 * prepared once per PostingStore. store reads the company's rows with one snapshot query and
 * groups them by the group_key of their address. For each posting it classifies the location,
 * matches the title, picks the stored row with find_target and then restamps, marks seen, updates
 * or upserts. It keeps the in-memory row in step with each write, so later postings compare
 * against it. write_context then refreshes the job context, and note copies each statement's
 * values to the replay log once record_to has set one.
 */
#include "engine/scan/store.h"

#include "db/database.h"
#include "engine/location/evidence.h"
#include "engine/location/geo.h"
#include "engine/match/salary.h"
#include "engine/priorities/job_context.h"
#include "engine/scan/checkpoint.h"
#include "engine/scan/hooks.h"
#include "engine/text/normalize.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace huntloom::scan {

namespace {

// Column 0 is the id and columns 1 to 13 are the values the update writes, in UpdateSql's order.
// Column 14 says whether a context row joined, and 15 and 16 hold its text and status. snapshot
// reads them by these positions, so reordering the list means moving the constants below.
constexpr std::string_view SnapshotSql = R"sql(
    SELECT m.id, m.job_title, m.location, m.url, m.match_type, m.matched_keywords, m.score, m.salary_min,
        m.salary_max, m.salary_raw, m.geo_status, m.geo_reason, m.location_source, m.location_confidence,
        jc.job_match_id IS NOT NULL AS has_context, jc.description_text, jc.context_status
    FROM job_matches m LEFT JOIN job_contexts jc ON jc.job_match_id = m.id
    WHERE m.company_id = ? ORDER BY m.id)sql";

// The snapshot's columns from job_title to location_confidence are the update's values in order.
constexpr int SnapshotFirstColumn = 1;
// Thirteen columns, job_title through location_confidence: the same count and order as the list
// store builds, so the cached and fresh lists compare element by element.
constexpr int UpdatedColumns = 13;
// This is column 14; the description and status follow at 15 and 16.
constexpr int SnapshotHasContext = SnapshotFirstColumn + UpdatedColumns;

// Named parameters appear in the order the store binds them, which a replay binds by position.
constexpr std::string_view UpdateSql = R"sql(
    UPDATE job_matches SET job_title = :job_title, location = :location, url = :url, match_type = :match_type,
        matched_keywords = :matched_keywords, score = :score, salary_min = :salary_min, salary_max = :salary_max,
        salary_raw = :salary_raw, last_seen = datetime('now'), seen_count = seen_count + 1,
        geo_status = :geo_status, geo_reason = :geo_reason, location_source = :location_source,
        location_confidence = :location_confidence
    WHERE id = :id
    RETURNING id, first_seen, last_seen, seen_count)sql";

// Only the columns that move: an UPDATE rewrites every index over a column it sets, even to the
// same value.
constexpr std::string_view SeenSql = R"sql(
    UPDATE job_matches SET last_seen = datetime('now'), seen_count = seen_count + 1
    WHERE id = ?
    RETURNING id, first_seen, last_seen, seen_count)sql";

// A conflict on (job_title, company_id, url) turns the insert into a refresh of that row. The key
// columns stay as they are, and first_seen, posted_at, is_new and discovered_run_id keep their
// first values. RETURNING gives the id and seen_count either way, which store uses to tell a first
// sighting (seen_count 1) from a repeat.
constexpr std::string_view UpsertSql = R"sql(
    INSERT INTO job_matches (company_id, job_title, location, url, match_type, matched_keywords, score,
        salary_min, salary_max, salary_raw, is_new, first_seen, last_seen, posted_at, seen_count, discovered_run_id,
        geo_status, geo_reason, location_source, location_confidence)
    VALUES (:company_id, :job_title, :location, :url, :match_type, :matched_keywords, :score,
        :salary_min, :salary_max, :salary_raw, :is_new, datetime('now'), datetime('now'), datetime('now'), 1, :run_id,
        :geo_status, :geo_reason, :location_source, :location_confidence)
    ON CONFLICT (job_title, company_id, url) DO UPDATE SET
        location = excluded.location, match_type = excluded.match_type,
        matched_keywords = excluded.matched_keywords, score = excluded.score,
        salary_min = excluded.salary_min, salary_max = excluded.salary_max, salary_raw = excluded.salary_raw,
        last_seen = datetime('now'), seen_count = job_matches.seen_count + 1,
        geo_status = excluded.geo_status, geo_reason = excluded.geo_reason,
        location_source = excluded.location_source, location_confidence = excluded.location_confidence
    RETURNING id, first_seen, last_seen, seen_count)sql";

// Touches only the location verdict and place of a row that is no longer eligible, leaving its
// match, score and seen stamps as they were. Parameters are positional, in the order store's
// values list gives them.
constexpr std::string_view RestampSql = R"sql(
    UPDATE job_matches SET geo_status = ?, geo_reason = ?, location = ?, location_source = ?, location_confidence = ?
    WHERE id = ?)sql";

constexpr std::string_view StoredContextSql = R"sql(
    SELECT description_text, context_status FROM job_contexts WHERE job_match_id = ?)sql";

// Always replaces the stored context; used when the posting brings a non-empty description.
constexpr std::string_view ContextSql = R"sql(
    INSERT INTO job_contexts (job_match_id, description_text, description_source, context_status, decoded_json,
        updated_at)
    VALUES (?, ?, ?, ?, ?, datetime('now'))
    ON CONFLICT (job_match_id) DO UPDATE SET description_text = excluded.description_text,
        description_source = excluded.description_source, context_status = excluded.context_status,
        decoded_json = excluded.decoded_json, updated_at = excluded.updated_at)sql";

// A posting without a description never wipes one stored earlier.
constexpr std::string_view ContextIfEmptySql = R"sql(
    INSERT INTO job_contexts (job_match_id, description_text, description_source, context_status, decoded_json,
        updated_at)
    VALUES (?, ?, ?, ?, ?, datetime('now'))
    ON CONFLICT (job_match_id) DO UPDATE SET description_text = excluded.description_text,
        description_source = excluded.description_source, context_status = excluded.context_status,
        decoded_json = excluded.decoded_json, updated_at = excluded.updated_at
    WHERE coalesce(job_contexts.description_text, '') = '')sql";

// The key titles are compared by inside a group. Stored and incoming titles both pass through it,
// so the two sides stay comparable.
std::string fold_title(std::string_view title)
{
    return text::normalize_name(title);
}

// Empty text is stored as NULL; store uses this for the salary's raw text.
db::Value text_or_null(const std::string& text)
{
    return text.empty() ? db::Value() : db::Value(text);
}

} // namespace

void prepare_for_storing(db::Connection& conn)
{
    std::string mode;
    try {
        auto row = db::query_one("PRAGMA journal_mode=WAL", {}, conn);
        mode = row ? row->at(0).to_text() : "";
    } catch (const db::Error&) {
        // Rollback journaling still works; only concurrency with readers suffers.
    }
    // Only the write-ahead log stays consistent through a power cut without a sync per commit.
    if (mode == "wal") {
        // Under any other journal mode the default sync level is kept.
        conn.exec_script("PRAGMA synchronous=NORMAL");
    }
    // An upsert keeps a statement journal of every page it changes, so that a failure can undo just
    // that statement; kept in memory it costs no file writes.
    conn.exec_script("PRAGMA temp_store=MEMORY");
}

// Rows and postings are only matched within one key. Two raw addresses that canonicalise alike can
// therefore pair a stored row with a posting whose address is written differently.
std::string group_key(std::string_view url)
{
    if (auto canonical = location::canonical_url(url)) {
        return *canonical;
    }
    // Outside the forms canonical_url produces (they never start with a control character).
    return "\x01" + std::string(url);
}

// Maps each StoreStatement to the exact text PostingStore prepares, so a replay of a recorded log
// runs the same SQL. The empty view after the switch is reached only for a value outside the enum.
std::string_view store_sql(StoreStatement statement)
{
    switch (statement) {
    case StoreStatement::snapshot:
        return SnapshotSql;
    case StoreStatement::update:
        return UpdateSql;
    case StoreStatement::seen:
        return SeenSql;
    case StoreStatement::upsert:
        return UpsertSql;
    case StoreStatement::restamp:
        return RestampSql;
    case StoreStatement::stored_context:
        return StoredContextSql;
    case StoreStatement::context:
        return ContextSql;
    case StoreStatement::context_if_empty:
        return ContextIfEmptySql;
    }
    return {};
}

// Each statement is prepared once here against conn and kept for the store's lifetime. conn,
// matcher and geo are held by reference and must outlive the store.
PostingStore::PostingStore(
    db::Connection& conn, const match::PostingMatcher& matcher, const location::GeoContext& geo, std::int64_t run_id)
    : conn_(conn)
    , matcher_(matcher)
    , geo_(geo)
    , run_id_(run_id)
    , snapshot_(conn, SnapshotSql)
    , update_(conn, UpdateSql)
    , seen_(conn, SeenSql)
    , upsert_(conn, UpsertSql)
    , restamp_(conn, RestampSql)
    , context_(conn, ContextSql)
    , context_if_empty_(conn, ContextIfEmptySql)
    , stored_context_(conn, StoredContextSql)
{}

// Records a run only while record_to has set a log; these values are already positional.
void PostingStore::note(StoreStatement statement, db::Params values)
{
    if (log_ != nullptr) {
        log_->push_back({statement, std::move(values)});
    }
}

// Drops the names and keeps the values in list order. A replay that binds by position therefore
// relies on each list giving its parameters in the order they appear in the SQL.
void PostingStore::note(StoreStatement statement, std::initializer_list<db::Named> values)
{
    if (log_ != nullptr) {
        db::Params positional;
        positional.reserve(values.size());
        for (const db::Named& named : values) {
            positional.push_back(named.value);
        }
        log_->push_back({statement, std::move(positional)});
    }
}

// Reads every stored row of the company in id order into groups keyed by the group_key of its url.
// Each row gets its folded title, its 13 update columns for the unchanged check, and its job
// context when one joined.
std::map<std::string, PostingStore::Group> PostingStore::snapshot(std::int64_t company_id)
{
    note(StoreStatement::snapshot, db::Params{company_id});
    std::map<std::string, Group> groups;
    snapshot_.bind({company_id});
    while (snapshot_.step()) {
        StoredRow stored;
        stored.id = snapshot_.int64(0);
        stored.title = std::string(snapshot_.text(SnapshotFirstColumn));
        stored.url = std::string(snapshot_.text(SnapshotFirstColumn + 2));
        stored.folded = fold_title(stored.title);
        stored.columns.reserve(UpdatedColumns);
        for (int column = SnapshotFirstColumn; column < SnapshotFirstColumn + UpdatedColumns; ++column) {
            stored.columns.push_back(snapshot_.value(column));
        }
        // Without a joined context row the description stays nullopt and the status empty.
        if (snapshot_.int64(SnapshotHasContext) != 0) {
            if (auto text = snapshot_.text_or_null(SnapshotHasContext + 1)) {
                stored.description = std::string(*text);
            }
            stored.context_status = std::string(snapshot_.text(SnapshotHasContext + 2));
        }
        // Set for every row, with or without a context, because the LEFT JOIN already answered the
        // question; write_context then never queries for snapshot rows.
        stored.context_known = true;
        groups[group_key(stored.url)].push_back(std::move(stored));
    }
    // The statement is reset after the loop, so it holds no read open.
    snapshot_.reset();
    return groups;
}

// Picks the stored row a posting refreshes, within its address group. An exact title and url match
// comes first, then the first row whose folded title equals the posting's, then a lone row whose
// recovered title folds the same. nullptr means the posting is upserted.
PostingStore::StoredRow* PostingStore::find_target(Group& group, const ats::Posting& posting, const std::string& folded)
{
    StoredRow* first = nullptr;
    for (StoredRow& row : group) {
        if (row.folded != folded) {
            continue;
        }
        // An exact match wins even over an earlier folded match, so the loop keeps going after the
        // first folded hit.
        if (row.title == posting.title && row.url == posting.url) {
            return &row;
        }
        if (first == nullptr) {
            first = &row;
        }
    }
    if (first != nullptr) {
        return first;
    }
    // Only a lone row may be taken as the same job under a cleaner title: several rows at one
    // generic address are distinct roles and are never merged by guesswork.
    if (group.size() == 1) {
        // recover_title_location works from the stored title and the posting's address. The lone
        // row is taken only when the title it yields folds to the posting's.
        auto recovered = location::recover_title_location(group.front().title, posting.url);
        if (recovered && fold_title(recovered->title) == folded) {
            return &group.front();
        }
    }
    return nullptr;
}

void PostingStore::write_context(
    StoredRow& row, bool seen_before, std::string_view raw_description, const std::vector<std::string>& keywords)
{
    // Connectors hand over plain text, HTML already stripped: stripping it again would read text
    // such as "List<T>" as a tag and drop it. Only the white space is normalised.
    std::string description = text::normalize_whitespace(raw_description);
    // Worked out before the skip check, so the cached status can be compared against it.
    std::string status = priorities::status_of_normalized(description, keywords);
    // A job seen again mostly brings the description already stored: then its context, decoded from
    // the same text, stays as it is, stamped when the text last changed.
    if (seen_before && !row.context_known) {
        // Only rows added to a group after the snapshot can arrive here unknown. The answer is
        // cached on the row, so a later sighting in the run does not query again.
        note(StoreStatement::stored_context, db::Params{row.id});
        std::optional<db::Row> stored = stored_context_.one({row.id});
        row.description = stored ? (*stored)["description_text"].text_or_null() : std::nullopt;
        row.context_status = stored ? (*stored)["context_status"].to_text() : std::string();
        row.context_known = true;
    }
    // Example: a row seen a second time with the same description and status as cached writes
    // nothing. A first sighting always writes, even with an empty description.
    if (seen_before && row.description == description && row.context_status == status) {
        return;
    }
    const char* source = description.empty() ? "unknown" : "scan";
    // An empty description goes through the conditional statement. It inserts a context for a row
    // without one, but on conflict overwrites only a blank stored description.
    db::Statement& context = description.empty() ? context_if_empty_ : context_;
    db::Params values{
        row.id,
        description,
        source,
        status,
        priorities::stored_json(priorities::decode_normalized(description, keywords))};
    note(description.empty() ? StoreStatement::context_if_empty : StoreStatement::context, values);
    // The cache follows the database only when a row changed. When the conditional update kept an
    // existing description, the cache keeps what it had.
    if (context.run(values) > 0) {
        row.description = std::move(description);
        row.context_status = std::move(status);
        row.context_known = true;
    }
}

// Each posting takes one path. A non-eligible posting with a stored row is restamped. An
// ineligible one without a row, or any posting not kept by title, is dropped. The rest are written
// as seen, update or upsert.
void PostingStore::store(
    const StoreTarget& target,
    const std::vector<ats::Posting>& postings,
    GeoTally& tally,
    TitleMatchTally& titles,
    std::vector<PostingSignal>* signals,
    StoreCounts& counts)
{
    // An empty list skips even the snapshot query.
    if (postings.empty()) {
        return;
    }
    std::map<std::string, Group> groups = snapshot(target.company_id);
    for (const ats::Posting& posting : postings) {
        location::Eligibility verdict = location::evaluate_detailed(posting, geo_);
        // Every posting is tallied here, including the ones dropped further down.
        tally.add(verdict.status, posting.location_source);
        const bool eligible = verdict.status == location::StatusEligible;
        // The title is matched before the location decides, so that postings set aside for their
        // place are counted as the title matches they are.
        matcher_.find(posting.title, {}, hits_);
        // find overwrites hits_ for each posting. Postings from a search source are kept whatever
        // their title.
        const bool kept_by_title = hits_.is_match() || target.search_source;
        if (kept_by_title) {
            titles.add(verdict.status);
        }

        // operator[] creates an empty group for an unseen key, so an upserted row can join it for
        // later postings.
        Group& group = groups[group_key(posting.url)];
        const std::string folded = fold_title(posting.title);
        StoredRow* row = find_target(group, posting, folded);

        // Restamping depends only on the location verdict and a stored row; whether the title
        // still matches plays no part.
        if (!eligible && row != nullptr) {
            db::Params values{
                verdict.status,
                verdict.reason,
                posting.location,
                posting.location_source,
                posting.location_confidence,
                row->id};
            note(StoreStatement::restamp, values);
            restamp_.run(values);
            // Indexes into the 13 update columns: 1 is location, 9 geo_status, 10 geo_reason, 11
            // location_source and 12 location_confidence. They are kept in step so a later
            // unchanged check sees the restamped values.
            if (!row->columns.empty()) {
                row->columns[1] = posting.location;
                row->columns[9] = verdict.status;
                row->columns[10] = verdict.reason;
                row->columns[11] = posting.location_source;
                row->columns[12] = posting.location_confidence;
            }
            continue;
        }
        // Statuses that are neither eligible nor ineligible go on to be stored, with a score of 0
        // and is_new 0.
        if (verdict.status == location::StatusIneligible) {
            continue;
        }

        if (!kept_by_title) {
            continue;
        }
        // Only eligible postings are scored; for example, a strong title match in a non-eligible
        // place is stored with 0.
        const double score = eligible ? matcher_.score(hits_, verdict.strength, true) : 0.0;
        const match::MatchResult match = matcher_.result(hits_);
        const std::vector<std::string> keywords = match.matched_keywords();
        const db::Value match_type =
            match.match_type ? db::Value(match::match_type_name(*match.match_type)) : db::Value();
        const std::string keywords_json = match.matched_keywords_json();
        const auto salary = match::salary_of(posting);
        const db::Value salary_min = salary ? db::Value(salary->min) : db::Value();
        const db::Value salary_max = salary ? db::Value(salary->max) : db::Value();
        const db::Value salary_raw = salary ? text_or_null(salary->raw) : db::Value();

        // Same order as UpdateSql's SET list and the snapshot's columns 1 to 13, so the equality
        // check below compares like with like.
        db::Params columns{
            posting.title,
            posting.location,
            posting.url,
            match_type,
            keywords_json,
            score,
            salary_min,
            salary_max,
            salary_raw,
            verdict.status,
            verdict.reason,
            posting.location_source,
            posting.location_confidence};
        std::optional<db::Row> stored;
        // Every value equals the cached row's, so only last_seen and seen_count move.
        if (row != nullptr && row->columns == columns) {
            note(StoreStatement::seen, db::Params{row->id});
            stored = seen_.one({row->id});
        } else if (row != nullptr) {
            const std::initializer_list<db::Named> values{
                {":job_title", columns[0]},
                {":location", columns[1]},
                {":url", columns[2]},
                {":match_type", columns[3]},
                {":matched_keywords", columns[4]},
                {":score", columns[5]},
                {":salary_min", columns[6]},
                {":salary_max", columns[7]},
                {":salary_raw", columns[8]},
                {":geo_status", columns[9]},
                {":geo_reason", columns[10]},
                {":location_source", columns[11]},
                {":location_confidence", columns[12]},
                {":id", row->id},
            };
            note(StoreStatement::update, values);
            stored = update_.one(values);
            // The cache is updated after the write, so the next posting that matches this row
            // compares against the new values.
            row->title = posting.title;
            row->url = posting.url;
            row->folded = folded;
            row->columns = std::move(columns);
        } else {
            const std::initializer_list<db::Named> values{
                {":company_id", target.company_id},
                {":job_title", columns[0]},
                {":location", columns[1]},
                {":url", columns[2]},
                {":match_type", columns[3]},
                {":matched_keywords", columns[4]},
                {":score", columns[5]},
                {":salary_min", columns[6]},
                {":salary_max", columns[7]},
                {":salary_raw", columns[8]},
                {":is_new", eligible ? 1 : 0},
                {":run_id", run_id_},
                {":geo_status", columns[9]},
                {":geo_reason", columns[10]},
                {":location_source", columns[11]},
                {":location_confidence", columns[12]},
            };
            note(StoreStatement::upsert, values);
            stored = upsert_.one(values);
            if (stored) {
                const std::int64_t id = (*stored)["id"].as_int();
                auto known = std::find_if(group.begin(), group.end(), [id](const StoredRow& r) { return r.id == id; });
                if (known == group.end()) {
                    // The returned id was not in the group, whether from a fresh insert or from a
                    // conflict on a row the group did not hold. The row joins with context_known
                    // false, so write_context reads its context if it was seen before.
                    group.push_back({id, posting.title, posting.url, folded, {}, std::nullopt, {}, false});
                    known = std::prev(group.end());
                }
                // An insert and a conflict's update both leave the row holding these values.
                known->columns = std::move(columns);
                row = &*known;
            }
        }
        // Without a returned row there is nothing to count or signal.
        if (!stored) {
            continue;
        }
        // A missing or NULL count reads as 0, which counts neither as new nor as seen before.
        const std::int64_t seen_count = (*stored)["seen_count"].int_or_null().value_or(0);

        // A seen_count above 1 tells write_context that the row may already hold a context.
        write_context(*row, seen_count > 1, posting.description, keywords);

        if (signals != nullptr) {
            // A company with no stored source is reported as "unknown".
            signals->push_back(
                {target.ats_source.empty() ? std::string("unknown") : target.ats_source,
                 posting.url,
                 (*stored)["first_seen"].to_text(),
                 (*stored)["last_seen"].to_text(),
                 seen_count});
        }
        // Example: an eligible insert returns seen_count 1 and adds to new_count, and also to
        // strong_count when its score reaches 6.0. A repeat sighting with seen_count 2 adds only
        // to jobs.
        if (seen_count == 1 && eligible) {
            ++counts.new_count;
            if (score >= StrongMatchScore) {
                ++counts.strong_count;
            }
        }
        // jobs counts each posting that reached a returned row, whichever path wrote it. Restamped
        // postings are not counted.
        ++counts.jobs;
    }
}

} // namespace huntloom::scan
