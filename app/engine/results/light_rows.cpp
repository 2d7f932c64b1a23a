/*
 * Reads every eligible match once through the base query into a LightSnapshot. Each row keeps its
 * numbers, its decision and context kinds, and its texts, which are folded to ASCII lower case in
 * one shared arena; a company's name is stored once per company id. When priorities exist, each
 * row's rank is evaluated from its raw texts, and then the rows are sorted into display order by a
 * compact key. ContainsTest and salary_min_at_least let later filtering over the snapshot
 * reproduce SQLite's LIKE and its mixed-type comparison against the TextRefs and classes recorded
 * here.
 */
#include "engine/results/light_rows.h"

#include "db/statement.h"
#include "engine/location/scope.h"
#include "engine/priorities/job_context.h"
#include "engine/priorities/ordering.h"
#include "engine/priorities/phrase.h"
#include "engine/results/match_record.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace huntloom::results {
namespace {

std::optional<std::int64_t> column_int(const db::Statement& st, int column)
{
    return st.int64_or_null(column);
}

// Maps SQLite's column type onto the comparison class; blobs count as text because both sort above
// every number.
StorageClass storage_class(const db::Statement& st, int column)
{
    switch (st.type(column)) {
    case db::ColumnType::null:
        return StorageClass::null;
    case db::ColumnType::integer:
        return StorageClass::integer;
    case db::ColumnType::real:
        return StorageClass::real;
    case db::ColumnType::text:
    case db::ColumnType::blob:
        return StorageClass::text;
    }
    return StorageClass::text;
}

// is_new = 1 in SQL: only a number equal to 1 passes; text never equals a number.
bool equals_one(const db::Statement& st, int column)
{
    switch (st.type(column)) {
    case db::ColumnType::integer:
        return st.int64(column) == 1;
    case db::ColumnType::real:
        return st.real(column) == 1.0;
    default:
        return false;
    }
}

// An empty text is kept apart from NULL, and an unknown value falls to other instead of failing.
Decision decision_of(const db::Statement& st, int column)
{
    if (st.is_null(column)) {
        return Decision::none;
    }
    std::string_view text = st.text(column);
    if (text.empty()) {
        return Decision::empty;
    }
    if (text == "interested") {
        return Decision::interested;
    }
    if (text == "applied") {
        return Decision::applied;
    }
    if (text == "rejected") {
        return Decision::rejected;
    }
    return Decision::other;
}

// Checks UTF-8 strictly: lead bytes C0, C1 and above F4 fail, as do truncated sequences, overlong
// forms, surrogates, values above 10FFFF and the noncharacters FFFE and FFFF. For example, E2 82
// AC decodes to 20AC and passes, while E0 82 AC decodes to AC, below 800, and fails as overlong.
bool is_valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07u;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra; if that index is not inside the text, the
        // sequence is truncated.
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        const bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// LIKE sees a text only up to its first NUL; NULL stays NULL.
TextRef store_text(std::string& arena, const db::Statement& st, int column)
{
    TextRef ref;
    if (st.is_null(column)) {
        return ref;
    }
    std::string_view text = st.text(column);
    // Cutting at the first NUL matches what LIKE sees; a text without a NUL stays whole, because
    // find returns npos.
    text = text.substr(0, text.find('\0'));
    ref.is_null = false;
    ref.offset = static_cast<std::uint32_t>(arena.size());
    ref.size = static_cast<std::uint32_t>(text.size());
    // Kept in ASCII lower case: LIKE folds ASCII letters anyway, so every test reads the same.
    const std::size_t at = arena.size();
    // One extra byte holds the NUL terminator that db::like reads up to.
    arena.resize(at + text.size() + 1);
    char* out = arena.data() + at;
    bool ascii = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // ascii turns false at the first byte of 0x80 or more and stays false, so the UTF-8 check
        // runs only on texts that have a non-ASCII byte.
        ascii = ascii && static_cast<unsigned char>(text[i]) < 0x80;
        out[i] = ascii_lower(text[i]);
    }
    out[text.size()] = '\0';
    ref.valid_utf8 = ascii || is_valid_utf8(text);
    return ref;
}

std::string_view text_of(const LightSnapshot& snapshot, const TextRef& ref)
{
    return std::string_view(snapshot.text).substr(ref.offset, ref.size);
}

// Reads the digits at at and at + 1 without a bounds check; seen_key checks that the text is at
// least 19 bytes first.
bool two_digits(std::string_view text, std::size_t at, int& out)
{
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') {
        return false;
    }
    out = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

// Texts are copied for rank evaluation only when a priority reads the title or the keywords, or
// names a company without a company id to match on.
bool needs_priority_text(const std::vector<priorities::Priority>& list)
{
    return std::any_of(list.begin(), list.end(), [](const priorities::Priority& p) {
        using Kind = priorities::PriorityKind;
        return p.kind == Kind::title || p.kind == Kind::keyword || (p.kind == Kind::company && !p.company_id);
    });
}

bool has_keyword_priority(const std::vector<priorities::Priority>& list)
{
    return std::any_of(list.begin(), list.end(), [](const priorities::Priority& p) {
        return p.kind == priorities::PriorityKind::keyword;
    });
}

// The display order as one small key: priority rank, score as shown, newest first seen (readable
// times before unreadable ones, which take the lowest key), then id. Sorting keys moves far less
// than sorting rows.
struct OrderKey
{
    int rank = 0;
    double rounded = 0.0;
    std::int64_t seen = 0;
    std::int64_t id = 0;
    std::uint32_t index = 0;
};

// Higher rank comes first, then the higher shown score, then the later first-seen key, then the
// lower id; a missing seen key became INT64_MIN, so it sorts last among equal scores.
bool display_before(const OrderKey& a, const OrderKey& b)
{
    if (a.rank != b.rank) {
        return a.rank > b.rank;
    }
    if (a.rounded != b.rounded) {
        return a.rounded > b.rounded;
    }
    if (a.seen != b.seen) {
        return a.seen > b.seen;
    }
    return a.id < b.id;
}

void sort_for_display(std::vector<LightRow>& rows)
{
    std::vector<OrderKey> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LightRow& row = rows[i];
        // Readable times stay far above the lowest value, which stands for an unreadable one.
        keys.push_back(OrderKey{
            row.priority_rank, row.rounded, row.seen_key.value_or(INT64_MIN), row.id, static_cast<std::uint32_t>(i)});
    }
    // Because ids break every remaining tie, the result does not depend on std::sort being
    // unstable as long as ids differ.
    std::sort(keys.begin(), keys.end(), display_before);
    // Rows are copied once by index into the new order instead of being moved around during the
    // sort.
    std::vector<LightRow> sorted;
    sorted.reserve(rows.size());
    for (const OrderKey& key : keys) {
        sorted.push_back(rows[key.index]);
    }
    rows = std::move(sorted);
}

// These indexes follow the order of SnapshotColumns; changing one without the other misreads every
// row.
enum Column : int
{
    col_id,
    col_score,
    col_first_seen,
    col_track_status,
    col_is_new,
    col_salary_min,
    col_salary_max,
    col_company_id,
    col_company,
    col_job_title,
    col_location,
    col_keywords,
    col_context
};

constexpr std::string_view SnapshotColumns =
    "m.id, m.score, m.first_seen, m.track_status, m.is_new, m.salary_min, m.salary_max, c.id, c.name,"
    " m.job_title, m.location, m.matched_keywords, jc.context_status";

// Reads one row's facts; the keyword list is decoded only when the context or a priority needs it.
LightRow read_row(
    const db::Statement& st,
    LightSnapshot& out,
    std::unordered_map<std::int64_t, std::uint32_t>& companies,
    bool want_keywords,
    std::vector<std::string>& keywords)
{
    LightRow row;
    row.id = st.int64(col_id);
    row.score = st.real(col_score); // NULL reads 0
    row.rounded = round2(row.score);
    row.seen_key = seen_key(st.text(col_first_seen));
    row.decision = decision_of(st, col_track_status);
    // is_new accepts any nonzero integer reading, while is_new_one mirrors SQL's is_new = 1; for a
    // stored 2, is_new is true and is_new_one is false.
    row.is_new = column_int(st, col_is_new).value_or(0) != 0;
    row.is_new_one = equals_one(st, col_is_new);
    row.salary_min = column_int(st, col_salary_min);
    row.salary_max = column_int(st, col_salary_max);
    row.salary_min_class = storage_class(st, col_salary_min);
    // A real salary keeps its exact stored value for comparisons, since salary_min holds the
    // truncated integer.
    if (row.salary_min_class == StorageClass::real) {
        row.salary_min_real = st.real(col_salary_min);
    }
    const std::int64_t company_id = st.int64(col_company_id);
    // Each company id gets one slot in out.companies the first time it is seen; later rows reuse
    // that index, so the name enters the arena once.
    auto [found, added] = companies.try_emplace(company_id, static_cast<std::uint32_t>(out.companies.size()));
    if (added) {
        out.companies.push_back(store_text(out.text, st, col_company));
    }
    row.company = found->second;
    row.job_title = store_text(out.text, st, col_job_title);
    row.location = store_text(out.text, st, col_location);
    const bool no_context = st.is_null(col_context);
    keywords.clear();
    // Keywords are decoded when a keyword priority needs them, or when a missing context status
    // must be derived from them.
    if (want_keywords || no_context) {
        keywords = decode_keywords(st.text(col_keywords));
    }
    if (no_context) {
        // Without a stored context status, the kind is derived from an empty text and the
        // keywords; any unknown name becomes other.
        row.context = context_kind(priorities::context_status("", keywords)).value_or(ContextKind::other);
    } else {
        row.context = context_kind(st.text(col_context)).value_or(ContextKind::other);
    }
    return row;
}

// The rank from the row's stored texts as they are (the snapshot keeps them folded).
int priority_rank_of(
    const LightRow& row,
    const db::Statement& st,
    const std::vector<priorities::Priority>& list,
    bool want_text,
    std::vector<std::string>&& keywords)
{
    priorities::MatchFacts facts;
    facts.company_id = st.int64(col_company_id);
    facts.matched_keywords = std::move(keywords);
    if (row.salary_min) {
        facts.salary_min = static_cast<double>(*row.salary_min);
    }
    if (want_text) {
        // The raw column texts are used here rather than the folded arena copies, so priorities
        // see the stored values.
        facts.company = std::string(st.text(col_company));
        facts.job_title = std::string(st.text(col_job_title));
    }
    // Only the rank, the first element of evaluate's pair, is kept.
    return priorities::evaluate(facts, list).first;
}

} // namespace

std::optional<std::string_view> decision_text(Decision decision)
{
    switch (decision) {
    case Decision::none:
        return std::nullopt;
    case Decision::empty:
        return std::string_view();
    case Decision::interested:
        return "interested";
    case Decision::applied:
        return "applied";
    case Decision::rejected:
        return "rejected";
    case Decision::other:
        return "other";
    }
    return std::nullopt;
}

// Packs the time into one integer by mixed radix (13 months, 32 days, 24 hours, 60 minutes, 61
// seconds), so a later valid time always gets a larger key. For example, 2024-01-02 03:04:05
// becomes ((((2024*13+1)*32+2)*24+3)*60+4)*61+5.
std::optional<std::int64_t> seen_key(std::string_view text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (text.size() < 19) {
        return std::nullopt;
    }
    int century = 0;
    const bool canonical = two_digits(text, 0, century) && two_digits(text, 2, y) && text[4] == '-' &&
                           two_digits(text, 5, mo) && text[7] == '-' && two_digits(text, 8, d) &&
                           (text[10] == ' ' || text[10] == 'T') && two_digits(text, 11, h) && text[13] == ':' &&
                           two_digits(text, 14, mi) && text[16] == ':' && two_digits(text, 17, s);
    // The fast path reads a fixed layout with a space or T separator and builds the year from its
    // two digit pairs.
    if (canonical) {
        y += century * 100;
    } else {
        // Unusual spellings are read the way the priority order reads them.
        std::string copy(text);
        char sep = 0;
        // sscanf also accepts looser forms, such as single-digit fields or leading spaces, but the
        // separator must still be a space or T.
        if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s) != 7 ||
            (sep != ' ' && sep != 'T')) {
            return std::nullopt;
        }
    }
    // Seconds up to 60 allow a leap second; the day is not checked against the month's length.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    return ((((static_cast<std::int64_t>(y) * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 61 + s;
}

std::optional<ContextKind> context_kind(std::string_view status)
{
    if (status == "full") {
        return ContextKind::full;
    }
    if (status == "partial") {
        return ContextKind::partial;
    }
    if (status == "title_keywords_only") {
        return ContextKind::title_keywords_only;
    }
    if (status == "needs_paste") {
        return ContextKind::needs_paste;
    }
    return std::nullopt;
}

LightSnapshot read_light_snapshot(db::Connection& conn, std::size_t size_hint)
{
    LightSnapshot out;
    out.armed = location::is_armed(conn);
    out.priorities = priorities::list_priorities(conn);
    // Without priorities every rank stays 0, so the order falls to score, time and id.
    const bool ranked = !out.priorities.empty();
    const bool want_keywords = has_keyword_priority(out.priorities);
    const bool want_text = needs_priority_text(out.priorities);

    BaseQueryOptions options;
    options.armed = out.armed;
    options.context_status_only = true;
    const SqlQuery query = base_query(SnapshotColumns, options, false);
    db::Statement st(conn, query.sql, db::Statement::Use::once);
    st.bind(query.params);
    std::unordered_map<std::int64_t, std::uint32_t> companies;
    std::vector<std::string> keywords;
    // Reserving room for an eighth more rows than the hint, at about 48 text bytes each, avoids
    // regrowing while the snapshot fills.
    out.rows.reserve(size_hint + size_hint / 8);
    out.text.reserve((size_hint + size_hint / 8) * 48);
    while (st.step()) {
        LightRow row = read_row(st, out, companies, want_keywords, keywords);
        if (ranked) {
            // A keyword priority also sets want_text, so decoded keywords reach evaluate whenever
            // a priority reads them; otherwise an empty list is passed and the buffer is reused.
            row.priority_rank = priority_rank_of(
                row, st, out.priorities, want_text, want_text ? std::move(keywords) : std::vector<std::string>{});
        }
        out.rows.push_back(row);
    }
    // Sorting runs only after the ranks are set, because rank is the first key.
    sort_for_display(out.rows);
    return out;
}

ContainsTest::ContainsTest(std::string_view needle)
    : pattern_(contains_pattern(needle))
{
    // The needle is plain when it has no %, _ or NUL and is valid UTF-8; for such a needle, LIKE
    // gives the same answer as a substring search of the folded texts.
    plain_ = needle.find_first_of(std::string_view("%_\0", 3)) == std::string_view::npos && is_valid_utf8(needle);
    folded_.reserve(needle.size());
    for (char c : needle) {
        folded_.push_back(ascii_lower(c));
    }
}

bool ContainsTest::matches(const LightSnapshot& snapshot, const TextRef& text) const
{
    if (text.is_null) {
        return false; // NULL LIKE anything is NULL
    }
    // Both sides are ASCII-folded here; text that is not valid UTF-8 goes to db::like, which reads
    // from the offset up to the arena's NUL terminator.
    if (plain_ && text.valid_utf8) {
        return text_of(snapshot, text).find(folded_) != std::string_view::npos;
    }
    return db::like(pattern_.c_str(), snapshot.text.data() + text.offset);
}

bool salary_min_at_least(const LightRow& row, std::int64_t floor)
{
    switch (row.salary_min_class) {
    case StorageClass::null:
        return false;
    case StorageClass::integer:
        return *row.salary_min >= floor;
    case StorageClass::real:
        // Compared exactly, as SQLite compares a real with an integer.
        return static_cast<long double>(row.salary_min_real) >= static_cast<long double>(floor);
    case StorageClass::text:
        return true; // text sorts after every number
    }
    return false;
}

} // namespace huntloom::results
