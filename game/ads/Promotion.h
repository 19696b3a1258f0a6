#pragma once
// Fetches the promotion server's start and exit lists into the stored
// settings and downloads up to three pictures into the writable folder. One
// instance per process. Does nothing while no promotion host is set
// (GameConfig::setPromotionHost).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace pb {
class HttpClient;
class HttpResponse;
class Downloader;
struct DownloadError;
}  // namespace pb

class Promotion : public pb::Ref {
public:
    static constexpr const char* kExitListPath = "kelpoworks_extra/universal/back_exit.xml";
    static constexpr const char* kStartListPath = "kelpoworks_extra/universal/start_universal_landscape.txt";
    static constexpr const char* kRequestTag = "Get Response";
    static constexpr int kConnectTimeout = 4;
    // Pictures above this are refused (bytes on the wire, pixels when decoded).
    static constexpr uint64_t kMaxPictureBytes = 4u << 20;
    static constexpr int kMaxPictureSide = 2048;
    // The lists are a few hundred bytes: a longer answer is cut off at this.
    static constexpr uint64_t kMaxListBytes = 16u << 10;

    static Promotion* instance();
    // Drops the instance (tests; a fresh run).
    static void destroyInstance();

    void callForLinks();
    void onHttpRequestCompleted(pb::HttpClient* client, pb::HttpResponse* response);   // exit list
    void onHttpRequestCompleted2(pb::HttpClient* client, pb::HttpResponse* response);  // start list
    void downLoadImageExit();
    void downLoadImagePro();
    void downLoadImageThumb();
    void downloadImageFromUrl(const std::vector<std::string>& urls, const std::vector<std::string>& fileNames,
                              const std::string& batchId);
    void successCallback(const std::string& sourceUrl, const std::string& storagePath, const std::string& customId);
    void errorCallback(const pb::DownloadError& error);
    void progressCallback(double total, double downloaded, const std::string& url, const std::string& customId);

    // GET of a list path on the promotion host with the list tag and timeout;
    // the completion is skipped once `target` is gone. False when no host is set.
    static bool requestList(const char* path, pb::Ref* target,
                            std::function<void(pb::HttpClient*, pb::HttpResponse*)> completion);
    // Full URL of a list path on the promotion host ("" when no host is set).
    static std::string listUrl(const char* path);
    // True when the file decodes as a PNG within the size limits.
    static bool isUsablePicture(const std::string& path);

    int getCallbackCount() const { return callbackCount; }

    ~Promotion() override;

private:
    Promotion();

    pb::RefPtr<pb::Downloader> downloader;
    int callbackCount = 0;
    bool exitImageStarted = false, adImageStarted = false, thumbImageStarted = false;
    std::string exitIds[4], exitImageUrl;
    std::string startFields[9];
    std::string promoIds[4], thumbImageUrl, promoLink, promoImageUrl;
    int useCase = 0, load = 0, show = 0;
    bool firstSwitchOn = false, secondSwitchOn = false;

    static Promotion* s_instance;  // holds the count of one it was made with; never released at exit
};
