/*
 * Asks the promotion host for two text lists, keeps them in the key-value store and downloads the
 * pictures they name. callForLinks sends the requests; the two completion handlers store and parse
 * the bodies, then pass picture addresses to startPicture, which goes through downloadImageFromUrl
 * to the downloader. The downloader answers in successCallback or errorCallback, which settle a
 * completion flag and a path for the picture in the store. exitMenu and loadAd read their part
 * from that store, not from this object. Requests and downloads finish later, so their callbacks
 * hold weak pointers to the instance.
 */
#include "game/ads/Promotion.h"

#include <cstdio>
#include <filesystem>
#include <tuple>
#include <utility>

#include "engine/base/Log.h"
#include "engine/platform/Utf8.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/network/Downloader.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/renderer/Image.h"
#include "game/ads/PromoLists.h"
#include "game/app/GameConfig.h"
#include "game/app/StoredSettings.h"

Promotion* Promotion::s_instance = nullptr;

namespace {
constexpr const char* kExitImage = "exitImage.png";
constexpr const char* kAdImage = "adImage.png";
constexpr const char* kThumbImage = "newImage.png";
constexpr const char* kExitBatch = "exitLoader";
constexpr const char* kPromoBatch = "promotionLoader";
constexpr const char* kThumbBatch = "thumbLoader";

pb::KeyValueStore* store() { return pb::KeyValueStore::getInstance(); }

// The list body, or nothing when the request failed or the body is not a list.
bool listBody(pb::HttpResponse* response, std::string& out) {
    // Anything but 200 counts as a failure, so an error page is not stored as a list.
    if (!response || response->getResponseCode() != 200) return false;
    std::string body = response->getResponseDataString();
    // Measured on the raw body, before sanitizing: 16384 bytes pass, 16385 do not.
    if (body.size() > Promotion::kMaxListBytes) {
        pb::log("promotion: list of %zu bytes refused", body.size());
        return false;
    }
    out = pb::utf8::sanitize(body);
    return true;
}
}  // namespace

Promotion* Promotion::instance() {
    // The "started" flags belong to the instance, so one made after destroyInstance may fetch the
    // pictures again.
    if (!s_instance) s_instance = new Promotion();
    return s_instance;
}

// adopt takes over the count of one that came from new without adding another, so the end of this
// function gives that count up.
void Promotion::destroyInstance() {
    // Cleared first, so nothing reaches the instance while it goes.
    auto gone = pb::RefPtr<Promotion>::adopt(std::exchange(s_instance, nullptr));
}

Promotion::Promotion() {
    // A download cut short by the end of the last run leaves its ".part".
    const std::string dir = pb::FileUtils::getInstance()->getWritablePath();
    for (const char* file : {kExitImage, kAdImage, kThumbImage}) {
        std::error_code ec;
        // The error_code form does not throw; for a missing file it returns false and nothing is
        // logged.
        if (std::filesystem::remove(dir + file + std::string(".part"), ec))
            pb::log("promotion: removed the unfinished %s.part", file);
    }
    downloader.reset(pb::Downloader::create());
    if (downloader) {
        downloader->setMaxFileSize(kMaxPictureBytes);
        downloader->setTotalTimeout(30);
        // The instance holds the downloader and the downloader holds these callbacks. A strong
        // reference in them would close a ring and keep both alive.
        pb::WeakPtr<Promotion> self(this);
        downloader->onFileTaskSuccess = [self](const std::string& src, const std::string& path, const std::string& id) {
            if (auto* me = self.get()) me->successCallback(src, path, id);
        };
        downloader->onTaskError = [self](const pb::DownloadError& e) {
            if (auto* me = self.get()) me->errorCallback(e);
        };
        downloader->onTaskProgress = [self](double total, double done, const std::string& url, const std::string& id) {
            if (auto* me = self.get()) me->progressCallback(total, done, url, id);
        };
    }
}

Promotion::~Promotion() = default;

std::string Promotion::listUrl(const char* path) {
    const std::string& host = GameConfig::getPromotionHost();
    if (host.empty()) return "";
    // Joined as they stand. The list paths start without a slash, so the host string has to end
    // with one.
    return host + path;
}

// Static because exitMenu sends its own request through it, with itself as target. True means no
// more than that the request was sent; a failed transfer shows up later, in the completion.
bool Promotion::requestList(const char* path, pb::Ref* target,
                            std::function<void(pb::HttpClient*, pb::HttpResponse*)> completion) {
    std::string url = listUrl(path);
    if (url.empty()) return false;
    if (!promo::isFetchableUrl(url)) {
        pb::log("promotion: host gives no http address: %s", url.c_str());
        return false;
    }
    auto* client = pb::HttpClient::getInstance();
    client->setTimeoutForConnect(kConnectTimeout);
    auto* req = pb::HttpRequest::create();
    req->setUrl(url);
    req->setRequestType(pb::HttpRequest::Type::GET);
    req->setTag(kRequestTag);
    req->setMaxResponseBytes(kMaxListBytes);
    req->setResponseCallback(std::move(completion));
    if (target) req->setTarget(target);
    client->send(req);
    return true;
}

void Promotion::callForLinks() {
    if (GameConfig::getPromotionHost().empty()) return;
    pb::WeakPtr<Promotion> self(this);
    // Turns a member handler into a completion that does nothing once the instance is gone.
    auto bound = [self](void (Promotion::*handler)(pb::HttpClient*, pb::HttpResponse*)) {
        return [self, handler](pb::HttpClient* c, pb::HttpResponse* r) {
            if (auto* me = self.get()) (me->*handler)(c, r);
        };
    };
    // Once the exit picture is complete this class stops asking for its list; from then on
    // exitMenu requests it when it opens.
    if (!store()->getBoolForKey(key::downloadExitImageComplete, false))
        requestList(kExitListPath, this, bound(&Promotion::onHttpRequestCompleted));
    // Both flags must be set to skip the start list. A failed list clears laodingImages, so the
    // next call asks again even with the ad picture complete.
    if (!(store()->getBoolForKey(key::downloadAdImageComplete, false) && store()->getBoolForKey(key::laodingImages, false)))
        requestList(kStartListPath, this, bound(&Promotion::onHttpRequestCompleted2));
}

void Promotion::onHttpRequestCompleted(pb::HttpClient*, pb::HttpResponse* response) {
    std::string body;
    // On failure the list stored earlier stays in place; only the loading flag changes.
    if (!listBody(response, body)) {
        store()->setBoolForKey(key::laodingImages, false);
        return;
    }
    store()->setStringForKey(key::rulesExitMetaResponce, body);
    // Parsed from the stored copy, so the members and the store come from the same text.
    promo::ExitList list = promo::parseExitList(store()->getStringForKey(key::rulesExitMetaResponce, kStoredNull));
    for (int i = 0; i < 4; ++i) exitIds[i] = list.ids[i];
    exitImageUrl = list.imageUrl;
    // Called for an empty address too: startPicture refuses it with a log line, and the stored
    // flag and path stay as they were.
    downLoadImageExit();
}

void Promotion::onHttpRequestCompleted2(pb::HttpClient*, pb::HttpResponse* response) {
    std::string body;
    if (!listBody(response, body)) {
        store()->setBoolForKey(key::laodingImages, false);
        return;
    }
    store()->setStringForKey(key::rulesMetaResponce, body);
    promo::StartList list = promo::parseStartList(store()->getStringForKey(key::rulesMetaResponce, kStoredNull));
    for (int i = 0; i < 9; ++i) startFields[i] = list.values[i];
    firstSwitchOn = list.firstSwitchOn;
    secondSwitchOn = list.secondSwitchOn;
    // A value that is not a decimal integer keeps what is stored.
    if (list.useCase) store()->setIntegerForKey(key::useCase, useCase = *list.useCase);
    // Stored as sent, even when negative or huge. loadAd::clampTiming bounds load and show when
    // they are read, so a new reader has to do the same.
    if (list.load) store()->setIntegerForKey(key::load, load = *list.load);
    if (list.show) store()->setIntegerForKey(key::show, show = *list.show);
    thumbImageUrl = list.thumbImageUrl;
    // An empty field means no picture; testing here avoids the refusal that startPicture would
    // log.
    if (!thumbImageUrl.empty()) downLoadImageThumb();
    for (int i = 0; i < 4; ++i) promoIds[i] = list.newAppIds[i];
    promoLink = list.promoLink;
    promoImageUrl = list.promoImageUrl;
    if (!promoImageUrl.empty()) downLoadImagePro();
}

namespace {
// What startPicture needs to know about one picture. The first two point into the Promotion,
// because a free function cannot reach its private members; the job lives just for that call, so
// they do not outlast it.
struct PictureJob {
    bool* started;
    const std::string* url;
    const char* file;
    const char* completeKey;
    const char* pathKey;
    const char* batch;
};
}  // namespace

// Starts a picture at most once per instance. The flag is set after the address check, so a
// refused address leaves the picture open for a later list, while a failed download is not tried
// again until there is a new instance.
static void startPicture(Promotion* p, const PictureJob& job) {
    if (*job.started) return;
    if (!promo::isFetchableUrl(*job.url)) {
        pb::log("promotion: not fetching %s from a non-http address", job.file);
        return;
    }
    *job.started = true;
    // Switched off before the transfer starts, so a reader of the flag does not take an old or
    // missing file for a finished one. The path is stored ahead of the file and means nothing
    // until the flag is on.
    store()->setBoolForKey(job.completeKey, false);
    store()->setStringForKey(job.pathKey, pb::FileUtils::getInstance()->getWritablePath() + job.file);
    p->downloadImageFromUrl({*job.url}, {job.file}, job.batch);
}

// The batch name given here comes back as the custom id in successCallback, which maps it to the
// same file and keys. A change to one of these triples must be made there and in errorCallback as
// well.
void Promotion::downLoadImageExit() {
    startPicture(this, {&exitImageStarted, &exitImageUrl, kExitImage, key::downloadExitImageComplete,
                        key::exitImagePath, kExitBatch});
}

void Promotion::downLoadImagePro() {
    startPicture(this, {&adImageStarted, &promoImageUrl, kAdImage, key::downloadAdImageComplete, key::adImagePath,
                        kPromoBatch});
}

void Promotion::downLoadImageThumb() {
    startPicture(this, {&thumbImageStarted, &thumbImageUrl, kThumbImage, key::downloadThumbImageComplete,
                        key::newImagePath, kThumbBatch});
}

void Promotion::downloadImageFromUrl(const std::vector<std::string>& urls, const std::vector<std::string>& fileNames,
                                     const std::string& batchId) {
    if (!downloader) return;
    store()->setBoolForKey(key::laodingImages, true);
    const std::string dir = pb::FileUtils::getInstance()->getWritablePath();
    pb::DownloadUnits units;
    // Stops at the shorter list: three addresses with two names give at most two units.
    for (size_t i = 0; i < urls.size() && i < fileNames.size(); ++i) {
        const std::string& name = fileNames[i];
        // Only the three fixed picture names, straight in the writable folder.
        if (name != kExitImage && name != kAdImage && name != kThumbImage) continue;
        // Repeated because this method is public and can be reached without startPicture.
        if (!promo::isFetchableUrl(urls[i])) continue;
        // Keyed by address, so an address given twice in one call keeps the later file name. The
        // address is also the unit's own id, which sets it apart from the batch name.
        units[urls[i]] = pb::DownloadUnit{urls[i], dir + name, urls[i]};
    }
    if (units.empty()) return;
    downloader->downloadAsync(units, batchId);
    downloader->setConnectionTimeout(kConnectTimeout);
}

// Checks run from cheap to costly: file size, then the size stated in the PNG header, then a full
// decode. The limits themselves pass, so 2048 by 2048 is accepted and 2049 by 10 is not.
bool Promotion::isUsablePicture(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > kMaxPictureBytes) return false;
    int w = 0, h = 0;
    // Must come before the decode: a file of a few kilobytes can state enormous sides, and
    // decoding it would claim the memory. At four bytes a pixel the largest accepted picture takes
    // 16 MiB.
    if (!pb::Image::readPngSize(path, w, h) || w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide)
        return false;
    pb::Image image;
    return image.initWithFile(path);
}

// Acts on the batch name and rebuilds the path from the fixed file name, ignoring the path it is
// handed. A finished transfer is not enough: the completion flag goes on after the file has passed
// isUsablePicture.
void Promotion::successCallback(const std::string&, const std::string&, const std::string& customId) {
    ++callbackCount;
    const char* completeKey = nullptr;
    const char* pathKey = nullptr;
    const char* file = nullptr;
    if (customId == kExitBatch) {
        completeKey = key::downloadExitImageComplete, pathKey = key::exitImagePath, file = kExitImage;
    } else if (customId == kPromoBatch) {
        completeKey = key::downloadAdImageComplete, pathKey = key::adImagePath, file = kAdImage;
    } else if (customId == kThumbBatch) {
        completeKey = key::downloadThumbImageComplete, pathKey = key::newImagePath, file = kThumbImage;
    } else {
        return;  // one file of a batch; the batch call follows
    }
    std::string path = pb::FileUtils::getInstance()->getWritablePath() + file;
    if (!isUsablePicture(path)) {
        pb::log("promotion: %s is not a usable picture, using the default look", file);
        // File, path and flag are undone together, so the store does not name a picture that
        // failed the check.
        std::remove(path.c_str());
        store()->setStringForKey(pathKey, kStoredNull);
        store()->setBoolForKey(completeKey, false);
        return;
    }
    store()->setBoolForKey(completeKey, true);
}

void Promotion::errorCallback(const pb::DownloadError& error) {
    ++callbackCount;
    pb::log("promotion: download failed: %s", error.message.c_str());
    // The failed picture is not there: its path must not point at nothing.
    const std::string dir = pb::FileUtils::getInstance()->getWritablePath();
    // Matched by full storage path, since a unit's id is its address and does not tell which
    // picture it was. A path that fits none of the three changes nothing in this loop.
    for (auto [file, pathKey, completeKey] : {std::tuple{kExitImage, key::exitImagePath, key::downloadExitImageComplete},
                                              std::tuple{kAdImage, key::adImagePath, key::downloadAdImageComplete},
                                              std::tuple{kThumbImage, key::newImagePath, key::downloadThumbImageComplete}}) {
        if (error.storagePath == dir + file) {
            store()->setStringForKey(pathKey, kStoredNull);
            store()->setBoolForKey(completeKey, false);
        }
    }
    if (callbackCount == 1) {
        store()->setStringForKey(key::rulesExitMetaResponce, kStoredNull);
        store()->setBoolForKey(key::downloadExitImageComplete, false);
    } else if (callbackCount == 2) {
        store()->setStringForKey(key::rulesMetaResponce, kStoredNull);
        store()->setBoolForKey(key::downloadAdImageComplete, false);
    }
}

void Promotion::progressCallback(double, double, const std::string&, const std::string&) {}
