#include "engine/results/light_rows.h"

#include "engine/results/match_record.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace huntloom::results {
namespace {

struct StatementCloser
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

Statement prepare(db::Connection& conn, const SqlQuery& query)
{
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(conn.handle(), query.sql.c_str(), static_cast<int>(query.sql.size()), &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK) {
        throw db::Error(rc, sqlite3_errmsg(conn.handle()));
    }
    for (std::size_t i = 0; i < query.params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const db::Value& value = query.params[i];
        if (value.is_int()) {
            rc = sqlite3_bind_int64(raw, index, value.as_int());
        } else if (value.is_real()) {
            rc = sqlite3_bind_double(raw, index, value.as_real());
        } else if (value.is_text()) {
            const std::string& text = value.as_text();
            rc = sqlite3_bind_text(raw, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(raw, index);
        }
        if (rc != SQLITE_OK) {
            throw db::Error(rc, sqlite3_errmsg(conn.handle()));
        }
    }
    return statement;
}

std::string_view column_text(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) {
        return {};
    }
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

std::optional<std::int64_t> column_int(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
        return static_cast<std::int64_t>(sqlite3_column_double(statement, column));
    default:
        return std::nullopt;
    }
}

Decision decision_of(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return Decision::none;
    }
    std::string_view text = column_text(statement, column);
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

bool two_digits(std::string_view text, std::size_t at, int& out)
{
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') {
        return false;
    }
    out = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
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
    if (canonical) {
        y += century * 100;
    } else {
        // Unusual spellings are read the way the priority order reads them.
        std::string copy(text);
        char sep = 0;
        if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s) != 7 ||
            (sep != ' ' && sep != 'T')) {
            return std::nullopt;
        }
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    return ((((static_cast<std::int64_t>(y) * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 61 + s;
}

std::vector<LightRow>
read_light_rows(db::Connection& conn, const BaseQueryOptions& options, const LightColumns& columns)
{
    std::string names = "m.id, m.score, m.first_seen, m.track_status, m.is_new, m.salary_min, m.salary_max,"
                        " m.company_id";
    if (columns.priority_text || columns.context) {
        names += ", m.matched_keywords";
    }
    if (columns.priority_text) {
        names += ", c.name, m.job_title";
    }
    if (columns.context) {
        names += ", jc.context_status";
    }
    Statement statement = prepare(conn, base_query(names, options, false));
    sqlite3_stmt* st = statement.get();
    std::vector<LightRow> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        LightRow row;
        row.id = sqlite3_column_int64(st, 0);
        row.score = sqlite3_column_type(st, 1) == SQLITE_NULL ? 0.0 : sqlite3_column_double(st, 1);
        row.rounded = round2(row.score);
        row.seen_key = seen_key(column_text(st, 2));
        row.decision = decision_of(st, 3);
        row.is_new = column_int(st, 4).value_or(0) != 0;
        row.salary_min = column_int(st, 5);
        row.salary_max = column_int(st, 6);
        row.company_id = column_int(st, 7);
        int next = 8;
        if (columns.priority_text || columns.context) {
            row.matched_keywords = decode_keywords(column_text(st, next++));
        }
        if (columns.priority_text) {
            row.company = std::string(column_text(st, next++));
            row.job_title = std::string(column_text(st, next++));
        }
        if (columns.context) {
            if (sqlite3_column_type(st, next) == SQLITE_NULL) {
                row.context_status = effective_context_status(db::Value(), row.matched_keywords);
            } else {
                row.context_status = std::string(column_text(st, next));
            }
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        throw db::Error(rc, sqlite3_errmsg(conn.handle()));
    }
    return rows;
}

} // namespace huntloom::results
