/**
 * The cost of Kestrane_getWidth through the JNI natives and through the
 * Kestrane class, against two natives of the same parameters: an empty one
 * (the floor of any JNI call) and a hand-written getter doing the same work
 * as the generated native (target: the generated native at most 1.2 x the
 * hand-written one).  10^7 calls each after warm-up, a few rounds, per-call
 * times and ratios, then the medians.
 *
 *   java -cp kestrane_java_bench.jar:kestrane.jar -Dkestrane.library=.../libKestraneJ.so
 *        -Dkestrane.bench.empty=.../libKestraneJBenchEmpty.so
 *        -Dkestrane.bench.hand=.../libKestraneJBenchHand.so JavaCallBench
 */
import java.util.Arrays;

public final class JavaCallBench {
    private static native int emptyGetWidth(long handle, Kestrane frame);
    private static native int handWrittenGetWidth(long handle, Kestrane frame);

    private static final int CALLS = 10_000_000;
    private static final int ROUNDS = 7;
    private static int sink;

    private interface Body {
        int run(int calls);
    }

    private static double nanosPerCall(Body body) {
        long start = System.nanoTime();
        sink += body.run(CALLS);
        return (System.nanoTime() - start) / (double) CALLS;
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    public static void main(String[] args) {
        System.load(System.getProperty("kestrane.bench.empty"));
        System.load(System.getProperty("kestrane.bench.hand"));
        try (Kestrane frame = new Kestrane()) {
            frame.setWidth(3072);
            final long handle = KestraneJJNI.new_Kestrane__SWIG_0();
            Body empty = calls -> {
                int s = 0;
                for (int i = 0; i < calls; ++i) s += emptyGetWidth(handle, frame);
                return s;
            };
            Body hand = calls -> {
                int s = 0;
                for (int i = 0; i < calls; ++i) s += handWrittenGetWidth(handle, frame);
                return s;
            };
            Body natives = calls -> {
                int s = 0;
                for (int i = 0; i < calls; ++i) s += KestraneJJNI.Kestrane_getWidth(handle, frame);
                return s;
            };
            Body wrapper = calls -> {
                int s = 0;
                for (int i = 0; i < calls; ++i) s += frame.getWidth();
                return s;
            };
            Body[] bodies = {empty, hand, natives, wrapper};
            for (int k = 0; k < 3; ++k)  // warm-up: every loop compiled before it is timed
                for (Body body : bodies) body.run(CALLS);
            System.out.printf("%-8s %10s %10s %10s %10s %10s %10s %10s%n", "round", "empty ns", "hand ns", "native ns",
                    "wrapper ns", "native/e", "wrapper/e", "native/h");
            double[][] times = new double[bodies.length][ROUNDS];
            for (int round = 0; round < ROUNDS; ++round) {
                for (int b = 0; b < bodies.length; ++b) times[b][round] = nanosPerCall(bodies[b]);
                double e = times[0][round], h = times[1][round], n = times[2][round], w = times[3][round];
                System.out.printf("%-8d %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f%n", round + 1, e, h, n, w,
                        n / e, w / e, n / h);
            }
            double e = median(times[0]), h = median(times[1]), n = median(times[2]), w = median(times[3]);
            System.out.printf("%-8s %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f  (native/h target <= 1.2)%n",
                    "median", e, h, n, w, n / e, w / e, n / h);
            KestraneJJNI.delete_Kestrane(handle);
        }
        if (sink == 42) System.out.println();
    }
}
