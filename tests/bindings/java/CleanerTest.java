import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Paths;
import org.junit.Test;

/** Objects nobody closed are freed once they are unreachable. */
public class CleanerTest {
    private static long residentBytes() throws Exception {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status")))
            if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
        throw new AssertionError("no VmRSS");
    }

    private static void collect() throws InterruptedException {
        for (int k = 0; k < 3; ++k) {
            System.gc();
            Thread.sleep(20);
        }
    }

    @Test
    public void unclosedFramesAreFreedByTheCleaner() throws Exception {
        // 6000 frames of 200 x 200 pixels hold about a gigabyte if none is freed.
        final int frames = 6000;
        collect();
        long before = residentBytes();
        for (int k = 0; k < frames; ++k) {
            Kestrane frame = new Kestrane(TestFrames.spots());
            if (frame.getWidth() != 200) throw new AssertionError("not loaded");
            if (k % 250 == 0) collect();
        }
        collect();
        long grown = residentBytes() - before;
        assertTrue("resident memory grew by " + (grown >> 20) + " MiB", grown < (600L << 20));
    }
}
