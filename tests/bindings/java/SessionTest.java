import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.Test;

/** A whole session on an SMV frame through the Java classes, in try-with-resources. */
public class SessionTest {
    @Test
    public void loadMeasureSearchProfileAndClose() throws Exception {
        Kestrane kept;
        UIntArray pixels;
        Peak strongest;
        ProfPeak onLine;
        try (Kestrane frame = new Kestrane(TestFrames.spots());
             PeakList peaks = new PeakList();
             Profile profile = new Profile(frame, 20, 50, 70, 50)) {
            kept = frame;
            assertEquals(200, frame.getWidth());
            assertEquals(200, frame.getHeight());
            assertEquals(150.0f, frame.getDistance(), 1e-4);
            assertEquals(0.9795f, frame.getWavelength(), 1e-6);
            assertEquals("phi", frame.getOscAxis());
            assertEquals("915", frame.getSerialNo());

            pixels = frame.getImage();
            assertEquals(200 * 200, pixels.length());
            assertEquals(frame.getPixelAt(40, 50), pixels.get(50 * 200 + 40));
            assertTrue(pixels.get(50 * 200 + 40) > 3000);

            IntArray bins = frame.histogram();
            assertEquals(17, bins.length());
            long counted = 0;
            for (int k = 0; k < bins.length(); ++k) counted += bins.get(k);
            assertEquals(200 * 200, counted);
            assertEquals(9, frame.radial(8).length());
            assertEquals(18, frame.asymmetry().length());
            assertEquals(0f, frame.getR().get(0), 0);

            peaks.find(frame, 10);
            assertTrue("found " + peaks.length(), peaks.length() >= 5);
            strongest = peaks.get(0);
            assertTrue(strongest.getIntensity() > 0);
            Peak[] copies = peaks.getPeaks();
            assertEquals(peaks.length(), copies.length);
            // The copies lie one record apart, in list order.
            for (int k = 0; k < copies.length; ++k) {
                assertEquals(peaks.get(k).getX(), copies[k].getX(), 0);
                assertEquals(peaks.get(k).getIntensity(), copies[k].getIntensity(), 0);
            }
            try (Peak popped = peaks.pop(0)) {
                assertEquals(copies[0].getIntensity(), popped.getIntensity(), 0);
                // Taking records out of the list ends the views into it.
                assertFalse(strongest.isUsable());
            }
            assertEquals(copies.length - 1, peaks.length());

            assertEquals(50, profile.getLength());
            assertTrue(profile.getMax() > 3000);
            UIntArray samples = profile.getIntensities();
            assertEquals(50, samples.length());
            assertEquals(profile.getMax(), samples.get(20));
            assertTrue(profile.getNPeaks() >= 1);
            onLine = profile.get(0);
            assertEquals(40, onLine.getPosX());
            assertEquals(50, onLine.getPosY());
            ProfPeak[] found = profile.getPeaks();
            assertEquals(profile.getNPeaks(), found.length);
            for (int k = 0; k < found.length; ++k) {
                assertEquals(profile.get(k).getIndInt(), found[k].getIndInt());
                assertEquals(profile.get(k).getIntensity(), found[k].getIntensity());
            }

            Path jpeg = Files.createTempFile(TestFrames.workingDirectory(), "session", ".jpg");
            Kestrane.writeJpegImage(pixels, 200, 200, 85, true, jpeg.toString());
            assertTrue(Files.size(jpeg) > 100);
            Files.delete(jpeg);
        }
        // Closed: every object, and everything that points into them, refuses.
        NativesTest.thrown(IllegalStateException.class, kept::getWidth);
        NativesTest.thrown(IllegalStateException.class, () -> pixels.get(0));
        NativesTest.thrown(IllegalStateException.class, strongest::getX);
        NativesTest.thrown(IllegalStateException.class, onLine::getPosX);
        kept.close();  // a second close does nothing
    }
}
