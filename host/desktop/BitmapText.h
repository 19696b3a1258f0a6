#pragma once
// Labels for the host's own overlays (the ad stand-in), drawn from a tiny
// built-in 5x7 font so the host needs no font or asset of its own.
#include <string>

namespace pb {
class Sprite;
}

namespace tt::host {

// Sprite showing `text` (A-Z, 0-9, space and a few signs) in white, each font
// pixel `scale` texels wide. Works without GL (size only).
pb::Sprite* makeLabel(const std::string& text, int scale);

}  // namespace tt::host
