import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import org.junit.Test;

/**
 * Seeded random calls: through the Java classes with closed objects, views
 * into closed or changed owners, out-of-range numbers and indices, missing
 * and cut files and null Strings; then every raw native with zero handles.
 * Every call either works or throws a RuntimeException; the JVM stays up.
 */
public class RandomCallTest {
    private final Random random = new Random(20261231L);
    private final List<Kestrane> frames = new ArrayList<>();
    private final List<PeakList> lists = new ArrayList<>();
    private final List<Profile> profiles = new ArrayList<>();
    private final List<Peak> peaks = new ArrayList<>();
    private final List<ProfPeak> profPeaks = new ArrayList<>();
    private final List<UIntArray> pixelArrays = new ArrayList<>();
    private final List<FloatArray> floatArrays = new ArrayList<>();
    private final List<IntArray> intArrays = new ArrayList<>();

    private <T> T pick(List<T> pool) {
        if (pool.isEmpty() || random.nextInt(12) == 0) return null;
        return pool.get(random.nextInt(pool.size()));
    }

    private <T> void keep(List<T> pool, T item) {
        if (pool.size() < 12) pool.add(item);
        else pool.set(random.nextInt(pool.size()), item);
    }

    private int number() {
        switch (random.nextInt(5)) {
        case 0: return random.nextInt(5) - 2;
        case 1: return random.nextInt(260) - 30;
        case 2: return random.nextBoolean() ? Integer.MAX_VALUE : Integer.MIN_VALUE;
        default: return random.nextInt(220);
        }
    }

    private float real() {
        switch (random.nextInt(6)) {
        case 0: return Float.NaN;
        case 1: return random.nextBoolean() ? Float.POSITIVE_INFINITY : -1e30f;
        default: return random.nextFloat() * 300 - 50;
        }
    }

    private String file() {
        switch (random.nextInt(6)) {
        case 0: return TestFrames.missing();
        case 1: return TestFrames.cut();
        case 2: return null;
        case 3: return TestFrames.small();
        case 4: return TestFrames.flat();
        default: return TestFrames.spots();
        }
    }

    private void closeSometimes(NativeObject object) {
        if (object != null && random.nextInt(10) == 0) object.close();
    }

    private void call(int op) throws Exception {
        Kestrane f = pick(frames);
        PeakList l = pick(lists);
        Profile p = pick(profiles);
        switch (op) {
        case 0: keep(frames, random.nextBoolean() ? new Kestrane() : new Kestrane(file())); break;
        case 1: keep(lists, random.nextBoolean() ? new PeakList() : new PeakList(f)); break;
        case 2: keep(profiles, new Profile(f, number(), number(), number(), number())); break;
        case 3: f.load(file()); break;
        case 4: f.loadHeader(file()); break;
        case 5: keep(pixelArrays, f.getImage()); break;
        case 6: f.getPixelAt(number(), number()); break;
        case 7: keep(intArrays, f.histogram()); break;
        case 8: keep(floatArrays, f.radial(random.nextInt(400) - 3)); break;
        case 9: keep(floatArrays, f.asymmetry()); break;
        case 10: keep(floatArrays, random.nextBoolean() ? f.getR() : f.getP()); break;
        case 11: f.setWidth(number()); break;
        case 12: f.setHeight(number()); break;
        case 13: f.setImage(pick(pixelArrays)); break;
        case 14: f.sum(pick(frames)); break;
        case 15: f.diff(pick(frames)); break;
        case 16: f.constructor(); break;
        case 17: f.destructor(); break;
        case 18: f.corner(); break;
        case 19: f.resolRingRadius(real()); break;
        case 20: f.setOscAxis(random.nextBoolean() ? null : "omega"); break;
        case 21: l.find(f, number(), real()); break;
        case 22: l.add(real(), real(), real()); break;
        case 23: keep(peaks, l.get(number() % 8)); break;
        case 24: keep(peaks, l.pop(number() % 8)); break;
        case 25: l.remove(number() % 8); break;
        case 26: l.remove(real(), real(), real(), real()); break;
        case 27: l.reciprocal(real(), real()); break;
        case 28: l.clear(); break;
        case 29: for (Peak copy : l.getPeaks()) keep(peaks, copy); break;
        case 30: l.add(pick(peaks)); break;
        case 31: l.circle(random.nextInt(20), real(), new float[3]); break;
        case 32: p.loadProfile(f, number(), number(), number(), number()); break;
        case 33: keep(profPeaks, p.get(number() % 6)); break;
        case 34: keep(pixelArrays, p.getIntensities()); break;
        case 35: p.constructor(); break;
        case 36: for (ProfPeak copy : p.getPeaks()) keep(profPeaks, copy); break;
        case 37: { Peak peak = pick(peaks); peak.setX(real()); peak.getIntensity(); peak.setP(pick(floatArrays)); break; }
        case 38: { ProfPeak record = pick(profPeaks); record.setIntensity(random.nextLong()); record.getIntensity(); break; }
        case 39: { UIntArray a = pick(pixelArrays); a.get(number()); break; }
        case 40: { FloatArray a = pick(floatArrays); a.get(number() % 40); break; }
        case 41: { IntArray a = pick(intArrays); a.get(number() % 40); break; }
        case 42: Kestrane.reduceImage(pick(pixelArrays), number(), number(), number() % 5, pick(pixelArrays)); break;
        case 43: Kestrane.enlargeImage(pick(pixelArrays), number() % 40, number() % 40, number() % 5, pick(pixelArrays)); break;
        case 44: Kestrane.isInsideTriangle(pick(intArrays), number(), number()); break;
        case 45: f.jpeg(random.nextBoolean() ? null : new KestraneException().getMessage(), number(), number() % 5); break;
        case 46: Kestrane.guessFormat(null); break;
        case 47: { String cut = f.getImage(real(), number(), number(), number() % 30, number() % 30);
                   if (cut != null) Files.deleteIfExists(TestFrames.workingDirectory().resolve(cut)); break; }
        case 48: closeSometimes(f); closeSometimes(l); closeSometimes(p); closeSometimes(pick(peaks)); break;
        default: f.min(pick(frames)); break;
        }
    }

    @Test
    public void tenThousandCallsThroughTheClasses() throws Exception {
        int worked = 0, refused = 0;
        for (int k = 0; k < 10_000; ++k) {
            try {
                call(random.nextInt(50));
                ++worked;
            } catch (RuntimeException expected) {
                ++refused;
            }
        }
        assertTrue(worked > 1000 && refused > 1000);
        // Still alive and answering.
        try (Kestrane frame = new Kestrane(TestFrames.small())) {
            assertEquals(20, frame.getWidth());
        }
        for (NativeObject object : frames) object.close();
        for (NativeObject object : lists) object.close();
        for (NativeObject object : profiles) object.close();
        for (NativeObject object : peaks) object.close();
    }

    private Object zeroOrRandom(Class<?> type) {
        if (type == long.class) return 0L;
        if (type == int.class) return number();
        if (type == float.class) return real();
        if (type == double.class) return (double) real();
        if (type == boolean.class) return random.nextBoolean();
        return null;  // String and the Java objects that follow handles
    }

    @Test
    public void everyRawNativeWithZeroHandles() throws Exception {
        Method[] natives = KestraneJJNI.class.getDeclaredMethods();
        assertEquals(ExportListTest.surface().size(), natives.length);
        int thrown = 0;
        for (int round = 0; round < 20; ++round) {
            for (Method method : natives) {
                Class<?>[] types = method.getParameterTypes();
                Object[] args = new Object[types.length];
                for (int k = 0; k < types.length; ++k) args[k] = zeroOrRandom(types[k]);
                try {
                    Object result = method.invoke(null, args);
                    // What a new_ native made belongs to the caller: give it back.
                    if (method.getName().startsWith("new_") && result instanceof Long && (Long) result != 0) {
                        String type = method.getName().substring(4).replaceAll("__SWIG_\\d+$", "");
                        KestraneJJNI.class.getMethod("delete_" + type, long.class).invoke(null, result);
                    }
                } catch (InvocationTargetException failure) {
                    if (!(failure.getCause() instanceof RuntimeException)) throw failure;
                    ++thrown;
                }
            }
        }
        assertTrue(thrown > 0);
        long frame = KestraneJJNI.new_Kestrane__SWIG_0();
        assertEquals(0, KestraneJJNI.Kestrane_getWidth(frame, null));
        KestraneJJNI.delete_Kestrane(frame);
    }
}
