package tt.jnitest;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

// Loads the game library the way the app does, so JNI_OnLoad runs, then has
// native code find and call receive() from the calling thread and from a
// thread it starts itself.
public class Harness {
    static final List<String> received = Collections.synchronizedList(new ArrayList<>());
    static final List<Thread> callers = Collections.synchronizedList(new ArrayList<>());
    static int failures = 0;

    public static void receive(String text) {
        received.add(text);
        callers.add(Thread.currentThread());
    }

    static native boolean vmCached();
    // Sends text from this thread and from a new native thread; returns how many calls were delivered.
    static native int sendFromNative(String text);
    static native String echo(String text);
    static native boolean missingMethodRefused();

    static void check(boolean ok, String what) {
        System.out.println((ok ? "ok   " : "FAIL ") + what);
        if (!ok) failures++;
    }

    public static void main(String[] args) {
        System.loadLibrary("tinytown");
        System.loadLibrary("tt_jni_harness");
        check(vmCached(), "JNI_OnLoad cached the VM");

        String text = "{\"calling_method_name\":\"hideAd\",\"calling_method_params\":{\"t\":\"caf\u00e9 \ud83c\udf55\"}}";
        for (int round = 0; round < 3; round++) {
            received.clear();
            callers.clear();
            check(sendFromNative(text) == 2, "two calls delivered, round " + round);
            check(received.size() == 2 && text.equals(received.get(0)) && text.equals(received.get(1)),
                  "text arrives unchanged from both threads");
            check(callers.size() == 2 && callers.get(0) == Thread.currentThread()
                  && callers.get(1) != Thread.currentThread(), "second call came from another thread");
        }
        check(text.equals(echo(text)), "string survives Java -> native -> Java");
        check(missingMethodRefused(), "missing class or method is refused");
        System.exit(failures == 0 ? 0 : 1);
    }
}
