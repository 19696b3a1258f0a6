#include "engine/platform/network/curl/CurlTransport.h"

#include <curl/curl.h>

#include <mutex>

namespace pb::net {

namespace {

struct Job {
    const TransferRequest* req;
    uint64_t received = 0;
    bool tooLarge = false;
    bool sinkFailed = false;
};

size_t onWrite(char* data, size_t size, size_t n, void* user) {
    auto* job = static_cast<Job*>(user);
    size_t len = size * n;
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
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TransferResult CurlTransport::perform(const TransferRequest& req) {
    TransferResult r;
    if (!isFetchableUrl(req.url)) {
        r.error = "only http and https addresses are fetched";
        return r;
    }
    CURL* c = curl_easy_init();
    if (!c) {
        r.error = "cannot start a transfer";
        return r;
    }
    Job job{&req};
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, req.connectTimeout > 0 ? req.connectTimeout : 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, req.totalTimeout > 0 ? req.totalTimeout : 0L);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &job);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "tinytown");

    CURLcode res = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);

    if (res == CURLE_OK) {
        r.completed = true;
        r.status = status;
        return r;
    }
    if (job.tooLarge || res == CURLE_FILESIZE_EXCEEDED) r.error = "response larger than the limit";
    else if (job.sinkFailed) r.error = "cannot store the response";
    else if (res == CURLE_ABORTED_BY_CALLBACK) r.error = "cancelled";
    else r.error = errbuf[0] ? errbuf : curl_easy_strerror(res);
    return r;
}

}  // namespace pb::net
