#pragma once
// Parsers for the promotion server's two lists, and the checks applied to
// what they carry. The lists come over plain HTTP: every field is cut to
// fixed limits and nothing in them is trusted.
#include <optional>
#include <string>

namespace promo {

inline constexpr int kStartFields = 9;
inline constexpr int kIds = 4;
inline constexpr int kExitPieces = 9;
inline constexpr size_t kMaxFieldBytes = 2048;  // longer values are cut

// "k=v|k=v|…": the value is the text after the last "=" (at most three "="
// per field count; a field with more is read up to its fourth).
struct StartList {
    int fieldCount = 0;
    std::string values[kStartFields];
    bool firstSwitchOn = false;   // field 0 == "on"
    bool secondSwitchOn = false;  // field 1 == "on"
    // Fields 2–4; empty when the value is not a decimal integer.
    std::optional<int> useCase, load, show;
    std::string newAppIds[kIds];  // field 5 split at ","
    std::string thumbImageUrl;    // field 6
    std::string promoLink;        // field 7
    std::string promoImageUrl;    // field 8
};
StartList parseStartList(const std::string& text);

// "<ids>a,b,c,d</ids><img>URL</img>".
struct ExitList {
    std::string ids[kIds];
    std::string imageUrl;
};
ExitList parseExitList(const std::string& text);

// Whole decimal integer in int range, optional sign, nothing else.
std::optional<int> parseDecimal(const std::string& s);
// Package-name shape: letters, digits, '_' and '.', not empty, bounded length.
bool isValidAppId(const std::string& id);
// Only http:// and https:// addresses with no control characters or spaces.
bool isFetchableUrl(const std::string& url);

}  // namespace promo
