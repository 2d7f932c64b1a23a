/*
 * Plays back queued answers per exact URL and records every request under one mutex. add appends
 * responses or transport errors to script_; send logs the request with the clock's steady time
 * (zero without a clock), serves the URL's queue in order through the counter in served_, and
 * answers an unscripted URL with 404.
 */
#include "support/fake_transport.h"

namespace huntloom::test {

void FakeTransport::add(const std::string& url, int status, std::string body, fetch::Headers headers)
{
    fetch::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    add(url, std::move(response));
}

void FakeTransport::add(const std::string& url, fetch::HttpResponse response)
{
    std::lock_guard lock(mutex_);
    script_[url].emplace_back(std::move(response));
}

void FakeTransport::add_error(
    const std::string& url, fetch::TransportFailure failure, std::string kind, std::string message)
{
    std::lock_guard lock(mutex_);
    script_[url].emplace_back(tl::unexpected(fetch::TransportError{failure, std::move(kind), std::move(message)}));
}

std::vector<FakeTransport::Recorded> FakeTransport::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeTransport::count(const std::string& url) const
{
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const Recorded& recorded : requests_) {
        n += recorded.request.url == url ? 1 : 0;
    }
    return n;
}

fetch::TransportResult FakeTransport::send(const fetch::HttpRequest& request)
{
    std::lock_guard lock(mutex_);
    requests_.push_back({request, clock_ != nullptr ? clock_->steady_now() : util::Clock::SteadyTime{}});
    auto found = script_.find(request.url);
    if (found == script_.end() || found->second.empty()) {
        fetch::HttpResponse missing;
        missing.status = 404;
        missing.url = request.url;
        return missing;
    }
    std::size_t& index = served_[request.url];
    // The index is clamped to the last entry, so with two answers queued the first three calls get
    // entries 0, 1 and 1.
    fetch::TransportResult answer = found->second[std::min(index, found->second.size() - 1)];
    ++index;
    // Only a successful answer with no URL is filled in, and only in this copy; the scripted entry
    // stays unchanged.
    if (answer && answer->url.empty()) {
        answer->url = request.url;
    }
    return answer;
}

} // namespace huntloom::test
