package tt.lifecycle;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import net.kelpoworks.TinyTownTales.AndroidNDKHelper;
import net.kelpoworks.TinyTownTales.TinyTownNative;

// Plays the launch sequence through the shipped library's lifecycle entries,
// as an app's GL thread would, and reads what the game sends over the bridge.
public final class LifecycleHarness {
    static int failures = 0;
    static final List<String> received = new ArrayList<>();
    static final List<String> links = new ArrayList<>();
    static int quits = 0;

    static void check(boolean ok, String what) {
        System.out.println((ok ? "ok   " : "FAIL ") + what);
        if (!ok) failures++;
    }

    static void frames(int n) {
        for (int i = 0; i < n; i++) TinyTownNative.nativeFrame(1.0f / 30);
    }

    static long hideAds() {
        synchronized (received) {
            return received.stream().filter(m -> m.contains("\"hideAd\"")).count();
        }
    }

    public static void main(String[] args) throws Exception {
        System.loadLibrary("tinytown");
        AndroidNDKHelper.setReceiver(json -> {
            synchronized (received) {
                received.add(json);
            }
        });
        TinyTownNative.setLinkOpener(links::add);
        TinyTownNative.setQuitListener(() -> quits++);
        Path dir = Files.createTempDirectory("tt-lifecycle");
        String assets = System.getProperty("tt.assets");

        TinyTownNative.nativeFrame(1.0f / 30);  // before the start: nothing runs
        TinyTownNative.nativeSetBufferAge(1);  // before the start, and below without a surface: ignored
        check(TinyTownNative.nativeStart(assets, dir + "/", 0, 640, false) == false, "a surface without size is refused");
        check(TinyTownNative.nativeStart(assets, dir + "/", 960, 640, false), "the game starts");
        check(!TinyTownNative.nativeStart(assets, dir + "/", 960, 640, false), "a second start is only a resize");

        TinyTownNative.nativeSetBufferAge(2);
        frames(240);  // 8 s: policy, splash, then the title
        check(hideAds() == 1, "the title hides the banner once it is entered (" + hideAds() + ")");

        // The title's more-games button stands at (880, 560) in design points,
        // (880, 80) from the top left of a 960 x 640 surface.
        TinyTownNative.nativeTouch(TinyTownNative.TOUCH_DOWN, 0, 880, 80);
        TinyTownNative.nativeTouch(TinyTownNative.TOUCH_UP, 0, 880, 80);
        frames(3);
        check(links.equals(List.of("market://search?q=pub:Kelpo+Works")), "a tap on more games hands the store link to the app: " + links);

        TinyTownNative.nativePause();
        TinyTownNative.nativeBack();
        frames(60);
        check(hideAds() == 1, "no frame runs in the background");
        TinyTownNative.nativeResume();
        frames(5);
        check(hideAds() == 2, "the back key queued in the background opens the exit panel after resuming");

        // The panel's "yes" at (390, 230) in design points.
        frames(60);
        TinyTownNative.nativeTouch(TinyTownNative.TOUCH_DOWN, 0, 390, 410);
        TinyTownNative.nativeTouch(TinyTownNative.TOUCH_UP, 0, 390, 410);
        frames(3);
        check(quits == 1, "yes on the exit panel hands quitting to the app (" + quits + ")");
        frames(3);
        check(quits == 1, "no frame runs once the game has ended");

        System.out.println(failures == 0 ? "all passed" : failures + " failed");
        System.exit(failures == 0 ? 0 : 1);
    }
}
