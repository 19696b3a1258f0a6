#pragma once
// Entry functions of the two list-parser fuzz targets, shared with the corpus
// replay test. Each returns false when an invariant breaks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/ads/PromoLists.h"

namespace ttfuzz {

inline bool boundedField(const std::string& s) { return s.size() <= promo::kMaxFieldBytes; }

// A number parsed from a list prints back to the same number.
inline bool decimalStable(const std::optional<int>& v) {
    return !v || promo::parseDecimal(std::to_string(*v)) == v;
}

inline bool startListOne(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    promo::StartList l = promo::parseStartList(text);
    bool ok = l.fieldCount >= 1 && l.fieldCount <= promo::kStartFields;
    for (const auto& v : l.values) ok = ok && boundedField(v);
    for (const auto& id : l.newAppIds) {
        ok = ok && boundedField(id);
        // What passes the id check is safe to put into a store link.
        if (promo::isValidAppId(id)) ok = ok && id.find_first_of("/?&#:% \"'") == std::string::npos;
    }
    for (const std::string* u : {&l.thumbImageUrl, &l.promoLink, &l.promoImageUrl}) {
        ok = ok && boundedField(*u);
        if (promo::isFetchableUrl(*u))
            ok = ok && (u->rfind("http://", 0) == 0 || u->rfind("https://", 0) == 0) &&
                 u->find_first_of(" \r\n\t") == std::string::npos;
    }
    ok = ok && decimalStable(l.useCase) && decimalStable(l.load) && decimalStable(l.show);
    // Fields past the last one given stay empty.
    for (int i = l.fieldCount; i < promo::kStartFields; ++i) ok = ok && l.values[i].empty();
    return ok;
}

inline bool exitListOne(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    promo::ExitList l = promo::parseExitList(text);
    bool ok = boundedField(l.imageUrl);
    for (const auto& id : l.ids) ok = ok && boundedField(id);
    // The picture address comes from between the tags, never across them.
    ok = ok && l.imageUrl.find("</img>") == std::string::npos;
    return ok;
}

}  // namespace ttfuzz
