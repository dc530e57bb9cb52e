import java.nio.file.Path;
import java.nio.file.Paths;

/** The frames that write_test_frames made for the tests. */
final class TestFrames {
    private TestFrames() {}

    static String path(String name) {
        return Paths.get(System.getProperty("kestrane.frames"), name).toString();
    }

    /** ADSC 200 x 200 with five bright spots. */
    static String spots() { return path("frame.img"); }
    /** ADSC 200 x 200, every pixel 7. */
    static String flat() { return path("other.img"); }
    /** ADSC 20 x 10, every pixel 3. */
    static String small() { return path("small.img"); }
    /** ADSC 2048 x 2048, every pixel 9. */
    static String large() { return path("large.img"); }
    /** The first 700 bytes of the spot frame. */
    static String cut() { return path("cut.img"); }
    static String missing() { return path("no-such-frame.img"); }

    static Path workingDirectory() {
        return Paths.get("").toAbsolutePath();
    }
}
