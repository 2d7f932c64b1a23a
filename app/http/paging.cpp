/*
 * Registers the two paging fields on a query schema, reads them back as a Page after validation,
 * and builds the list response body. For example, page 3 with size 50 gives offset 100, and
 * `has_more` holds while 150 is below the total.
 */
#include "http/paging.h"

#include <nlohmann/json.hpp>

namespace huntloom::http {

Schema& add_paging(Schema& query, std::int64_t default_size, std::int64_t max_size)
{
    query.add(Field::integer("page").default_int(1).min(1));
    // The schema's `max` takes a double, so the integer limit is converted.
    query.add(Field::integer("page_size").default_int(default_size).min(1).max(static_cast<double>(max_size)));
    return query;
}

Schema paging_schema(std::int64_t default_size, std::int64_t max_size)
{
    Schema query;
    add_paging(query, default_size, max_size);
    return query;
}

Page page_of(const Values& query)
{
    return Page{query.get_int("page"), query.get_int("page_size")};
}

nlohmann::ordered_json paged(
    std::string_view items_key,
    const nlohmann::ordered_json& items,
    std::int64_t total,
    const Page& page,
    bool with_page_fields)
{
    nlohmann::ordered_json body;
    body[std::string(items_key)] = items;
    body["total"] = total;
    if (with_page_fields) {
        body["page"] = page.page;
        body["page_size"] = page.page_size;
        // With page 2, size 50 and total 100, 100 < 100 is false, so the last full page reports no
        // more.
        body["has_more"] = page.has_more(total);
    }
    return body;
}

} // namespace huntloom::http
