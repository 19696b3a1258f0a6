#pragma once
// Asynchronous HTTP GET. Requests run on worker threads; each completion runs
// on the main thread through the task queue. A completion never runs when its
// target has gone, or when the client was destroyed meanwhile. Use from the
// main thread. Only http and https are fetched; redirects only to the same
// host and port, at most 5. A body over the request's limit (16 MiB unless
// the request sets its own) fails.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/platform/network/WorkerPool.h"

namespace pb {

class HttpClient;
class HttpResponse;

class HttpRequest : public Ref {
public:
    enum class Type { GET, UNKNOWN };
    using Callback = std::function<void(HttpClient*, HttpResponse*)>;

    HttpRequest() = default;
    static HttpRequest* create();  // autoreleased
    bool init() { return true; }

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }
    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }
    void setRequestType(Type t) { _type = t; }
    Type getRequestType() const { return _type; }
    void setResponseCallback(Callback cb) { _callback = std::move(cb); }
    // Largest body accepted for this request; 0: the client's limit.
    void setMaxResponseBytes(uint64_t bytes) { _maxBytes = bytes; }
    uint64_t getMaxResponseBytes() const { return _maxBytes; }
    const Callback& getResponseCallback() const { return _callback; }
    // The completion is skipped once this object is destroyed. Not retained.
    void setTarget(Ref* target);
    bool hasTarget() const { return _hasTarget; }
    bool targetAlive() const { return !_hasTarget || !_target.expired(); }

private:
    std::string _url, _tag;
    Type _type = Type::GET;
    Callback _callback;
    WeakPtr<Ref> _target;
    bool _hasTarget = false;
    uint64_t _maxBytes = 0;
};

class HttpResponse : public Ref {
public:
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _request.get(); }
    // True only for a whole response with a 2xx status.
    bool isSucceed() const { return _succeed; }
    // HTTP status of a whole response; 0 when there was none (refused,
    // timed out, cut short, too large).
    long getResponseCode() const { return _code; }
    std::vector<char>* getResponseData() { return &_data; }
    std::string getResponseDataString() const { return std::string(_data.begin(), _data.end()); }
    const char* getErrorBuffer() const { return _error.c_str(); }

    void setResult(bool succeed, long code, std::vector<char> data, std::string error);

private:
    RefPtr<HttpRequest> _request;
    bool _succeed = false;
    long _code = 0;
    std::vector<char> _data;
    std::string _error;
};

class HttpClient {
public:
    static HttpClient* getInstance();
    // Drops requests in flight: their completions never run. The next
    // getInstance() makes a new client. Main thread only.
    static void destroyInstance();

    void setTimeoutForConnect(int seconds) { _connectTimeout = seconds; }
    int getTimeoutForConnect() const { return _connectTimeout; }
    // Total time allowed for one request.
    void setTimeoutForRead(int seconds) { _totalTimeout = seconds; }
    int getTimeoutForRead() const { return _totalTimeout; }

    // Retains the request until its completion has run (or been dropped).
    void send(HttpRequest* request);

    static constexpr uint64_t kMaxResponseBytes = 16u << 20;

private:
    HttpClient();
    ~HttpClient();
    void complete(HttpRequest* request, bool completed, long status, std::vector<char> data, std::string error);

    int _connectTimeout = 10;
    int _totalTimeout = 10;
    std::shared_ptr<std::atomic<bool>> _cancelled;  // set by destroyInstance
    std::multimap<HttpRequest*, RefPtr<HttpRequest>> _inFlight;  // once per send
    net::WorkerPool _pool{4};
};

}  // namespace pb
