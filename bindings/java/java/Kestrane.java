/**
 * One detector frame ({@code KT::Kestrane}), and the library's free functions.
 *
 * <p>Library failures arrive as {@link RuntimeException} with the library's
 * message ({@link OutOfMemoryError} for a failed allocation).  Arrays handed
 * out by the frame ({@link #getImage()}, {@link #getR()}, ...) belong to it:
 * they become unreadable when the frame is closed or its storage is replaced
 * (a load, {@code constructor}, {@code destructor}, {@code setImage}).
 *
 * <p>A frame nobody closed is freed once it is unreachable.  Frames, peak
 * lists and profiles count the native memory they hold; once the total
 * passes 256 MiB (or the system property {@code kestrane.nativeMemoryLimit},
 * in bytes or with k, m or g), making more first waits for a collection to
 * free the objects that were dropped.
 */
public final class Kestrane extends NativeObject {
    // What a frame holds besides its pixels: the object itself with its copy
    // of the raw header (4 KiB), the three vectors and the header texts.
    private static final long FRAME_BYTES = 8L << 10;

    /** An empty frame. */
    public Kestrane() {
        super(KestraneJJNI.new_Kestrane__SWIG_0(), KestraneJJNI::delete_Kestrane);
        reportPixels();
    }

    /** A frame loaded from a detector file. */
    public Kestrane(String filename) {
        super(KestraneJJNI.new_Kestrane__SWIG_1(filename), KestraneJJNI::delete_Kestrane);
        reportPixels();
    }

    /**
     * Reports the memory of a pixel buffer just made, replaced or freed.
     * Every call that makes one (a load, setImage) makes it of width x height
     * pixels, and the calls that free it set the size to 0.
     */
    private void reportPixels() {
        holding(FRAME_BYTES + 4L * Math.max(0, getWidth()) * Math.max(0, getHeight()));
    }

    /** Runs a call that may make, replace or free the pixel buffer. */
    private void remakingPixels(Runnable call) {
        ptr();  // a closed frame is refused before anything runs
        try {
            changingStorage(call);
        } finally {
            reportPixels();
        }
    }

    public void constructor() {
        remakingPixels(() -> KestraneJJNI.Kestrane_constructor__SWIG_0(ptr(), this));
    }

    public void constructor(String filename) {
        remakingPixels(() -> KestraneJJNI.Kestrane_constructor__SWIG_1(ptr(), this, filename));
    }

    public void destructor() {
        remakingPixels(() -> KestraneJJNI.Kestrane_destructor(ptr(), this));
    }

    public int getWidth() { return KestraneJJNI.Kestrane_getWidth(ptr(), this); }
    public int getHeight() { return KestraneJJNI.Kestrane_getHeight(ptr(), this); }
    public float getBeamX() { return KestraneJJNI.Kestrane_getBeamX(ptr(), this); }
    public float getBeamY() { return KestraneJJNI.Kestrane_getBeamY(ptr(), this); }
    public float getWavelength() { return KestraneJJNI.Kestrane_getWavelength(ptr(), this); }
    public float getDistance() { return KestraneJJNI.Kestrane_getDistance(ptr(), this); }
    public float getTwoTheta() { return KestraneJJNI.Kestrane_getTwoTheta(ptr(), this); }
    public float getOscStart() { return KestraneJJNI.Kestrane_getOscStart(ptr(), this); }
    public float getOscEnd() { return KestraneJJNI.Kestrane_getOscEnd(ptr(), this); }
    public float getPixelX() { return KestraneJJNI.Kestrane_getPixelX(ptr(), this); }
    public float getPixelY() { return KestraneJJNI.Kestrane_getPixelY(ptr(), this); }
    public float getExposureTime() { return KestraneJJNI.Kestrane_getExposureTime(ptr(), this); }

    /** The frame's R vector, three floats. */
    public FloatArray getR() { return new FloatArray(KestraneJJNI.Kestrane_getR(ptr(), this), 3, this); }
    public FloatArray getS() { return new FloatArray(KestraneJJNI.Kestrane_getS(ptr(), this), 3, this); }
    public FloatArray getP() { return new FloatArray(KestraneJJNI.Kestrane_getP(ptr(), this), 3, this); }

    public boolean getWarning() { return KestraneJJNI.Kestrane_getWarning(ptr(), this); }
    public boolean isOriginalImg() { return KestraneJJNI.Kestrane_isOriginalImg(ptr(), this); }

    public String getMessage() { return KestraneJJNI.Kestrane_getMessage(ptr(), this); }
    public String getDate() { return KestraneJJNI.Kestrane_getDate(ptr(), this); }
    public String getSerialNo() { return KestraneJJNI.Kestrane_getSerialNo(ptr(), this); }
    public String getFormat() { return KestraneJJNI.Kestrane_getFormat(ptr(), this); }
    public String getManufacturer() { return KestraneJJNI.Kestrane_getManufacturer(ptr(), this); }
    public String getFilename() { return KestraneJJNI.Kestrane_getFilename(ptr(), this); }
    public String getOscAxis() { return KestraneJJNI.Kestrane_getOscAxis(ptr(), this); }

    /**
     * The frame's own pixels, width times height values.  When the size was
     * changed so that the buffer no longer holds width times height pixels,
     * the array is empty.
     */
    public UIntArray getImage() {
        long handle = KestraneJJNI.Kestrane_getImage__SWIG_0(ptr(), this);
        int width = getWidth(), height = getHeight();
        long count = width > 0 && height > 0 ? (long) width * height : 0;
        // getPixelAt refuses a last pixel that the buffer does not hold.
        if (count > 0) {
            try {
                KestraneJJNI.Kestrane_getPixelAt(ptr(), this, width - 1, height - 1);
            } catch (RuntimeException outside) {
                count = 0;
            }
        }
        return new UIntArray(handle, count, this);
    }

    /** Writes the box as a binary PPM file in the current directory and returns its name. */
    public String getImage(double rate, int upleftX, int upleftY, int boxW, int boxH) {
        return KestraneJJNI.Kestrane_getImage__SWIG_1(ptr(), this, rate, upleftX, upleftY, boxW, boxH);
    }

    public int getPixelAt(int x, int y) { return KestraneJJNI.Kestrane_getPixelAt(ptr(), this, x, y); }

    public void setBeamX(float v) { KestraneJJNI.Kestrane_setBeamX(ptr(), this, v); }
    public void setBeamY(float v) { KestraneJJNI.Kestrane_setBeamY(ptr(), this, v); }
    public void setWavelength(float v) { KestraneJJNI.Kestrane_setWavelength(ptr(), this, v); }
    public void setDistance(float v) { KestraneJJNI.Kestrane_setDistance(ptr(), this, v); }
    public void setTwoTheta(float v) { KestraneJJNI.Kestrane_setTwoTheta(ptr(), this, v); }
    public void setOscStart(float v) { KestraneJJNI.Kestrane_setOscStart(ptr(), this, v); }
    public void setOscEnd(float v) { KestraneJJNI.Kestrane_setOscEnd(ptr(), this, v); }
    public void setPixelX(float v) { KestraneJJNI.Kestrane_setPixelX(ptr(), this, v); }
    public void setPixelY(float v) { KestraneJJNI.Kestrane_setPixelY(ptr(), this, v); }
    public void setExposureTime(float v) { KestraneJJNI.Kestrane_setExposureTime(ptr(), this, v); }
    public void setWidth(int w) { KestraneJJNI.Kestrane_setWidth(ptr(), this, w); }
    public void setHeight(int h) { KestraneJJNI.Kestrane_setHeight(ptr(), this, h); }
    public void setOscAxis(String name) { KestraneJJNI.Kestrane_setOscAxis(ptr(), this, name); }

    /** Replaces the pixels by a copy of width times height values of {@code copy}. */
    public void setImage(UIntArray copy) {
        long self = ptr();
        long count = Math.max(0, getWidth()) * (long) Math.max(0, getHeight());
        long pixels = NativeArray.argument(copy, count, "setImage");
        try {
            KestraneJJNI.Kestrane_setImage(self, this, pixels);
        } finally {
            NativeArray.keepOwners(copy);
            storageChanged();
            reportPixels();
        }
    }

    public void min(Kestrane other) { KestraneJJNI.Kestrane_min(ptr(), this, ptrOrZero(other), other); }
    public void max(Kestrane other) { KestraneJJNI.Kestrane_max(ptr(), this, ptrOrZero(other), other); }
    public void diff(Kestrane other) { KestraneJJNI.Kestrane_diff(ptr(), this, ptrOrZero(other), other); }
    public void sum(Kestrane other) { KestraneJJNI.Kestrane_sum(ptr(), this, ptrOrZero(other), other); }

    public void load(String fileName) {
        remakingPixels(() -> KestraneJJNI.Kestrane_load(ptr(), this, fileName));
    }

    // loadHeader and loadCompressed read headers only (the JPEG 2000 image
    // always fails): the pixels stay as they were.

    public void loadHeader(String fileName) {
        changingStorage(() -> KestraneJJNI.Kestrane_loadHeader(ptr(), this, fileName));
    }

    public void loadCompressed(CppString imageName) {
        changingStorage(() -> KestraneJJNI.Kestrane_loadCompressed__SWIG_0(ptr(), this, CppString.ptr(imageName)));
    }

    public void loadCompressed(CppString headerFileName, CppString imageFileName) {
        changingStorage(() -> KestraneJJNI.Kestrane_loadCompressed__SWIG_1(ptr(), this, CppString.ptr(headerFileName),
                    CppString.ptr(imageFileName)));
    }

    public void loadCompressedImage(CppString imageName) {
        changingStorage(() -> KestraneJJNI.Kestrane_loadCompressedImage(ptr(), this, CppString.ptr(imageName)));
    }

    public void regenerateHeader() { KestraneJJNI.Kestrane_regenerateHeader(ptr(), this); }

    /** 17 counts by the number of significant bits of the low 16 bits of each pixel. */
    public IntArray histogram() { return new IntArray(KestraneJJNI.Kestrane_histogram(ptr(), this), 17, null); }

    /** 17 ring means: {@code radial(16)}. */
    public FloatArray radial() { return new FloatArray(KestraneJJNI.Kestrane_radial__SWIG_0(ptr(), this), 17, null); }

    /** bins + 1 ring means. */
    public FloatArray radial(int bins) {
        return new FloatArray(KestraneJJNI.Kestrane_radial__SWIG_1(ptr(), this, bins), bins + 1L, null);
    }

    /** 18 asymmetry values. */
    public FloatArray asymmetry() { return new FloatArray(KestraneJJNI.Kestrane_asymmetry(ptr(), this), 18, null); }

    public int corner() { return KestraneJJNI.Kestrane_corner(ptr(), this); }
    public double gain() { return KestraneJJNI.Kestrane_gain(ptr(), this); }
    public int gainX() { return KestraneJJNI.Kestrane_gainX(ptr(), this); }
    public int gainY() { return KestraneJJNI.Kestrane_gainY(ptr(), this); }
    public double resolRingRadius(float resolution) { return KestraneJJNI.Kestrane_resolRingRadius(ptr(), this, resolution); }
    public double resolOnRadius(float radius) { return KestraneJJNI.Kestrane_resolOnRadius(ptr(), this, radius); }
    public String autoMask(int beamX, int beamY) { return KestraneJJNI.Kestrane_autoMask(ptr(), this, beamX, beamY); }

    public void jpeg(CppString filename) {
        KestraneJJNI.Kestrane_jpeg__SWIG_0(ptr(), this, CppString.ptr(filename));
    }

    public void jpeg(CppString filename, int quality) {
        KestraneJJNI.Kestrane_jpeg__SWIG_1(ptr(), this, CppString.ptr(filename), quality);
    }

    public void jpeg(CppString filename, int quality, int zoom) {
        KestraneJJNI.Kestrane_jpeg__SWIG_2(ptr(), this, CppString.ptr(filename), quality, zoom);
    }

    public void jpeg(CppString filename, int quality, int zoom, boolean optmise) {
        KestraneJJNI.Kestrane_jpeg__SWIG_3(ptr(), this, CppString.ptr(filename), quality, zoom, optmise);
    }

    // ---- The library's free functions.

    /** The format name ("adsc", "raxis", "cbf", "bruker", "oxford", "mar", "unknown") of a file. */
    public static CppString guessFormat(CppString file) {
        return new CppString(KestraneJJNI.guessFormat(CppString.ptr(file)));
    }

    public static boolean machineBigEndian() { return KestraneJJNI.machineBigEndian(); }

    private static long pixels(int width, int height) {
        return Math.max(0, width) * (long) Math.max(0, height);
    }

    /** zoom >= 2: copy receives (width * zoom) x (height * zoom) values; else a plain copy. */
    public static void enlargeImage(UIntArray original, int width, int height, int zoom, UIntArray copy) {
        long in = pixels(width, height);
        long out = in;
        if (zoom >= 2 && in > 0) {
            try {
                out = Math.multiplyExact(Math.multiplyExact((long) width, zoom), Math.multiplyExact((long) height, zoom));
            } catch (ArithmeticException tooLarge) {
                throw new IndexOutOfBoundsException("enlargeImage: the enlarged size does not fit any array");
            }
        }
        scale(original, in, copy, out, "enlargeImage", width, height, zoom, true);
    }

    /** zoom >= 2: copy receives (width / zoom) x (height / zoom) block means; else a plain copy. */
    public static void reduceImage(UIntArray original, int width, int height, int zoom, UIntArray copy) {
        long in = pixels(width, height);
        long out = zoom >= 2 ? pixels(width / zoom, height / zoom) : in;
        scale(original, in, copy, out, "reduceImage", width, height, zoom, false);
    }

    private static void scale(UIntArray original, long in, UIntArray copy, long out, String name,
                              int width, int height, int zoom, boolean enlarge) {
        long from = NativeArray.argument(original, in, name);
        long to = NativeArray.argument(copy, out, name);
        try {
            if (enlarge) KestraneJJNI.enlargeImage(from, width, height, zoom, to);
            else KestraneJJNI.reduceImage(from, width, height, zoom, to);
        } finally {
            NativeArray.keepOwners(original, copy);
        }
    }

    /** Writes width x height pixels of {@code image} as a greyscale JPEG file. */
    public static void writeJpegImage(UIntArray image, int width, int height, int quality, boolean optimise,
                                      String filename) {
        long pixels = NativeArray.argument(image, pixels(width, height), "writeJpegImage");
        try {
            KestraneJJNI.writeJpegImage(pixels, width, height, quality, optimise, filename);
        } finally {
            NativeArray.keepOwners(image);
        }
    }

    /** Reverses the four bytes of element 0 of {@code blob}. */
    public static void byteSwap(UIntArray blob) {
        long value = NativeArray.argument(blob, 1, "byteSwap");
        try {
            KestraneJJNI.byteSwap__SWIG_1(value);
        } finally {
            NativeArray.keepOwners(blob);
        }
    }

    /**
     * The circle through three points: its centre and radius go to
     * {@code circle[0..2]}; returns the library's result.
     */
    public static int fitCircle(float x0, float y0, float x1, float y1, float x2, float y2, float[] circle) {
        checkCircle(circle);
        try (Peak scratch = new Peak()) {
            long p = scratch.pHandle();
            int result = KestraneJJNI.fitCircle(x0, y0, x1, y1, x2, y2, p, p + 4, p + 8);
            scratch.copyP(circle);
            return result;
        }
    }

    static void checkCircle(float[] circle) {
        if (circle == null) throw new NullPointerException("circle is null");
        if (circle.length < 3) throw new IndexOutOfBoundsException("circle needs 3 elements");
    }

    /** Whether a point lies inside the quadrilateral of eight corner coordinates. */
    public static boolean isInsideQuad(IntArray quad, int pointX, int pointY) {
        return isInside(quad, 8, pointX, pointY);
    }

    /** Whether a point lies inside the triangle of six corner coordinates. */
    public static boolean isInsideTriangle(IntArray triangle, int pointX, int pointY) {
        return isInside(triangle, 6, pointX, pointY);
    }

    private static boolean isInside(IntArray corners, int values, int pointX, int pointY) {
        boolean quad = values == 8;
        long address = NativeArray.argument(corners, values, quad ? "isInsideQuad" : "isInsideTriangle");
        try {
            return quad ? KestraneJJNI.isInsideQuad(address, pointX, pointY)
                        : KestraneJJNI.isInsideTriangle(address, pointX, pointY);
        } finally {
            NativeArray.keepOwners(corners);
        }
    }
}
