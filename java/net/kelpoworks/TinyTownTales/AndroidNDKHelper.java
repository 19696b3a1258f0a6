package net.kelpoworks.TinyTownTales;

/**
 * The Java end of the native message bridge. Messages are JSON objects with
 * "calling_method_name" and optional "calling_method_params". The app hands
 * messages from the native side to its ad code through a receiver, and sends
 * replies ("onCloseReturn", "returnFromBanner" with the banner height as
 * "bundleid") with {@link #SendMessageToNative}.
 */
public final class AndroidNDKHelper {
    /** What the app does with a message from the native side. */
    public interface Receiver {
        void onMessage(String json);
    }

    private static volatile Receiver receiver;

    private AndroidNDKHelper() {}

    public static void setReceiver(Receiver r) {
        receiver = r;
    }

    /** Called by the native library with one message. */
    public static void RecieveCppMessage(String json) {
        Receiver r = receiver;
        if (r != null && json != null) r.onMessage(json);
    }

    /** Sends one message to the native library; any thread. */
    public static void SendMessageToNative(String json) {
        if (json != null) CPPNativeCallHandler(json);
    }

    private static native void CPPNativeCallHandler(String json);
}
