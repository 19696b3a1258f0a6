/*
 * Takes apart two kinds of plain list text and checks ids and addresses of the sort found in them.
 * parseStartList splits at bars and reads each field through fieldValue; parseExitList splits at
 * commas and looks for tags. A missing or malformed part leaves its place empty or unset and does
 * not stop the parse, so callers must check what they use, for instance with isValidAppId and
 * isFetchableUrl, which the parsers do not call.
 */
#include "game/ads/PromoLists.h"

#include <cctype>
#include <climits>

namespace promo {

namespace {

std::string cut(const std::string& s) { return s.size() > kMaxFieldBytes ? s.substr(0, kMaxFieldBytes) : s; }

// Value of "k=v": the text after the last "=", looking at no more than three.
std::string fieldValue(const std::string& field) {
    size_t pos = 0;
    // Without "=" the start stays 0 and the whole field is the value. "a=b" gives "b", and
    // "a=b=c=d=e" gives "d".
    size_t valueStart = 0;
    for (int n = 0; n < 3; ++n) {
        size_t eq = field.find('=', pos);
        if (eq == std::string::npos) break;
        valueStart = eq + 1;
        pos = eq + 1;
    }
    std::string v = field.substr(valueStart);
    // A fourth "=" ends the value.
    size_t extra = v.find('=');
    if (extra != std::string::npos && valueStart > 0) v.resize(extra);
    return cut(v);
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

}  // namespace

std::optional<int> parseDecimal(const std::string& raw) {
    std::string s = trimmed(raw);
    // Twelve characters hold the longest int with its sign and keep v far below the long long
    // limit, so the range check after the loop can be relied on. " 42 " gives 42; "4.2" and "+"
    // give nothing.
    if (s.empty() || s.size() > 12) return std::nullopt;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i >= s.size()) return std::nullopt;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    if (neg) v = -v;
    if (v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

StartList parseStartList(const std::string& text) {
    StartList out;
    size_t pos = 0;
    while (out.fieldCount < kStartFields) {
        size_t bar = text.find('|', pos);
        std::string field = text.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        // Even an empty text gives one field, with an empty value. fieldCount tells a missing
        // field from an empty one.
        out.values[out.fieldCount++] = fieldValue(field);
        if (bar == std::string::npos) break;
        pos = bar + 1;
    }
    // An exact match: "ON" or "1" counts as off.
    out.firstSwitchOn = trimmed(out.values[0]) == "on";
    out.secondSwitchOn = out.fieldCount > 1 && trimmed(out.values[1]) == "on";
    if (out.fieldCount > 2) out.useCase = parseDecimal(out.values[2]);
    if (out.fieldCount > 3) out.load = parseDecimal(out.values[3]);
    if (out.fieldCount > 4) out.show = parseDecimal(out.values[4]);
    if (out.fieldCount > 5) {
        const std::string& ids = out.values[5];
        size_t p = 0;
        for (int k = 0; k < kIds; ++k) {
            size_t comma = ids.find(',', p);
            // With fewer commas than ids the remaining places are left as they were.
            out.newAppIds[k] = trimmed(ids.substr(p, comma == std::string::npos ? std::string::npos : comma - p));
            if (comma == std::string::npos) break;
            p = comma + 1;
        }
    }
    if (out.fieldCount > 6) out.thumbImageUrl = trimmed(out.values[6]);
    if (out.fieldCount > 7) out.promoLink = trimmed(out.values[7]);
    if (out.fieldCount > 8) out.promoImageUrl = trimmed(out.values[8]);
    return out;
}

ExitList parseExitList(const std::string& text) {
    ExitList out;
    std::string pieces[kExitPieces];
    int count = 0;
    size_t pos = 0;
    while (count < kExitPieces) {
        size_t comma = text.find(',', pos);
        pieces[count++] = cut(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    // The two helpers differ on a missing tag: after gives an empty string, so the first id is
    // lost, while before gives the whole piece.
    auto after = [](const std::string& s, const char* tag) {
        size_t p = s.find(tag);
        return p == std::string::npos ? std::string() : s.substr(p + std::string(tag).size());
    };
    auto before = [](const std::string& s, const char* tag) {
        size_t p = s.find(tag);
        return p == std::string::npos ? s : s.substr(0, p);
    };
    if (count > 0) out.ids[0] = trimmed(after(pieces[0], "<ids>"));
    if (count > 1) out.ids[1] = trimmed(pieces[1]);
    if (count > 2) out.ids[2] = trimmed(pieces[2]);
    if (count > 3) {
        const std::string& last = pieces[3];
        out.ids[3] = trimmed(before(last, "</ids>"));
        size_t a = last.find("<img>");
        if (a != std::string::npos) {
            // 5 is the length of "<img>". For "d</ids><img>u</img>" a is 7 and b is 13, so one
            // character from 12 is taken. Without a closing tag imageUrl stays unset.
            size_t b = last.find("</img>", a + 5);
            if (b != std::string::npos) out.imageUrl = trimmed(last.substr(a + 5, b - a - 5));
        }
    }
    return out;
}

bool isValidAppId(const std::string& id) {
    if (id.empty() || id.size() > 200) return false;
    // unsigned char, because isalnum is undefined for negative values other than EOF.
    for (unsigned char c : id)
        if (!(std::isalnum(c) || c == '_' || c == '.')) return false;
    return true;
}

bool isFetchableUrl(const std::string& url) {
    if (url.size() > kMaxFieldBytes) return false;
    size_t hostStart;
    if (url.rfind("http://", 0) == 0)
        hostStart = 7;
    else if (url.rfind("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    if (url.size() <= hostStart || url[hostStart] == '/') return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

}  // namespace promo
