#pragma once

// A company's star and its company priority are kept in step.

#include "db/database.h"

#include <cstdint>

namespace huntloom::companies {

// A star adds the company's priority row (once; value the company's name, position the number of
// rows); removing the star deletes it. An unknown company is ignored. Runs on the caller's
// transaction.
void sync_priority_with_star(std::int64_t company_id, bool favorite, db::Connection& conn);

} // namespace huntloom::companies
