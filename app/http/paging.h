#pragma once

// Paging for lists that can grow: `page` (from 1) and `page_size` query parameters, validated like
// every other query field (a page below 1 or a size outside the route's range answers 422).
//
//   router.get("/api/things", handler).query(http::paging_schema(50, 200));
//   auto page = http::page_of(req.query_fields());   // LIMIT page.page_size OFFSET page.offset()
//   return http::json_response(http::paged("items", items, total, page, true));

#include "http/validation.h"
#include "http/values.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string_view>

namespace huntloom::http {

struct Page
{
    std::int64_t page = 1;
    std::int64_t page_size = 50;

    [[nodiscard]] std::int64_t offset() const { return (page - 1) * page_size; }
    // True when `page` × `page_size` is less than `total`.
    [[nodiscard]] bool has_more(std::int64_t total) const { return page * page_size < total; }
};

// Adds `page` (≥ 1, default 1) and `page_size` (1 … max_size, default default_size) to a schema.
Schema& add_paging(Schema& query, std::int64_t default_size, std::int64_t max_size);
Schema paging_schema(std::int64_t default_size, std::int64_t max_size);

[[nodiscard]] Page page_of(const Values& query);

// `{items_key: items, total}`, plus `page`, `page_size` and `has_more` when `with_page_fields`.
[[nodiscard]] nlohmann::ordered_json paged(
    std::string_view items_key,
    const nlohmann::ordered_json& items,
    std::int64_t total,
    const Page& page,
    bool with_page_fields);

} // namespace huntloom::http
