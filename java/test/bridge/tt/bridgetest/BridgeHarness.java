package tt.bridgetest;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

import net.kelpoworks.TinyTownTales.AndroidNDKHelper;

// Plays the app's Java side against the real game library: messages go in
// through AndroidNDKHelper's native method and come out through its static
// RecieveCppMessage. A small test library drives the engine's main loop.
public class BridgeHarness {
    static final List<String> received = Collections.synchronizedList(new ArrayList<>());
    static final List<Thread> receivedOn = Collections.synchronizedList(new ArrayList<>());
    static int failures = 0;
    static Thread mainThread;

    static native void setUp(String writableDir);
    static native void step(int frames);
    // Selector calls since the last take: "selector|on main thread (1/0)|data as JSON (sorted keys)".
    static native String[] takeCalls();
    static native int storedAdData();
    static native boolean storedScaleY();
    static native void resetBannerKeys();
    static native void send(String name, String paramsJson);
    static native void captureStderr(String path);
    static native void restoreStderr();

    static void check(boolean ok, String what) {
        System.out.println((ok ? "ok   " : "FAIL ") + what);
        if (!ok) failures++;
    }

    static void checkEq(Object expected, Object actual, String what) {
        boolean ok = expected == null ? actual == null : expected.equals(actual);
        check(ok, what + (ok ? "" : " (expected " + expected + ", got " + actual + ")"));
    }

    static List<String> takeReceived() {
        synchronized (received) {
            List<String> out = new ArrayList<>(received);
            received.clear();
            return out;
        }
    }

    static String message(String name, String params) {
        return "{\"calling_method_name\":\"" + name + "\""
                + (params == null ? "" : ",\"calling_method_params\":" + params) + "}";
    }

    public static void main(String[] args) throws Exception {
        mainThread = Thread.currentThread();
        // The test build of the JNI library: the shipped entries plus the natives below.
        System.loadLibrary("tt_bridge_harness");
        Path dir = Files.createTempDirectory("tt-bridge");
        setUp(dir.toString() + "/");
        AndroidNDKHelper.Receiver receiver = json -> {
            received.add(json);
            receivedOn.add(Thread.currentThread());
        };

        // Messages sent before the app sets its receiver are kept, in order, and
        // delivered when it is set, on the thread that sets it.
        int before = AndroidNDKHelper.earlyMessageCount();
        send("hideAd", null);
        send("showAd", null);
        checkEq(before + 2, AndroidNDKHelper.earlyMessageCount(), "early messages are kept");
        Thread setter = new Thread(() -> AndroidNDKHelper.setReceiver(receiver));
        setter.start();
        setter.join();
        List<String> early = takeReceived();
        checkEq(before + 2, early.size(), "kept messages delivered once the receiver is set");
        checkEq(Arrays.asList("{\"calling_method_name\":\"hideAd\"}", "{\"calling_method_name\":\"showAd\"}"),
                early.subList(early.size() - 2, early.size()), "kept messages arrive in order");
        checkEq(setter, receivedOn.get(receivedOn.size() - 1), "kept messages arrive on the setting thread");
        checkEq(0, AndroidNDKHelper.earlyMessageCount(), "nothing left waiting");

        // Bounded: beyond the limit the oldest go, the newest stay.
        AndroidNDKHelper.setReceiver(null);
        int total = AndroidNDKHelper.MAX_EARLY_MESSAGES + 36;
        for (int i = 0; i < total; i++) send("m" + i, null);
        checkEq(AndroidNDKHelper.MAX_EARLY_MESSAGES, AndroidNDKHelper.earlyMessageCount(), "early messages are bounded");
        AndroidNDKHelper.setReceiver(receiver);
        List<String> kept = takeReceived();
        List<String> newest = new ArrayList<>();
        for (int i = total - AndroidNDKHelper.MAX_EARLY_MESSAGES; i < total; i++)
            newest.add("{\"calling_method_name\":\"m" + i + "\"}");
        checkEq(newest, kept, "the newest kept messages, in order");
        receivedOn.clear();

        // Native to Java: compact text, non-ASCII escaped, no message for an empty name.
        send("showAd", null);
        send("loadAdMobBanner", "{\"bundleid\":\"loadADMob\",\"t\":\"caf\u00e9\"}");
        send("", "{\"a\":\"b\"}");
        checkEq(Arrays.asList("{\"calling_method_name\":\"showAd\"}",
                        "{\"calling_method_name\":\"loadAdMobBanner\",\"calling_method_params\":"
                                + "{\"bundleid\":\"loadADMob\",\"t\":\"caf\\u00E9\"}}"),
                takeReceived(), "native messages reach RecieveCppMessage as JSON text");

        // Java to native: the selector runs on the engine's next step, on the main
        // thread, with numbers and booleans as strings.
        AndroidNDKHelper.SendMessageToNative(message("testSel",
                "{\"n\":2,\"b\":true,\"f\":false,\"r\":0.5,\"s\":\"x\",\"big\":1e20,\"neg\":-7,\"none\":null,"
                        + "\"list\":[1,\"two\",[false]]}"));
        checkEq(0, takeCalls().length, "no callback before the engine steps");
        step(1);
        checkEq(Arrays.asList("testSel|1|{\"b\":\"1\",\"big\":\"1e+20\",\"f\":\"0\",\"list\":[\"1\",\"two\",[\"0\"]],"
                        + "\"n\":\"2\",\"neg\":\"-7\",\"r\":\"0.5\",\"s\":\"x\"}"),
                Arrays.asList(takeCalls()), "selector ran once on the main thread with strings");
        AndroidNDKHelper.SendMessageToNative(message("testSel", null));
        step(1);
        checkEq(Arrays.asList("testSel|1|null"), Arrays.asList(takeCalls()), "no parameters give null data");

        // Banner-size reply: stored, "hideAd" back to Java, the callback not run.
        resetBannerKeys();
        AndroidNDKHelper.SendMessageToNative(message("returnFromBanner", "{\"bundleid\":\"168\"}"));
        step(2);
        checkEq(168, storedAdData(), "banner height stored as adData");
        check(storedScaleY(), "scaleY stored true");
        checkEq(Arrays.asList("{\"calling_method_name\":\"hideAd\"}"), takeReceived(), "hideAd sent back");
        checkEq(0, takeCalls().length, "banner reply runs no callback");

        // Malformed text: the parser's line on standard error, nothing dispatched.
        Path err = dir.resolve("stderr.txt");
        captureStderr(err.toString());
        AndroidNDKHelper.SendMessageToNative("{\"calling_method_name\": \"testSel\"");
        restoreStderr();
        String errText = new String(Files.readAllBytes(err), StandardCharsets.UTF_8);
        check(errText.startsWith("error: on line 1: ") && errText.endsWith("\n") && errText.split("\n").length == 1,
                "malformed message gives one line on stderr: " + errText.trim());
        // Unknown or missing names are dropped silently.
        AndroidNDKHelper.SendMessageToNative(message("noSuchSelector", "{\"a\":1}"));
        AndroidNDKHelper.SendMessageToNative("{\"calling_method_params\":{\"a\":1}}");
        AndroidNDKHelper.SendMessageToNative("[\"testSel\"]");
        step(3);
        checkEq(0, takeCalls().length, "dropped messages run nothing");
        checkEq(0, takeReceived().size(), "dropped messages send nothing");

        // Calls from other Java threads: parsed there, handled on the main thread.
        final int threads = 4, perThread = 25;
        List<Thread> workers = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int id = t;
            workers.add(new Thread(() -> {
                for (int i = 0; i < perThread; i++)
                    AndroidNDKHelper.SendMessageToNative(message("testSel", "{\"from\":" + id + "}"));
            }));
        }
        for (Thread w : workers) w.start();
        for (Thread w : workers) w.join();
        checkEq(0, takeCalls().length, "worker messages wait for the engine's step");
        step(2);
        String[] calls = takeCalls();
        checkEq(threads * perThread, calls.length, "every worker message ran once");
        int[] perSender = new int[threads];
        boolean allMain = true;
        for (String c : calls) {
            allMain &= c.startsWith("testSel|1|");
            int from = c.charAt(c.length() - 3) - '0';
            if (from >= 0 && from < threads) perSender[from]++;
        }
        check(allMain, "worker messages ran on the main thread");
        for (int t = 0; t < threads; t++) checkEq(perThread, perSender[t], "messages of worker " + t);

        resetBannerKeys();
        receivedOn.clear();
        Thread banner = new Thread(() ->
                AndroidNDKHelper.SendMessageToNative(message("returnFromBanner", "{\"bundleid\":\"90\"}")));
        banner.start();
        banner.join();
        checkEq(0, storedAdData(), "banner reply from a worker is not stored on that thread");
        step(1);
        checkEq(90, storedAdData(), "banner reply from a worker stored on the main thread");
        checkEq(Arrays.asList("{\"calling_method_name\":\"hideAd\"}"), takeReceived(), "hideAd after a worker's reply");
        check(receivedOn.size() == 1 && receivedOn.get(0) == mainThread, "hideAd sent from the main thread");

        System.out.println(failures == 0 ? "all passed" : failures + " failed");
        System.exit(failures == 0 ? 0 : 1);
    }
}
