/*
 * Brings the game up at launch: settles on a view, sets clock, frame rate and design size, adds
 * the search paths, then runs the first scene. The view comes first because the design size is set
 * on it, and the paths precede the scene so its files can be found while it is built. The
 * remaining hooks pass straight to the director or the view class.
 */
#include "game/app/AppDelegate.h"

#include "engine/base/Log.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/platform/trace/Trace.h"
#include "engine/renderer/GLView.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/app/StoredSettings.h"

#if __has_include("game/scenes/Policy.h")
#include "game/scenes/Policy.h"
// Set only when the scene's header exists; without it the game starts on an empty scene.
#define TT_HAVE_POLICY 1
#endif

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

void AppDelegate::initGLContextAttrs() {
    pb::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    pb::GLView::setGLContextAttrs(attrs);
}

void AppDelegate::setGLView(pb::GLView* view) { pb::Director::getInstance()->setOpenGLView(view); }

bool AppDelegate::applicationDidFinishLaunching() {
    auto* director = pb::Director::getInstance();
    auto* view = director->getOpenGLView();
    if (!view) {
        view = pb::GLView::createNull(pb::Size(kDesignWidth, kDesignHeight));
        view->setViewName("thisGame");
        director->setOpenGLView(view);
    }

    // Trace lines carry the simulated time.
    pb::Trace::setClock([] { return pb::Director::getInstance()->getTotalTime(); });
    director->setDisplayStats(false);
    director->setAnimationInterval(kAnimationInterval);
    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, pb::ResolutionPolicy::EXACT_FIT);

    auto* files = pb::FileUtils::getInstance();
    for (const char* path : {"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"})
        files->addSearchPath(path);

#ifdef TT_HAVE_POLICY
    pb::Scene* scene = Policy::createScene();
#else
    pb::Scene* scene = pb::Scene::create();
#endif
    // Clears a value an earlier run may have stored, before the scene starts running.
    pb::KeyValueStore::getInstance()->setBoolForKey(key::isAdLoaded, false);
    director->runWithScene(scene);
    return true;
}

void AppDelegate::applicationDidEnterBackground() { pb::Director::getInstance()->stopAnimation(); }

void AppDelegate::applicationWillEnterForeground() { pb::Director::getInstance()->startAnimation(); }

AppDelegate* appNativeInit() {
    pb::log("native init: creating the application");
    // Built on the first call and shared by later ones; the caller must not delete it.
    static AppDelegate app;
    return &app;
}
