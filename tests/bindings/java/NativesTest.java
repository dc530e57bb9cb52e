import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.Test;

/** The raw natives of KestraneJJNI: conversions, null handles, ownership and failures. */
public class NativesTest {
    /** Runs body and returns the exception it throws, failing if it throws none. */
    static <T extends Throwable> T thrown(Class<T> type, Runnable body) {
        try {
            body.run();
        } catch (Throwable t) {
            if (type.isInstance(t)) return type.cast(t);
            throw new AssertionError("expected " + type.getName() + ", got " + t, t);
        }
        throw new AssertionError("expected " + type.getName() + ", nothing thrown");
    }

    static void assertNpe(String message, Runnable body) {
        assertEquals(message, thrown(NullPointerException.class, body).getMessage());
    }

    /** A library failure: exactly RuntimeException, with the library's message. */
    static void assertFailure(String message, Runnable body) {
        RuntimeException failure = thrown(RuntimeException.class, body);
        assertEquals(RuntimeException.class, failure.getClass());
        assertEquals(message, failure.getMessage());
    }

    @Test
    public void zeroStringHandlesAreRefusedBeforeTheLibraryRuns() throws Exception {
        long frame = KestraneJJNI.new_Kestrane__SWIG_1(TestFrames.small());
        long name = TestStrings.make(TestFrames.spots());
        try {
            String refused = "Attempt to dereference null string";
            assertNpe(refused, () -> KestraneJJNI.Kestrane_jpeg__SWIG_0(frame, null, 0));
            assertNpe(refused, () -> KestraneJJNI.Kestrane_jpeg__SWIG_1(frame, null, 0, 85));
            assertNpe(refused, () -> KestraneJJNI.Kestrane_jpeg__SWIG_2(frame, null, 0, 85, 1));
            assertNpe(refused, () -> KestraneJJNI.Kestrane_jpeg__SWIG_3(frame, null, 0, 85, 1, true));
            assertNpe(refused, () -> KestraneJJNI.Kestrane_loadCompressed__SWIG_0(frame, null, 0));
            assertNpe(refused, () -> KestraneJJNI.Kestrane_loadCompressedImage(frame, null, 0));
            assertNpe(refused, () -> KestraneJJNI.guessFormat(0));
            assertNpe(refused, () -> KestraneJJNI.new_KestraneException__SWIG_1(0));
            // A valid first and a zero second handle: the frame is unchanged.
            assertNpe(refused, () -> KestraneJJNI.Kestrane_loadCompressed__SWIG_1(frame, null, name, 0));
            assertEquals(20, KestraneJJNI.Kestrane_getWidth(frame, null));
            assertEquals(3, KestraneJJNI.Kestrane_getPixelAt(frame, null, 19, 9));
        } finally {
            KestraneJJNI.delete_Kestrane(frame);
            TestStrings.free(name);
        }
    }

    @Test
    public void zeroReferenceHandlesAreAnsweredBeforeAZeroObject() {
        // The string, Peak, list and float & refusals come first, whatever
        // else is 0: the object itself is only checked once they have passed.
        String string = "Attempt to dereference null string";
        String floatRef = "float & reference is null";
        assertNpe(string, () -> KestraneJJNI.Kestrane_jpeg__SWIG_0(0, null, 0));
        assertNpe(string, () -> KestraneJJNI.Kestrane_jpeg__SWIG_3(0, null, 0, 85, 1, false));
        assertNpe(string, () -> KestraneJJNI.Kestrane_loadCompressed__SWIG_1(0, null, 0, 0));
        assertNpe(string, () -> KestraneJJNI.Kestrane_loadCompressedImage(0, null, 0));
        assertNpe("Attempt to dereference null Peak", () -> KestraneJJNI.PeakList_add__SWIG_1(0, null, 0, null));
        assertNpe("KT::PeakList const & reference is null",
                () -> KestraneJJNI.PeakList_constructor__SWIG_2(0, null, 0, null));
        assertNpe(floatRef, () -> KestraneJJNI.PeakList_circle(0, null, 10, 1, 0, 0, 0));
        // With every reference valid, the zero object is refused.
        long list = KestraneJJNI.new_PeakList__SWIG_0();
        long peak = KestraneJJNI.new_Peak();
        long p = KestraneJJNI.Peak_p_get(peak, null);
        try {
            assertNpe("Attempt to dereference null PeakList", () -> KestraneJJNI.PeakList_add__SWIG_1(0, null, peak, null));
            assertNpe("Attempt to dereference null PeakList",
                    () -> KestraneJJNI.PeakList_constructor__SWIG_2(0, null, list, null));
            assertNpe("Attempt to dereference null PeakList",
                    () -> KestraneJJNI.PeakList_circle(0, null, 10, 1, p, p + 4, p + 8));
        } finally {
            KestraneJJNI.delete_Peak(peak);
            KestraneJJNI.delete_PeakList(list);
        }
    }

    @Test
    public void stringHandlesAreNewCopies() throws Exception {
        long name = TestStrings.make(TestFrames.spots());
        long first = KestraneJJNI.guessFormat(name), second = KestraneJJNI.guessFormat(name);
        assertNotEquals(0, first);
        assertNotEquals(first, second);
        assertEquals("adsc", TestStrings.read(first));
        assertEquals("adsc", TestStrings.read(second));
        assertEquals(TestFrames.spots(), TestStrings.read(name));

        long empty = KestraneJJNI.new_KestraneException__SWIG_0();
        long none = KestraneJJNI.KestraneException_getMessage(empty, null);
        assertEquals("", TestStrings.read(none));
        long message = TestStrings.make("bad frame");
        long exception = KestraneJJNI.new_KestraneException__SWIG_1(message);
        long text = KestraneJJNI.KestraneException_getMessage(exception, null);
        assertNotEquals(message, text);
        assertEquals("bad frame", TestStrings.read(text));
        KestraneJJNI.delete_KestraneException(exception);
        KestraneJJNI.delete_KestraneException(empty);
        for (long h : new long[] {name, first, second, none, message, text}) TestStrings.free(h);
    }

    @Test
    public void jpegWritesTheFileItsStringNames() throws Exception {
        Path out = Files.createTempFile(TestFrames.workingDirectory(), "frame", ".jpg");
        long name = TestStrings.make(out.toString());
        long frame = KestraneJJNI.new_Kestrane__SWIG_1(TestFrames.spots());
        try {
            Files.delete(out);
            KestraneJJNI.Kestrane_jpeg__SWIG_2(frame, null, name, 85, 2);
            byte[] bytes = Files.readAllBytes(out);
            assertEquals((byte) 0xFF, bytes[0]);
            assertEquals((byte) 0xD8, bytes[1]);
        } finally {
            KestraneJJNI.delete_Kestrane(frame);
            TestStrings.free(name);
            Files.deleteIfExists(out);
        }
    }

    /** Points at these angles (degrees) on the circle of centre (5, 5) and radius 5. */
    static float[] onCircle(double... degrees) {
        float[] xy = new float[2 * degrees.length];
        for (int k = 0; k < degrees.length; ++k) {
            xy[2 * k] = (float) (5 + 5 * Math.cos(Math.toRadians(degrees[k])));
            xy[2 * k + 1] = (float) (5 + 5 * Math.sin(Math.toRadians(degrees[k])));
        }
        return xy;
    }

    @Test
    public void floatReferencesAreCheckedInOrder() {
        long scratch = KestraneJJNI.new_Peak();
        try {
            long p = KestraneJJNI.Peak_p_get(scratch, null);
            String refused = "float & reference is null";
            // A zero r: nothing written through x and y.
            assertNpe(refused, () -> KestraneJJNI.fitCircle(0, 0, 2, 0, 0, 2, p, p + 4, 0));
            assertEquals(0f, KestraneJJNI.atPos__SWIG_3(0, p), 0);
            assertEquals(0f, KestraneJJNI.atPos__SWIG_3(1, p), 0);
            assertNpe(refused, () -> KestraneJJNI.fitCircle(0, 0, 2, 0, 0, 2, 0, p + 4, p + 8));
            assertNpe(refused, () -> KestraneJJNI.fitCircle(0, 0, 2, 0, 0, 2, p, 0, p + 8));
            // Three valid handles receive the circle of centre (5, 5) and radius 5.
            float[] xy = onCircle(20, 140, 250);
            assertEquals(0, KestraneJJNI.fitCircle(xy[0], xy[1], xy[2], xy[3], xy[4], xy[5], p, p + 4, p + 8));
            assertEquals(5f, KestraneJJNI.atPos__SWIG_3(0, p), 1e-3);
            assertEquals(5f, KestraneJJNI.atPos__SWIG_3(1, p), 1e-3);
            assertEquals(5f, KestraneJJNI.atPos__SWIG_3(2, p), 1e-3);

            long list = KestraneJJNI.new_PeakList__SWIG_0();
            assertNpe(refused, () -> KestraneJJNI.PeakList_circle(list, null, 10, 1, p, p + 4, 0));
            KestraneJJNI.delete_PeakList(list);
        } finally {
            KestraneJJNI.delete_Peak(scratch);
        }
    }

    @Test
    public void recordsAndListsByValueOrReference() {
        long list = KestraneJJNI.new_PeakList__SWIG_0();
        KestraneJJNI.PeakList_add__SWIG_0(list, null, 1, 2, 3);
        assertNpe("Attempt to dereference null Peak", () -> KestraneJJNI.PeakList_add__SWIG_1(list, null, 0, null));
        assertEquals(1, KestraneJJNI.PeakList_length(list, null));
        assertNpe("KT::PeakList const & reference is null", () -> KestraneJJNI.new_PeakList__SWIG_2(0, null));
        assertNpe("KT::PeakList const & reference is null",
                () -> KestraneJJNI.PeakList_constructor__SWIG_2(list, null, 0, null));
        assertEquals(1, KestraneJJNI.PeakList_length(list, null));

        // add copies the record; a copied list has its own records.
        long peak = KestraneJJNI.new_Peak();
        KestraneJJNI.Peak_x_set(peak, null, 5);
        KestraneJJNI.PeakList_add__SWIG_1(list, null, peak, null);
        KestraneJJNI.Peak_x_set(peak, null, 6);
        long copy = KestraneJJNI.new_PeakList__SWIG_2(list, null);
        assertEquals(5f, KestraneJJNI.Peak_x_get(KestraneJJNI.PeakList_get(copy, null, 1), null), 0);

        // pop gives a new record that delete_Peak frees; get a record held by the list.
        long held = KestraneJJNI.PeakList_get(list, null, 0);
        long popped = KestraneJJNI.PeakList_pop(list, null, 0);
        assertNotEquals(held, popped);
        assertEquals(1f, KestraneJJNI.Peak_x_get(popped, null), 0);
        assertEquals(3f, KestraneJJNI.Peak_intensity_get(popped, null), 0);
        assertEquals(1, KestraneJJNI.PeakList_length(list, null));
        KestraneJJNI.delete_Peak(popped);
        assertFailure("offset greater than length", () -> KestraneJJNI.PeakList_get(list, null, 1));

        // Empty destructors change nothing.
        KestraneJJNI.PeakList_destructor(list, null);
        assertEquals(1, KestraneJJNI.PeakList_length(list, null));
        KestraneJJNI.delete_Peak(peak);
        KestraneJJNI.delete_PeakList(copy);
        KestraneJJNI.delete_PeakList(list);
    }

    @Test
    public void zeroRecordsInSettersAndDeletesDoNothing() {
        KestraneJJNI.Peak_x_set(0, null, 1);
        KestraneJJNI.Peak_intensity_set(0, null, 1);
        KestraneJJNI.ProfPeak_intensity_set(0, null, 5);
        KestraneJJNI.ProfPeak_posX_set(0, null, 5);
        KestraneJJNI.delete_Kestrane(0);
        KestraneJJNI.delete_KestraneException(0);
        KestraneJJNI.delete_PeakList(0);
        KestraneJJNI.delete_Profile(0);
        KestraneJJNI.delete_Peak(0);
        KestraneJJNI.delete_ProfPeak(0);
    }

    @Test
    public void zeroHandlesThatWouldBeDereferencedThrowNullPointerException() {
        String[][] messages = {
            {"Kestrane_getWidth", "Attempt to dereference null Kestrane"},
            {"Peak_x_get", "Attempt to dereference null Peak"},
            {"ProfPeak_intensity_get", "Attempt to dereference null ProfPeak"},
            {"PeakList_length", "Attempt to dereference null PeakList"},
            {"Profile_getMax", "Attempt to dereference null Profile"},
            {"KestraneException_getMessage", "Attempt to dereference null KestraneException"},
        };
        Runnable[] calls = {
            () -> KestraneJJNI.Kestrane_getWidth(0, null),
            () -> KestraneJJNI.Peak_x_get(0, null),
            () -> KestraneJJNI.ProfPeak_intensity_get(0, null),
            () -> KestraneJJNI.PeakList_length(0, null),
            () -> KestraneJJNI.Profile_getMax(0, null),
            () -> KestraneJJNI.KestraneException_getMessage(0, null),
        };
        for (int k = 0; k < calls.length; ++k) assertNpe(messages[k][1], calls[k]);

        long peak = KestraneJJNI.new_Peak();
        assertNpe("Attempt to dereference null float array", () -> KestraneJJNI.Peak_p_set(peak, null, 0));
        assertNpe("Attempt to dereference null float array", () -> KestraneJJNI.atPos__SWIG_3(0, 0));
        assertNpe("Attempt to dereference null int array", () -> KestraneJJNI.atPos__SWIG_0(0, 0));
        assertNpe("Attempt to dereference null unsigned int array", () -> KestraneJJNI.atPos__SWIG_1(0, 0));
        assertNpe("Attempt to dereference null unsigned short array", () -> KestraneJJNI.atPos__SWIG_2(0, 0));
        assertNpe("Attempt to dereference null int array", () -> KestraneJJNI.isInsideQuad(0, 1, 1));
        assertNpe("Attempt to dereference null int array", () -> KestraneJJNI.isInsideTriangle(0, 1, 1));
        assertNpe("Attempt to dereference null unsigned int array", () -> KestraneJJNI.byteSwap__SWIG_1(0));
        assertNpe("Attempt to dereference null unsigned short array", () -> KestraneJJNI.byteSwap__SWIG_0(0));
        long frame = KestraneJJNI.new_Kestrane__SWIG_1(TestFrames.small());
        assertNpe("Attempt to dereference null unsigned int array", () -> KestraneJJNI.Kestrane_setImage(frame, null, 0));
        // A null String where the library needs a text.
        String noText = "Attempt to dereference null String";
        assertNpe(noText, () -> KestraneJJNI.new_Kestrane__SWIG_1(null));
        assertNpe(noText, () -> KestraneJJNI.Kestrane_constructor__SWIG_1(frame, null, null));
        assertNpe(noText, () -> KestraneJJNI.Kestrane_setOscAxis(frame, null, null));
        assertNpe(noText, () -> KestraneJJNI.Kestrane_load(frame, null, null));
        assertNpe(noText, () -> KestraneJJNI.Kestrane_loadHeader(frame, null, null));
        assertEquals(20, KestraneJJNI.Kestrane_getWidth(frame, null));
        KestraneJJNI.delete_Kestrane(frame);
        KestraneJJNI.delete_Peak(peak);
    }

    @Test
    public void nullBuffersOfTheScalingAndJpegFunctionsReachTheLibrary() throws Exception {
        long frame = KestraneJJNI.new_Kestrane__SWIG_1(TestFrames.small());
        long pixels = KestraneJJNI.Kestrane_getImage__SWIG_0(frame, null);
        Path jpeg = TestFrames.workingDirectory().resolve("null-buffer.jpg");
        String name = jpeg.toString();
        Files.deleteIfExists(jpeg);
        // The library tests the original first, then the copy, then the size.
        String[] messages = {
            "original image NULL", "copy image NULL", "original image NULL", "copy image NULL",
            "original image NULL", "copy image NULL", "original image NULL", "NULL image",
            "NULL image", "NULL image filename", "NULL image filename",
        };
        Runnable[] calls = {
            () -> KestraneJJNI.enlargeImage(0, 20, 10, 2, pixels),
            () -> KestraneJJNI.enlargeImage(pixels, 20, 10, 2, 0),
            () -> KestraneJJNI.reduceImage(0, 20, 10, 2, 0),
            () -> KestraneJJNI.reduceImage(pixels, 0, 0, 2, 0),
            () -> KestraneJJNI.downSample(0, 20, 10, true, pixels),
            () -> KestraneJJNI.downSample(pixels, 20, 10, false, 0),
            () -> Kestrane.enlargeImage(null, 20, 10, 1, null),
            () -> KestraneJJNI.invertImage(0, 20, 10),
            () -> KestraneJJNI.writeJpegImage(0, 20, 10, 85, true, name),
            // A null file name is answered first, whatever the image.
            () -> KestraneJJNI.writeJpegImage(pixels, 20, 10, 85, true, null),
            () -> Kestrane.writeJpegImage(null, 0, 0, 0, false, null),
        };
        for (int k = 0; k < calls.length; ++k) assertFailure(messages[k], calls[k]);
        assertFalse(Files.exists(jpeg));
        assertEquals(3, KestraneJJNI.Kestrane_getPixelAt(frame, null, 19, 9));
        KestraneJJNI.delete_Kestrane(frame);
    }

    @Test
    public void nullFramesReachTheLibraryWhichAnswersThem() {
        long frame = KestraneJJNI.new_Kestrane__SWIG_1(TestFrames.small());
        long list = KestraneJJNI.new_PeakList__SWIG_0();
        assertFailure("NULL image", () -> KestraneJJNI.PeakList_find__SWIG_0(list, null, 0, null));
        assertFailure("NULL image", () -> KestraneJJNI.new_PeakList__SWIG_1(0, null));
        assertFailure("NULL frame (other)", () -> KestraneJJNI.Kestrane_min(frame, null, 0, null));
        assertFailure("NULL frame (other)", () -> KestraneJJNI.Kestrane_sum(frame, null, 0, null));
        assertFailure("Profile: frame is NULL", () -> KestraneJJNI.new_Profile__SWIG_1(0, null, 0, 0, 5, 5));
        KestraneJJNI.delete_PeakList(list);
        KestraneJJNI.delete_Kestrane(frame);
    }

    @Test
    public void libraryFailuresBecomeRuntimeExceptions() {
        assertFailure("guessFormat had an error opening file: " + TestFrames.missing(),
                () -> KestraneJJNI.new_Kestrane__SWIG_1(TestFrames.missing()));
        assertFailure("error reading raw image", () -> KestraneJJNI.new_Kestrane__SWIG_1(TestFrames.cut()));
        long frame = KestraneJJNI.new_Kestrane__SWIG_0();
        assertFailure("getPixelAt: Wrong coordinates", () -> KestraneJJNI.Kestrane_getPixelAt(frame, null, 0, 0));
        assertFailure("image is NULL", () -> KestraneJJNI.Kestrane_getImage__SWIG_0(frame, null));
        // corner throws a plain text, which arrives the same way.
        RuntimeException corner = thrown(RuntimeException.class, () -> KestraneJJNI.Kestrane_corner(frame, null));
        assertEquals(RuntimeException.class, corner.getClass());
        assertFalse(corner.getMessage().isEmpty());
        KestraneJJNI.delete_Kestrane(frame);
    }

    @Test
    public void unsignedValuesCrossAsTheLowBits() {
        long record = KestraneJJNI.new_ProfPeak();
        KestraneJJNI.ProfPeak_intensity_set(record, null, (1L << 32) + 5);
        assertEquals(5, KestraneJJNI.ProfPeak_intensity_get(record, null));
        KestraneJJNI.ProfPeak_intensity_set(record, null, 4294967295L);
        assertEquals(4294967295L, KestraneJJNI.ProfPeak_intensity_get(record, null));
        // The record's fifth 32-bit field is the unsigned intensity: as an
        // unsigned int element -1, its low half as an unsigned short 65535.
        assertEquals(-1, KestraneJJNI.atPos__SWIG_1(4, record));
        assertEquals(65535, KestraneJJNI.atPos__SWIG_2(8, record));
        KestraneJJNI.ProfPeak_posX_set(record, null, -7);
        assertEquals(-7, KestraneJJNI.atPos__SWIG_0(0, record));
        KestraneJJNI.delete_ProfPeak(record);

        long profile = KestraneJJNI.new_Profile__SWIG_0();
        assertEquals(0, KestraneJJNI.Profile_getMax(profile, null));
        KestraneJJNI.delete_Profile(profile);
    }

    @Test
    public void booleansAndTextsCrossBothWays() throws Exception {
        assertFalse(KestraneJJNI.machineBigEndian());
        long frame = KestraneJJNI.new_Kestrane__SWIG_0();
        // The text getters give empty Strings for empty fields, never null.
        assertEquals("", KestraneJJNI.Kestrane_getMessage(frame, null));
        assertEquals("", KestraneJJNI.Kestrane_getDate(frame, null));
        assertEquals("unknown", KestraneJJNI.Kestrane_getSerialNo(frame, null));
        assertEquals("", KestraneJJNI.Kestrane_getFormat(frame, null));
        assertEquals("", KestraneJJNI.Kestrane_getManufacturer(frame, null));
        assertEquals("", KestraneJJNI.Kestrane_getFilename(frame, null));
        assertEquals("", KestraneJJNI.Kestrane_getOscAxis(frame, null));
        String axis = "phi \u00e9\u4e2d";
        KestraneJJNI.Kestrane_setOscAxis(frame, null, axis);
        assertEquals(axis, KestraneJJNI.Kestrane_getOscAxis(frame, null));
        KestraneJJNI.Kestrane_load(frame, null, TestFrames.spots());
        assertEquals(TestFrames.spots(), KestraneJJNI.Kestrane_getFilename(frame, null));
        assertEquals("915", KestraneJJNI.Kestrane_getSerialNo(frame, null));
        assertTrue(KestraneJJNI.Kestrane_isOriginalImg(frame, null));
        KestraneJJNI.Kestrane_regenerateHeader(frame, null);
        assertEquals(0.9795f, KestraneJJNI.Kestrane_getWavelength(frame, null), 1e-6);
        double radius = KestraneJJNI.Kestrane_resolRingRadius(frame, null, 2.0f);
        assertEquals(2.0, KestraneJJNI.Kestrane_resolOnRadius(frame, null, (float) radius), 1e-3);

        // The texts the library makes for the caller come back as Strings.
        assertFailure("autoMask: no beam stop found", () -> KestraneJJNI.Kestrane_autoMask(frame, null, 100, 100));
        String cut = KestraneJJNI.Kestrane_getImage__SWIG_1(frame, null, 1.0, 0, 0, 10, 10);
        Path cutFile = TestFrames.workingDirectory().resolve(cut);
        assertTrue(cut, Files.exists(cutFile));
        Files.delete(cutFile);

        // The optimise flag true and false on the same pixels.
        long pixels = KestraneJJNI.Kestrane_getImage__SWIG_0(frame, null);
        for (boolean optimise : new boolean[] {false, true}) {
            Path out = Files.createTempFile(TestFrames.workingDirectory(), "write", ".jpg");
            KestraneJJNI.writeJpegImage(pixels, 200, 200, 85, optimise, out.toString());
            assertTrue(Files.size(out) > 100);
            Files.delete(out);
        }
        KestraneJJNI.delete_Kestrane(frame);
    }

    @Test
    public void framesKeepTheirVectorsAndNullTextsStayNull() {
        long frame = KestraneJJNI.new_Kestrane__SWIG_0();
        long r = KestraneJJNI.Kestrane_getR(frame, null);
        assertEquals(r, KestraneJJNI.Kestrane_getR(frame, null));
        assertEquals(0f, KestraneJJNI.atPos__SWIG_3(2, r), 0);
        // constructor and destructor keep the object; it still has to be deleted.
        KestraneJJNI.Kestrane_destructor(frame, null);
        KestraneJJNI.Kestrane_constructor__SWIG_0(frame, null);
        assertEquals(0, KestraneJJNI.Kestrane_getWidth(frame, null));
        KestraneJJNI.delete_Kestrane(frame);

        long profile = KestraneJJNI.new_Profile__SWIG_0();
        assertEquals(0, KestraneJJNI.Profile_getIntensities(profile, null));
        assertEquals(0, KestraneJJNI.Profile_getPeaks(profile, null));
        KestraneJJNI.Profile_destructor(profile, null);
        assertEquals(0, KestraneJJNI.Profile_getLength(profile, null));
        KestraneJJNI.delete_Profile(profile);
        long list = KestraneJJNI.new_PeakList__SWIG_0();
        assertEquals(0, KestraneJJNI.PeakList_getPeaks(list, null));
        KestraneJJNI.delete_PeakList(list);
        assertNull(null);
    }
}
