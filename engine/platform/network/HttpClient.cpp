/*
 * Runs GET requests on a worker pool and delivers each result to the request's callback on the
 * main thread. send() stores a reference in _inFlight and posts the transfer; the worker passes
 * its result through InFlight::finish() to complete(), which takes that reference back and builds
 * the response. Workers carry the request only as a raw pointer and never read it, so its fields
 * and _inFlight stay with the main thread. The cancelled flag is shared and outlives the client,
 * so closures test it before touching the client.
 */
#include "engine/platform/network/HttpClient.h"

#include "engine/base/Assert.h"
#include "engine/base/Log.h"
#include "engine/base/TaskQueue.h"
#include "engine/platform/network/InFlight.h"
#include "engine/platform/network/Transport.h"
#include "engine/platform/trace/Trace.h"

namespace pb {

namespace {
HttpClient* g_client = nullptr;
}

HttpRequest* HttpRequest::create() { return createObject<HttpRequest>(); }

// _hasTarget tells "no target was set" from "the target has gone", since the weak pointer is empty
// in both cases. Passing null removes the condition, and targetAlive() is then true.
void HttpRequest::setTarget(Ref* target) {
    _target = WeakPtr<Ref>(target);
    _hasTarget = target != nullptr;
}

HttpResponse::HttpResponse(HttpRequest* request) : _request(request) {}

HttpResponse::~HttpResponse() = default;

void HttpResponse::setResult(bool succeed, long code, std::vector<char> data, std::string error) {
    _succeed = succeed;
    _code = code;
    _data = std::move(data);
    _error = std::move(error);
}

HttpClient* HttpClient::getInstance() {
    PB_ASSERT_MAIN_THREAD("HttpClient");
    if (!g_client) g_client = new HttpClient();
    return g_client;
}

void HttpClient::destroyInstance() {
    PB_ASSERT_MAIN_THREAD("HttpClient::destroyInstance");
    delete g_client;
    g_client = nullptr;
}

HttpClient::HttpClient() : _cancelled(std::make_shared<std::atomic<bool>>(false)) {}

HttpClient::~HttpClient() {
    // The flag must be up before the pool stops and members go, because closures capture this and
    // rely on the flag alone to know whether it is still valid.
    _cancelled->store(true);
    _pool.stop();
    // Completions already posted see the flag and do nothing; the requests
    // they would have released are released here.
    _inFlight.clear();
}

void HttpClient::send(HttpRequest* request) {
    PB_ASSERT_MAIN_THREAD("HttpClient::send");
    if (!request) return;
    // Sending the same request twice adds two entries, and each completion removes one, so the
    // request stays held until both are through.
    _inFlight.emplace(request, request);

    net::TransferRequest job;
    job.url = request->getUrl();
    job.connectTimeout = _connectTimeout;
    job.totalTimeout = _totalTimeout;
    uint64_t own = request->getMaxResponseBytes();
    // A request can lower the limit but not raise it: 1000 stays 1000, while 0 or 32 MiB gives 16
    // MiB.
    job.maxBytes = own > 0 && own < kMaxResponseBytes ? own : kMaxResponseBytes;
    auto cancelled = _cancelled;
    auto transport = net::transport();
    auto ticket = net::InFlight::begin();
    _pool.post([this, request, job = std::move(job), cancelled, transport, ticket]() mutable {
        // Shared so that the sink and the later completion use one buffer, however often their
        // closures are copied.
        auto body = std::make_shared<std::vector<char>>();
        job.sink = [body](const char* d, size_t n) {
            body->insert(body->end(), d, d + n);
            return true;
        };
        job.cancel = cancelled.get();
        net::TransferResult r;
        if (job.url.empty() || !net::isFetchableUrl(job.url)) r.error = "only http and https addresses are fetched";
        else r = transport->perform(job);
        if (cancelled->load()) return;
        net::InFlight::finish(ticket, [this, request, r, body, cancelled]() mutable {
            if (cancelled->load()) return;  // client destroyed; it released the request
            complete(request, r.completed, r.status, std::move(*body), r.error);
        });
    });
}

void HttpClient::complete(HttpRequest* request, bool completed, long status, std::vector<char> data,
                          std::string error) {
    PB_ASSERT_MAIN_THREAD("HttpClient completion");
    // Held to the end of the completion, whatever the callback releases.
    RefPtr<HttpRequest> held;
    if (auto it = _inFlight.find(request); it != _inFlight.end()) {
        // Taken out before the callback runs, so a callback may send the same request again and
        // get an entry of its own.
        held = std::move(it->second);
        _inFlight.erase(it);
    }
    // A complete 404 gives code 404, ok false and keeps its body. An incomplete transfer gives
    // code 0 and loses any partial body.
    long code = completed ? status : 0;
    bool ok = completed && status >= 200 && status < 300;
    if (!completed) {
        data.clear();
        logWarning("HttpClient: %s failed: %s", request->getUrl().c_str(), error.c_str());
    } else if (!ok) {
        error = "HTTP status " + std::to_string(status);
    }
    Trace::event("http").str("url", request->getUrl()).str("tag", request->getTag()).integer("status", code)
        .boolean("ok", ok).emit();

    // The target is checked now rather than at send time, as it may have been destroyed during the
    // transfer.
    if (request->getResponseCallback() && request->targetAlive()) {
        auto response = RefPtr<HttpResponse>::adopt(new HttpResponse(request));
        response->setResult(ok, code, std::move(data), std::move(error));
        request->getResponseCallback()(this, response.get());
    }
}

}  // namespace pb
