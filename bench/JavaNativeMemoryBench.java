import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/**
 * The peak resident memory of a loop of 400 loads of a 2048 x 2048 frame
 * (16 MB of pixels each) in a heap of 64 MB: frames dropped without close(),
 * against the same loop closing each frame.  Each loop runs in a virtual
 * machine of its own, started by this program.
 *
 *   java -cp kestrane_java_bench.jar:kestrane.jar -Dkestrane.library=.../libKestraneJ.so JavaNativeMemoryBench
 */
public final class JavaNativeMemoryBench {
    private static final int SIZE = 2048;
    private static final int LOADS = 400;

    /** An ADSC frame of SIZE x SIZE pixels of value 9: a 512-byte text header, then 16-bit pixels. */
    private static void writeFrame(Path path) throws IOException {
        String[] keywords = {
            "HEADER_BYTES=  512", "DIM=2", "BYTE_ORDER=little_endian", "TYPE=unsigned_short",
            "SIZE1=" + SIZE, "SIZE2=" + SIZE, "PIXEL_SIZE=0.1024", "BIN=2x2", "DETECTOR_SN=915",
            "TIME=1.5", "DISTANCE=150.0", "TWOTHETA=0.00", "AXIS=phi", "OSC_START=10.0", "OSC_RANGE=1.0",
            "WAVELENGTH=0.9795", "BEAM_CENTER_X=104.9", "BEAM_CENTER_Y=104.9",
        };
        StringBuilder text = new StringBuilder("{\n");
        for (String keyword : keywords) text.append(keyword).append(";\n");
        text.append("}\n");
        while (text.length() < 512) text.append(' ');
        ByteBuffer row = ByteBuffer.allocate(2 * SIZE).order(ByteOrder.LITTLE_ENDIAN);
        for (int x = 0; x < SIZE; ++x) row.putShort((short) 9);
        try (OutputStream out = Files.newOutputStream(path)) {
            out.write(text.toString().getBytes(StandardCharsets.US_ASCII));
            for (int y = 0; y < SIZE; ++y) out.write(row.array());
        }
    }

    private static long statusBytes(String field) throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status")))
            if (line.startsWith(field + ":")) return Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
        throw new IOException("no " + field + " in /proc/self/status");
    }

    /** One loop in this virtual machine; prints its peak resident size in bytes. */
    private static void loop(boolean close, String frame) throws IOException {
        for (int k = 0; k < LOADS; ++k) {
            Kestrane loaded = new Kestrane(frame);
            if (loaded.getWidth() != SIZE) throw new IllegalStateException("frame not loaded");
            if (close) loaded.close();
        }
        System.out.println("peak " + statusBytes("VmHWM"));
    }

    /** Runs one loop in a new virtual machine of 64 MB heap and returns its peak resident size. */
    private static long child(String mode, Path frame) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Xmx64m");
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        command.add("-Dkestrane.library=" + System.getProperty("kestrane.library"));
        command.add(JavaNativeMemoryBench.class.getName());
        command.add(mode);
        command.add(frame.toString());
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        long peak = -1;
        try (BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream(),
                StandardCharsets.UTF_8))) {
            for (String line; (line = out.readLine()) != null; )
                if (line.startsWith("peak ")) peak = Long.parseLong(line.substring(5));
        }
        if (process.waitFor() != 0 || peak < 0) throw new IllegalStateException(mode + " loop failed");
        return peak;
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 2) {
            loop(args[0].equals("closed"), args[1]);
            return;
        }
        Path folder = Files.createTempDirectory("kestrane-memory-bench");
        Path frame = folder.resolve("frame.img");
        try {
            writeFrame(frame);
            long closed = child("closed", frame);
            long dropped = child("dropped", frame);
            System.out.printf("%d loads of a %d x %d frame (%d MiB of pixels), -Xmx64m, peak resident memory:%n",
                    LOADS, SIZE, SIZE, 4L * SIZE * SIZE >> 20);
            System.out.printf("%-24s %10d MiB%n", "each frame closed", closed >> 20);
            System.out.printf("%-24s %10d MiB%n", "frames dropped", dropped >> 20);
            System.out.printf("%-24s %10.2f%n", "dropped / closed", dropped / (double) closed);
        } finally {
            Files.deleteIfExists(frame);
            Files.deleteIfExists(folder);
        }
    }
}
