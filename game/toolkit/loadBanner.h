#pragma once
// Root of the game's layer hierarchy: squeezes a scene layer below a banner
// whose height the Java side reported, or asks for a banner.
#include "engine/scene/Layer.h"

namespace pb {
class Ref;
}

class loadBanner : public pb::Layer {
public:
    loadBanner();
    virtual ~loadBanner();

    // Squeeze `layer` below a known banner ("scaleY"), else request one when
    // "bannerAllowed"; otherwise nothing.
    void setSceneScale(pb::Layer* layer);
    // Like setSceneScale, but requests a banner whenever no height is known.
    void loadBannerAd(pb::Layer* layer);
    // The banner request ("loadAdMobBanner"); not the node scale.
    void setScale();
    using pb::Node::setScale;
    // Vertical scale back to 1.
    void stretchBack(pb::Layer* layer);
    // Bound to the banner reply; the bridge handles the reply itself.
    void returnFromBanner(pb::Node* sender, pb::Ref* data);

    pb::Layer* getBannerLayer() const { return bannerLayer; }

    // Floor of the squeeze, whatever banner height Java reports.
    static constexpr float kMinSceneScale = 0.5f;

protected:
    pb::Layer* bannerLayer = nullptr;
};
