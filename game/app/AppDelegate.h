#pragma once
// The application object: answers the engine's launch hooks. The host (the
// desktop program, a test, or the Android glue) makes the view it wants and
// hands it over before calling applicationDidFinishLaunching; without one a
// logic-only view named "thisGame" is made.
namespace pb {
class GLView;
}

class AppDelegate {
public:
    AppDelegate();
    virtual ~AppDelegate();

    // GL context attributes, asked before any window exists.
    virtual void initGLContextAttrs();
    // Start-up sequence; returns true.
    virtual bool applicationDidFinishLaunching();
    // Frames stop in the background and start again in the foreground; sound keeps its state.
    virtual void applicationDidEnterBackground();
    virtual void applicationWillEnterForeground();

    // Hands the host's view to the director (same as Director::setOpenGLView).
    void setGLView(pb::GLView* view);

    // Design space every scene works in.
    static constexpr float kDesignWidth = 960.0f;
    static constexpr float kDesignHeight = 640.0f;
    static constexpr double kAnimationInterval = 1.0 / 30;
};

// The native initialisation hook: one log line, then the one application object.
AppDelegate* appNativeInit();
