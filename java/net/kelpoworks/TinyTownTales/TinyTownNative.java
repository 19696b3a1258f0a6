package net.kelpoworks.TinyTownTales;

/**
 * The game's frame loop and input, for the app's GL surface.
 *
 * <p>Every method must be called on the GL thread (the thread of the surface's
 * renderer), which becomes the engine's main thread: call {@link #nativeStart}
 * from the renderer's first onSurfaceChanged with the context current,
 * {@link #nativeFrame} from each onDrawFrame, and pass touches, the back key,
 * pause and resume to that thread (GLSurfaceView.queueEvent) before calling
 * the matching method. Load the library ("tinytown") before the first call.
 */
public final class TinyTownNative {
    private TinyTownNative() {}

    /** Touch phases of {@link #nativeTouch}. */
    public static final int TOUCH_DOWN = 0, TOUCH_MOVE = 1, TOUCH_UP = 2, TOUCH_CANCEL = 3;

    /**
     * Starts the game on the current GL context. assetDir holds the compiled
     * assets as plain files; writableDir is the app's own storage. False when
     * already started (the size is then taken as a resize) or the size is not
     * positive. withGL false runs the game logic without drawing.
     */
    public static native boolean nativeStart(String assetDir, String writableDir, int width, int height,
                                             boolean withGL);

    /** The surface changed size, in pixels. */
    public static native void nativeResize(int width, int height);

    /** One frame; seconds since the last frame (longer stalls count as 0.5 s). */
    public static native void nativeFrame(float seconds);

    /**
     * What the surface holds as the next frame starts: the value of
     * EGL_BUFFER_AGE_EXT for the current draw surface (the frame drawn that
     * many frames ago), or 0 when unknown. Call before each nativeFrame where
     * EGL has that extension; the game then redraws only what changed since.
     * Never called, or 0, every frame is drawn whole.
     */
    public static native void nativeSetBufferAge(int age);

    /** One finger event, in surface pixels from the top left. */
    public static native void nativeTouch(int phase, int pointerId, float x, float y);

    /** The system back key. */
    public static native void nativeBack();

    /** The app went to the background: frames stop, sound keeps its state. */
    public static native void nativePause();

    /** The app is back in the foreground: frames run again. */
    public static native void nativeResume();

    /** What the app does with a link the game opens (a store page, the privacy page). */
    public interface LinkOpener {
        void open(String url);
    }

    private static volatile LinkOpener linkOpener;

    /**
     * Sets who opens the game's links. Links arrive on the GL thread: post to
     * the UI thread before starting an activity for them. Without an opener
     * links are dropped.
     */
    public static void setLinkOpener(LinkOpener opener) {
        linkOpener = opener;
    }

    /** What the app does when the child confirms quitting on the exit panel. */
    public interface QuitListener {
        void onQuit();
    }

    private static volatile QuitListener quitListener;

    /**
     * Sets what quitting does (typically finishing the activity, on the UI
     * thread). Without a listener the process exits. The engine has stopped by
     * the time it is called: no frame runs afterwards.
     */
    public static void setQuitListener(QuitListener listener) {
        quitListener = listener;
    }

    /** Called by the native library when the game ends. */
    public static void quit(String reason) {
        QuitListener l = quitListener;
        if (l != null) l.onQuit();
        else System.exit(0);
    }

    /** Called by the native library with a link the game opens. */
    public static void openLink(String url) {
        LinkOpener o = linkOpener;
        if (o != null && url != null) o.open(url);
    }
}
