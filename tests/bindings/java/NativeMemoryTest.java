import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Paths;
import org.junit.Test;

/**
 * Native memory held by objects nobody closed.  Run in a heap of 64 MB, where
 * the small Java objects alone never make the collector run.
 */
public class NativeMemoryTest {
    private static final long MIB = 1L << 20;
    // The pixels of the 2048 x 2048 frame.
    private static final long LARGE_PIXELS = 4L * 2048 * 2048;

    private static long residentBytes() throws Exception {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status")))
            if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
        throw new AssertionError("no VmRSS");
    }

    /** The sanitizer runtime keeps freed memory in quarantine: resident sizes say little there. */
    private static boolean underSanitizer() {
        String preload = System.getenv("LD_PRELOAD");
        return preload != null && preload.contains("asan");
    }

    /** Collects until every unreachable object has been freed and the reported total stands still. */
    private static void settle() throws InterruptedException {
        long last = -1;
        for (int quiet = 0; quiet < 3; ) {
            System.gc();
            Thread.sleep(30);
            long now = NativeMemory.held();
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
    }

    @Test
    public void droppedFramesLevelOff() throws Exception {
        // 150 loads of 16 MB: 2.4 GB if no frame were freed before the end.
        final int loads = 150;
        settle();
        long before = residentBytes();
        long middle = 0, highest = 0;
        for (int k = 0; k < loads; ++k) {
            Kestrane frame = new Kestrane(TestFrames.large());
            assertEquals(2048, frame.getHeight());
            highest = Math.max(highest, NativeMemory.held());
            if (k == loads / 2) middle = residentBytes();
        }
        long end = residentBytes();
        // Past the limit each load waits for the frames dropped before it
        // (the bounds leave room for a Cleaner slowed down by a busy machine).
        long limit = NativeMemory.LIMIT;
        assertTrue("held " + highest / MIB + " MiB", highest <= 3 * limit);
        if (underSanitizer()) return;
        assertTrue("resident memory grew by " + (end - before) / MIB + " MiB", end - before < 3 * limit);
        assertTrue("resident memory grew by " + (end - middle) / MIB + " MiB in the second half",
                end - middle < limit + 64 * MIB);
    }

    @Test
    public void ownersReportWhatTheyHoldUntilFreed() throws Exception {
        settle();
        long start = NativeMemory.held();
        Kestrane frame = new Kestrane(TestFrames.large());
        long loaded = NativeMemory.held() - start;
        assertTrue(loaded >= LARGE_PIXELS && loaded < LARGE_PIXELS + MIB);
        // A smaller frame, a copy of the pixels at a new size, no pixels.
        frame.load(TestFrames.small());
        assertEquals(loaded - LARGE_PIXELS + 4 * 20 * 10, NativeMemory.held() - start);
        UIntArray pixels = frame.getImage();
        frame.setHeight(5);
        frame.setImage(pixels);
        assertEquals(loaded - LARGE_PIXELS + 4 * 20 * 5, NativeMemory.held() - start);
        frame.constructor();
        long empty = NativeMemory.held() - start;
        assertEquals(loaded - LARGE_PIXELS, empty);

        try (Kestrane spots = new Kestrane(TestFrames.spots()); PeakList list = new PeakList(spots);
             Profile profile = new Profile(spots, 0, 0, 199, 199)) {
            long withSpots = NativeMemory.held();
            assertTrue(list.length() > 0);
            list.add(1, 2, 3);
            assertEquals(withSpots + Peak.SIZE, NativeMemory.held());
            list.clear();
            assertTrue(NativeMemory.held() < withSpots);
            long withoutPeaks = NativeMemory.held();
            profile.constructor();
            assertTrue(NativeMemory.held() < withoutPeaks);
        }
        assertEquals(empty, NativeMemory.held() - start);

        // Closing gives everything back; so does the Cleaner for a frame nobody closed.
        frame.close();
        frame.close();
        assertEquals(start, NativeMemory.held());
        frame = new Kestrane(TestFrames.large());
        assertTrue(NativeMemory.held() - start >= LARGE_PIXELS);
        frame = null;
        settle();
        assertEquals(start, NativeMemory.held());
    }

    @Test
    public void theLimitMayBeSetInBytesOrWithAUnit() {
        long fallback = NativeMemory.DEFAULT_LIMIT;
        Object[][] cases = {
            {null, fallback}, {"1048576", 1L << 20}, {"64m", 64L << 20}, {" 2G ", 2L << 30}, {"512k", 512L << 10},
            {"0", fallback}, {"-5m", fallback}, {"lots", fallback}, {"m", fallback}, {"99999999999g", fallback},
        };
        for (Object[] c : cases) assertEquals(String.valueOf(c[0]), c[1], NativeMemory.limitFromProperty((String) c[0]));
    }
}
