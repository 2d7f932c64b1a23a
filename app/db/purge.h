#pragma once

#include "db/database.h"

#include <cstdint>

namespace huntloom::db {

// Deletes undecided and rejected matches last seen more than `days` days ago. Saved and applied
// matches are never removed by age, and neither are the items of the active review session.
// Returns the number of matches deleted; their job contexts and session items go with them.
std::int64_t purge_old_matches(int days, Connection& conn);

} // namespace huntloom::db
