/*
 * Runs one blocking HTTP transfer through libcurl. perform() checks the address, then requests it
 * in a loop, one pass per redirect hop, while libcurl calls back into onWrite for body bytes and
 * onProgress for cancellation and progress. Both callbacks share a single Job on perform()'s
 * stack, and the flags left there let perform() name the cause once libcurl returns. Each call
 * makes its own easy handle.
 */
#include "engine/platform/network/curl/CurlTransport.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>
#include <string>

namespace pb::net {

namespace {

// Outlives the single hops of one perform() call. The flags are needed because both ways onWrite
// stops a transfer reach perform() as the same libcurl write error.
struct Job {
    const TransferRequest* req;
    CURL* curl = nullptr;
    uint64_t received = 0;
    bool tooLarge = false;
    bool sinkFailed = false;
};

bool isRedirectStatus(long status) { return status >= 300 && status < 400; }

// libcurl fails the transfer when the returned count differs from len. With maxBytes 100 and 90
// received, a piece of 10 passes; one of 11 is refused whole, before the sink sees it.
size_t onWrite(char* data, size_t size, size_t n, void* user) {
    auto* job = static_cast<Job*>(user);
    size_t len = size * n;
    long status = 0;
    curl_easy_getinfo(job->curl, CURLINFO_RESPONSE_CODE, &status);
    if (isRedirectStatus(status)) return len;  // a redirect's own body is not the answer
    if (job->received + len > job->req->maxBytes) {
        job->tooLarge = true;
        return 0;  // aborts with CURLE_WRITE_ERROR
    }
    job->received += len;
    if (job->req->sink && !job->req->sink(data, len)) {
        job->sinkFailed = true;
        return 0;
    }
    return len;
}

// Scheme (http or https), host and port of an address; false when it has none.
bool origin(const std::string& url, std::string& out) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    // These start null because the && chain below may stop early, and curl_free accepts null.
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    ok = ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
         curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
         curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (ok) {
        std::string sc = scheme;
        for (auto& ch : sc) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string h = host;
        for (auto& ch : h) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        ok = sc == "http" || sc == "https";
        out = h + ":" + port;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
    return ok;
}

// A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which perform() reports as
// "cancelled".
int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* job = static_cast<Job*>(user);
    if (job->req->cancel && job->req->cancel->load(std::memory_order_relaxed)) return 1;
    if (job->req->progress && dlnow > 0)
        job->req->progress(static_cast<uint64_t>(dltotal), static_cast<uint64_t>(dlnow));
    return 0;
}

}  // namespace

CurlTransport::CurlTransport() {
    static std::once_flag once;
    // Global setup must come before the first easy handle, and only once however many transports
    // are made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TransferResult CurlTransport::perform(const TransferRequest& req) {
    TransferResult r;
    if (!isFetchableUrl(req.url)) {
        r.error = "only http and https addresses are fetched";
        return r;
    }
    std::string start;
    if (!origin(req.url, start)) {
        r.error = "not an http or https address";
        return r;
    }
    CURL* c = curl_easy_init();
    if (!c) {
        r.error = "cannot start a transfer";
        return r;
    }
    Job job{&req, c};
    char errbuf[CURL_ERROR_SIZE] = {0};
    // Redirects are followed here, one hop at a time, and only to the same
    // host and port: a list or picture address cannot send us elsewhere.
    std::string url = req.url;
    CURLcode res = CURLE_OK;
    long status = 0;
    for (int hop = 0;; ++hop) {
        // Reset clears every option but keeps live connections, so a hop can reuse one; all
        // options must therefore be set again on each pass.
        curl_easy_reset(c);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for timeouts, which is unsafe on worker threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, req.connectTimeout > 0 ? req.connectTimeout : 0L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, req.totalTimeout > 0 ? req.totalTimeout : 0L);
        // Refuses early when the server declares a length; onWrite enforces the limit when it does
        // not.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.maxBytes));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &job);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &job);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "tinytown");

        res = curl_easy_perform(c);
        status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (res != CURLE_OK || !isRedirectStatus(status)) break;
        char* location = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (!location) break;  // a 3xx without a place to go is the answer
        // location belongs to the handle, so it is copied before the handle is reused or cleaned
        // up.
        std::string next = location, nextOrigin;
        // Hops 0 to 4 may each follow a redirect; a sixth redirect answer, at hop 5, fails.
        if (hop >= kMaxRedirects) {
            curl_easy_cleanup(c);
            r.error = "more than " + std::to_string(kMaxRedirects) + " redirects";
            return r;
        }
        if (!isFetchableUrl(next) || !origin(next, nextOrigin) || nextOrigin != start) {
            curl_easy_cleanup(c);
            r.error = "redirect to another host, port or scheme refused";
            return r;
        }
        url = next;
    }
    curl_easy_cleanup(c);

    if (res == CURLE_OK) {
        // Any full answer counts as completed, a 404 included; callers must look at status.
        r.completed = true;
        r.status = status;
        return r;
    }
    // The Job flags are tested before libcurl's own text, which would only speak of a write error.
    if (job.tooLarge || res == CURLE_FILESIZE_EXCEEDED) r.error = "response larger than the limit";
    else if (job.sinkFailed) r.error = "cannot store the response";
    else if (res == CURLE_ABORTED_BY_CALLBACK) r.error = "cancelled";
    else r.error = errbuf[0] ? errbuf : curl_easy_strerror(res);
    return r;
}

}  // namespace pb::net
