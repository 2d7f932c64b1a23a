#pragma once

// Routes under /api/apply-kit: a job's stored description (the job context), read, pasted by the
// user, or read again from the posting page.

#include "api/app_context.h"
#include "http/router.h"

#include <functional>
#include <memory>

namespace huntloom::fetch {
class Session;
}

namespace huntloom::api {

struct ApplyKitRouteOptions
{
    // How a posting page is fetched (fetch::create_session when empty); tests point it at fakes.
    std::function<std::unique_ptr<fetch::Session>()> make_session;
};

void add_apply_kit_routes(http::Router& router, AppContext& app, ApplyKitRouteOptions options = {});

} // namespace huntloom::api
