/**
 * The cost of Kestrane_getWidth through the JNI natives and through the
 * Kestrane class, against an empty native of the same parameters: 10^7
 * calls each after warm-up, a few rounds, per-call times and ratios.
 *
 *   java -cp kestrane_java_bench.jar:kestrane.jar -Dkestrane.library=.../libKestraneJ.so
 *        -Dkestrane.bench.empty=.../libKestraneJBenchEmpty.so JavaCallBench
 */
public final class JavaCallBench {
    private static native int emptyGetWidth(long handle, Kestrane frame);

    private static final int CALLS = 10_000_000;
    private static final int ROUNDS = 5;
    private static int sink;

    private interface Body {
        int run(int calls);
    }

    private static double nanosPerCall(Body body) {
        long start = System.nanoTime();
        sink += body.run(CALLS);
        return (System.nanoTime() - start) / (double) CALLS;
    }

    public static void main(String[] args) {
        System.load(System.getProperty("kestrane.bench.empty"));
        try (Kestrane frame = new Kestrane()) {
            frame.setWidth(3072);
            final long handle = KestraneJJNI.new_Kestrane__SWIG_0();
            Body empty = calls -> {
                int s = 0;
                for (int i = 0; i < calls; ++i) s += emptyGetWidth(handle, frame);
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
            for (int k = 0; k < 3; ++k)  // warm-up: every loop compiled before it is timed
                for (Body body : new Body[] {empty, natives, wrapper}) body.run(CALLS);
            System.out.printf("%-8s %12s %12s %12s %10s %10s%n", "round", "empty ns", "native ns", "wrapper ns",
                    "native/e", "wrapper/e");
            for (int round = 1; round <= ROUNDS; ++round) {
                double e = nanosPerCall(empty), n = nanosPerCall(natives), w = nanosPerCall(wrapper);
                System.out.printf("%-8d %12.2f %12.2f %12.2f %10.2f %10.2f%n", round, e, n, w, n / e, w / e);
            }
            KestraneJJNI.delete_Kestrane(handle);
        }
        if (sink == 42) System.out.println();
    }
}
