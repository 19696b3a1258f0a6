/*
 * Plays back canned responses through the same calls a real transfer makes: progress, sink, then
 * result. One shared instance holds the table, so what setResponse() stores is what a later
 * perform() finds by exact URL.
 */
#include "engine/platform/network/null/NullTransport.h"

namespace pb::net {

std::shared_ptr<NullTransport> NullTransport::instance() {
    static auto t = std::make_shared<NullTransport>();
    return t;
}

void NullTransport::setResponse(const std::string& url, long status, const std::string& body) {
    std::lock_guard<std::mutex> lock(_mutex);
    _responses[url] = Canned{status, body};
}

void NullTransport::clear() {
    std::lock_guard<std::mutex> lock(_mutex);
    _responses.clear();
}

TransferResult NullTransport::perform(const TransferRequest& req) {
    TransferResult r;
    Canned c;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _responses.find(req.url);
        if (it == _responses.end()) {
            r.error = "no network (null backend)";
            return r;
        }
        // Copied so the lock is released before the callbacks run; they may then call
        // setResponse() or clear() without deadlock.
        c = it->second;
    }
    if (c.body.size() > req.maxBytes) {
        r.error = "response larger than the limit";
        return r;
    }
    if (req.progress) req.progress(c.body.size(), 0);
    // An empty body never reaches the sink but still completes.
    if (req.sink && !c.body.empty() && !req.sink(c.body.data(), c.body.size())) {
        r.error = "aborted";
        return r;
    }
    if (req.progress) req.progress(c.body.size(), c.body.size());
    r.completed = true;
    r.status = c.status;
    return r;
}

}  // namespace pb::net
