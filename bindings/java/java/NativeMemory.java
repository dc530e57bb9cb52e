import java.util.Locale;
import java.util.concurrent.atomic.AtomicLong;

/**
 * The native memory held by library objects that Java objects own.
 *
 * <p>A frame of 2048 x 2048 pixels holds 16 MB outside the Java heap behind a
 * Java object of a few dozen bytes, so frames dropped without {@code close()}
 * give the collector no reason to run, and their memory is only freed when
 * something else fills the heap.  The owners therefore report what they hold
 * here; once the total passes a limit, the caller waits for a collection and
 * for the {@link java.lang.ref.Cleaner} to free what has become unreachable
 * before it goes on, as the JDK does for direct buffers.
 *
 * <p>The limit is 256 MiB, or the value of the system property
 * {@code kestrane.nativeMemoryLimit} (bytes, with an optional k, m or g).  It
 * is not a ceiling: memory still in use after a catch-up is never refused;
 * the next catch-up then waits until the total has doubled, so that a program
 * that keeps many frames is not slowed down by collections that find nothing.
 */
final class NativeMemory {
    private NativeMemory() {}

    static final long DEFAULT_LIMIT = 256L << 20;
    static final long LIMIT = limitFromProperty(System.getProperty("kestrane.nativeMemoryLimit"));

    // Waits of 1, 2, 4 ... 128 ms for the Cleaner: at most about a quarter of a second.
    private static final int MAX_SLEEPS = 8;

    private static final AtomicLong held = new AtomicLong();
    // The total past which the next reservation catches up first.
    private static volatile long threshold = LIMIT;

    /** The limit a property value names; the default for none or one that is not a size. */
    static long limitFromProperty(String value) {
        if (value == null) return DEFAULT_LIMIT;
        String text = value.trim().toLowerCase(Locale.ROOT);
        int shift = 0;
        if (text.endsWith("k")) shift = 10;
        else if (text.endsWith("m")) shift = 20;
        else if (text.endsWith("g")) shift = 30;
        if (shift != 0) text = text.substring(0, text.length() - 1);
        try {
            long number = Long.parseLong(text);
            if (number <= 0 || number > (Long.MAX_VALUE >> shift)) return DEFAULT_LIMIT;
            return number << shift;
        } catch (NumberFormatException notANumber) {
            return DEFAULT_LIMIT;
        }
    }

    /** The bytes the owners report now. */
    static long held() {
        return held.get();
    }

    /**
     * Records bytes an owner has just taken; when the total passes the
     * threshold, waits for the dropped objects to be freed before it returns.
     */
    static void reserve(long bytes) {
        if (bytes <= 0) return;
        if (held.addAndGet(bytes) > threshold) catchUp();
    }

    /** Records bytes an owner has given back. */
    static void release(long bytes) {
        if (bytes <= 0) return;
        long now = held.addAndGet(-bytes);
        // Most of what kept the threshold up is gone: back towards the limit.
        long high = threshold;
        if (high > LIMIT && now < high / 4) threshold = Math.max(LIMIT, 2 * now);
    }

    private static synchronized void catchUp() {
        if (held.get() <= threshold) return;  // another thread has caught up meanwhile
        System.gc();
        boolean interrupted = false;
        for (int sleeps = 0; held.get() > LIMIT && sleeps < MAX_SLEEPS; ++sleeps) {
            try {
                Thread.sleep(1L << sleeps);
            } catch (InterruptedException e) {
                interrupted = true;  // kept for the caller; the wait ends here
                break;
            }
        }
        // What is left is in use (or its Cleaner has not run yet).
        threshold = Math.max(LIMIT, 2 * held.get());
        if (interrupted) Thread.currentThread().interrupt();
    }
}
