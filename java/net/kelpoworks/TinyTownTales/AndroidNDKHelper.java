package net.kelpoworks.TinyTownTales;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;

/**
 * The Java end of the game library's message bridge.
 *
 * <p>Every message, both ways, is one JSON object: {@code "calling_method_name"}
 * names the method and {@code "calling_method_params"}, when present, holds its
 * parameters. The library sends "hideAd", "showAd", "requestAdMobInterstitial",
 * "loadAdMobInterstitial" and "loadAdMobBanner"; the app answers with
 * "returnFromAD", "onCloseReturn" and "returnFromBanner" through
 * {@link #SendMessageToNative}. {@code java/README.md} shows an answer to each.
 *
 * <p><b>Threads.</b> {@link Receiver#onMessage} is called on the game engine's
 * thread (the GL thread), never on the UI thread. The ad SDK must be called on
 * the UI thread: post each message there (for example with
 * {@code activity.runOnUiThread}) and return at once, since the engine waits
 * while the receiver runs. {@link #SendMessageToNative} may be called from any
 * thread; the library handles the message on its own thread at its next frame.
 *
 * <p><b>Messages before a receiver is set.</b> The library may start talking
 * before the app has set its receiver. Such messages are kept, in order, up to
 * {@link #MAX_EARLY_MESSAGES} (beyond that the oldest are dropped: the newest
 * say what the screen should show now), and are delivered to the receiver,
 * on the thread that sets it, as soon as {@link #setReceiver} is called.
 * Setting the receiver to null starts keeping them again.
 *
 * <p><b>Minified builds.</b> The native library finds this class, its static
 * {@code RecieveCppMessage(String)} and its native method by name, so a
 * release build that shrinks or renames code must keep them: add the
 * {@code proguard-rules.pro} beside this file to the app's ProGuard/R8 rules.
 */
public final class AndroidNDKHelper {
    /** What the app does with one message from the library (on the engine's thread). */
    public interface Receiver {
        void onMessage(String json);
    }

    /** Messages kept while no receiver is set. */
    public static final int MAX_EARLY_MESSAGES = 64;

    private static final Object lock = new Object();
    private static Receiver receiver;
    private static final ArrayDeque<String> early = new ArrayDeque<>();

    private AndroidNDKHelper() {}

    /** Sets (or, with null, clears) the receiver; delivers the kept messages to it first. */
    public static void setReceiver(Receiver r) {
        // Delivered under the lock, so a message arriving meanwhile waits its turn.
        synchronized (lock) {
            receiver = r;
            if (r == null) return;
            List<String> kept = new ArrayList<>(early);
            early.clear();
            for (String json : kept) r.onMessage(json);
        }
    }

    /** Number of messages waiting for a receiver. */
    public static int earlyMessageCount() {
        synchronized (lock) {
            return early.size();
        }
    }

    /** Called by the native library with one message. */
    public static void RecieveCppMessage(String json) {
        if (json == null) return;
        synchronized (lock) {
            if (receiver == null) {
                if (early.size() == MAX_EARLY_MESSAGES) early.removeFirst();
                early.addLast(json);
                return;
            }
            receiver.onMessage(json);
        }
    }

    /** Sends one message to the native library; any thread. */
    public static void SendMessageToNative(String json) {
        if (json != null) CPPNativeCallHandler(json);
    }

    private static native void CPPNativeCallHandler(String json);
}
