import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.lang.ref.WeakReference;
import org.junit.Test;

/** The Java classes: closed objects, views into owners, arrays, argument checks, failures. */
public class WrapperTest {
    static void refusedAsClosed(Runnable call) {
        NativesTest.thrown(IllegalStateException.class, call);
    }

    static void outOfRange(Runnable call) {
        NativesTest.thrown(IndexOutOfBoundsException.class, call);
    }

    @Test
    public void closedObjectsRefuseEveryCallAndCloseTwiceIsHarmless() {
        Kestrane frame = new Kestrane(TestFrames.small());
        PeakList list = new PeakList();
        Profile profile = new Profile();
        Peak peak = new Peak();
        ProfPeak record = new ProfPeak();
        KestraneException exception = new KestraneException();
        for (NativeObject object : new NativeObject[] {frame, list, profile, peak, record, exception}) {
            assertTrue(object.isUsable());
            object.close();
            object.close();
            assertFalse(object.isUsable());
        }
        refusedAsClosed(frame::getWidth);
        refusedAsClosed(() -> frame.load(TestFrames.spots()));
        refusedAsClosed(list::length);
        refusedAsClosed(profile::getMax);
        refusedAsClosed(peak::getX);
        refusedAsClosed(() -> record.setIntensity(1));
        refusedAsClosed(exception::getMessage);
        // A closed object given as an argument is refused too.
        try (PeakList open = new PeakList(); Kestrane other = new Kestrane(TestFrames.small())) {
            refusedAsClosed(() -> open.find(frame));
            refusedAsClosed(() -> open.add(peak));
            refusedAsClosed(() -> new PeakList(list));
            refusedAsClosed(() -> other.sum(frame));
        }
    }

    @Test
    public void recordsFromAListLiveAndDieWithIt() {
        Peak view;
        try (PeakList list = new PeakList()) {
            list.add(1, 2, 3);
            list.add(4, 5, 6);
            view = list.get(1);
            view.setX(40);
            assertEquals(40f, list.get(1).getX(), 0);
            view.close();  // a view frees nothing
            assertEquals(40f, list.get(1).getX(), 0);
            Peak second = list.get(1);
            list.remove(0);
            refusedAsClosed(second::getX);
            Peak again = list.get(0);
            assertEquals(40f, again.getX(), 0);
            list.clear();
            refusedAsClosed(again::getY);
            list.add(7, 8, 9);
            view = list.get(0);
        }
        refusedAsClosed(view::getIntensity);
    }

    /** A view that outlives every other reference to its list. */
    static Peak viewOfUnreachableList(WeakReference<PeakList>[] probe) {
        PeakList list = new PeakList();
        list.add(11, 12, 13);
        probe[0] = new WeakReference<>(list);
        return list.get(0);
    }

    @Test
    @SuppressWarnings("unchecked")
    public void aViewKeepsItsOwnerReachable() throws Exception {
        WeakReference<PeakList>[] probe = new WeakReference[1];
        Peak view = viewOfUnreachableList(probe);
        for (int k = 0; k < 5; ++k) {
            System.gc();
            Thread.sleep(10);
        }
        assertTrue(probe[0].get() != null);
        assertEquals(13f, view.getIntensity(), 0);
    }

    @Test
    public void arraysKnowTheirLengthAndTheirOwner() {
        try (Kestrane frame = new Kestrane(TestFrames.small());
             Profile profile = new Profile(frame, 0, 5, 19, 5)) {
            UIntArray pixels = frame.getImage();
            assertEquals(200, pixels.length());
            assertEquals(3, pixels.get(199));
            outOfRange(() -> pixels.get(200));
            outOfRange(() -> pixels.get(-1));
            FloatArray r = frame.getR();
            outOfRange(() -> r.get(3));
            IntArray bins = frame.histogram();
            outOfRange(() -> bins.get(17));
            FloatArray rings = frame.radial(4);
            assertEquals(5, rings.length());
            outOfRange(() -> rings.get(5));

            // The pixels are width x height, at most as many as the buffer
            // holds (the rule of the Tcl and Python bindings too).
            long height = frame.getHeight();
            frame.setWidth(1000);
            assertEquals(20 * height, frame.getImage().length());
            frame.setWidth(7);
            assertEquals(7 * height, frame.getImage().length());
            frame.setWidth(20);

            // Loading again replaces the storage: the old arrays refuse.
            frame.load(TestFrames.small());
            refusedAsClosed(() -> pixels.get(0));
            refusedAsClosed(() -> r.get(0));
            assertEquals(0, bins.get(0));  // the histogram is the caller's own array
            UIntArray samples = profile.getIntensities();
            assertEquals(19, samples.length());
            profile.loadProfile(frame, 0, 2, 10, 2);
            refusedAsClosed(() -> samples.get(0));
            profile.constructor();
            assertEquals(0, profile.getIntensities().length());
        }
    }

    @Test
    public void arrayArgumentsMustHoldWhatTheOperationReads() {
        try (Kestrane big = new Kestrane(TestFrames.flat()); Kestrane small = new Kestrane(TestFrames.small())) {
            UIntArray few = small.getImage();
            outOfRange(() -> big.setImage(few));
            assertEquals(7, big.getPixelAt(199, 199));
            outOfRange(() -> Kestrane.enlargeImage(few, 20, 10, 2, few));
            outOfRange(() -> Kestrane.reduceImage(few, 200, 200, 1, few));
            outOfRange(() -> Kestrane.writeJpegImage(few, 200, 200, 85, true, "never.jpg"));
            NativesTest.assertNpe("Attempt to dereference null unsigned int array", () -> big.setImage(null));

            UIntArray pixels = big.getImage();
            Kestrane.reduceImage(pixels, 200, 100, 10, few);  // 20 x 10 block means
            assertEquals(7, few.get(199));
            small.setImage(few);
            assertEquals(7, small.getPixelAt(19, 9));
            Kestrane.enlargeImage(small.getImage(), 20, 10, 10, pixels);
            assertEquals(7, pixels.get(199 + 200 * 99));
            IntArray bins = small.histogram();
            Kestrane.isInsideQuad(bins, 1, 1);
            // few was the old buffer of small, which setImage replaced.
            refusedAsClosed(() -> few.get(0));
            UIntArray swapped = small.getImage();
            Kestrane.byteSwap(swapped);
            assertEquals(7L << 24, swapped.get(0));
            assertEquals(7L, swapped.get(1));
        }
    }

    @Test
    public void geometryResultsArriveInJavaArrays() {
        float[] circle = new float[3];
        float[] xy = NativesTest.onCircle(20, 140, 250);
        assertEquals(0, Kestrane.fitCircle(xy[0], xy[1], xy[2], xy[3], xy[4], xy[5], circle));
        assertEquals(5f, circle[0], 1e-3);
        assertEquals(5f, circle[2], 1e-3);
        outOfRange(() -> Kestrane.fitCircle(0, 0, 0, 0, 0, 0, new float[2]));
        try (PeakList ring = new PeakList()) {
            float[] points = NativesTest.onCircle(0, 40, 80, 120, 160, 200, 240, 280, 320);
            for (int k = 0; k < points.length; k += 2) ring.add(points[k], points[k + 1], 1);
            assertEquals(9, ring.circle(50, 0.1f, circle));
            assertEquals(5f, circle[2], 1e-2);
        }
    }

    @Test
    public void failuresArriveAsJavaExceptions() {
        NativesTest.assertFailure("guessFormat had an error opening file: " + TestFrames.missing(),
                () -> new Kestrane(TestFrames.missing()));
        NativesTest.assertNpe("Attempt to dereference null String", () -> new Kestrane((String) null));
        NativesTest.assertNpe("Attempt to dereference null string", () -> Kestrane.guessFormat(null));
        NativesTest.assertNpe("KT::PeakList const & reference is null", () -> new PeakList((PeakList) null));
        try (Kestrane empty = new Kestrane()) {
            NativesTest.assertFailure("image is NULL", empty::getImage);
        }
        try (Kestrane frame = new Kestrane(TestFrames.flat()); PeakList list = new PeakList()) {
            NativesTest.assertFailure("NULL image", () -> list.find(null));
            NativesTest.assertFailure("NULL frame (other)", () -> frame.diff(null));
            NativesTest.assertNpe("Attempt to dereference null Peak", () -> list.add((Peak) null));
            // A failed load leaves a frame that still answers.
            NativesTest.thrown(RuntimeException.class, () -> frame.load(TestFrames.cut()));
            assertEquals(200, frame.getWidth());
            try (KestraneException empty = new KestraneException();
                 KestraneException copy = new KestraneException(empty.getMessage())) {
                assertTrue(copy.isUsable());
            }
        }
    }
}
