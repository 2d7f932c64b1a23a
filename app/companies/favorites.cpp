/*
 * Forwards a company's star change to the priorities module so its priority row follows.
 */
#include "companies/favorites.h"

#include "engine/priorities/priorities.h"

namespace huntloom::companies {

void sync_priority_with_star(std::int64_t company_id, bool favorite, db::Connection& conn)
{
    priorities::sync_from_favorite(company_id, favorite, conn);
}

} // namespace huntloom::companies
