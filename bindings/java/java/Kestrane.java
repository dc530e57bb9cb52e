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
public final class Kestrane extends KestraneMethods {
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
        changingHolding(call, this::reportPixels);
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

    /** The frame's R vector, three floats. */
    public FloatArray getR() {
        return new FloatArray(KestraneJJNI.Kestrane_getR(ptr(), this), ArrayLengths.Kestrane_getR(), this);
    }

    public FloatArray getS() {
        return new FloatArray(KestraneJJNI.Kestrane_getS(ptr(), this), ArrayLengths.Kestrane_getS(), this);
    }

    public FloatArray getP() {
        return new FloatArray(KestraneJJNI.Kestrane_getP(ptr(), this), ArrayLengths.Kestrane_getP(), this);
    }

    /**
     * The frame's own pixels: width times height values, or as many of them
     * as the buffer holds when the size was raised past it.
     */
    public UIntArray getImage() {
        long handle = KestraneJJNI.Kestrane_getImage__SWIG_0(ptr(), this);
        return new UIntArray(handle, ArrayLengths.Kestrane_getImage__SWIG_0(this), this);
    }

    /**
     * width x height, or as many of those pixels as the buffer holds: the
     * first position, in row order, that getPixelAt refuses.
     */
    long heldPixels() {
        int width = getWidth();
        long count = ArrayLengths.area(width, getHeight());
        if (count == 0 || readable(count - 1, width)) return count;
        long low = 0, high = count - 1;  // every position below low is readable, high is not
        while (low < high) {
            long middle = (low + high) >>> 1;
            if (readable(middle, width)) low = middle + 1;
            else high = middle;
        }
        return low;
    }

    private boolean readable(long position, int width) {
        try {
            KestraneJJNI.Kestrane_getPixelAt(ptr(), this, (int) (position % width), (int) (position / width));
            return true;
        } catch (RuntimeException outside) {
            return false;
        }
    }

    /** Replaces the pixels by a copy of width times height values of {@code copy}. */
    public void setImage(UIntArray copy) {
        long self = ptr();
        long pixels = NativeArray.argument(copy, ArrayLengths.Kestrane_setImage_copy(this), "setImage");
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

    /** 17 counts by the number of significant bits of the low 16 bits of each pixel. */
    public IntArray histogram() {
        return new IntArray(KestraneJJNI.Kestrane_histogram(ptr(), this), ArrayLengths.Kestrane_histogram(), null);
    }

    /** 17 ring means: {@code radial(16)}. */
    public FloatArray radial() {
        return new FloatArray(KestraneJJNI.Kestrane_radial__SWIG_0(ptr(), this), ArrayLengths.Kestrane_radial__SWIG_0(), null);
    }

    /** bins + 1 ring means. */
    public FloatArray radial(int bins) {
        return new FloatArray(KestraneJJNI.Kestrane_radial__SWIG_1(ptr(), this, bins), ArrayLengths.Kestrane_radial__SWIG_1(bins),
                null);
    }

    /** 18 asymmetry values. */
    public FloatArray asymmetry() {
        return new FloatArray(KestraneJJNI.Kestrane_asymmetry(ptr(), this), ArrayLengths.Kestrane_asymmetry(), null);
    }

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

    /** zoom >= 2: copy receives (width * zoom) x (height * zoom) values; else a plain copy. */
    public static void enlargeImage(UIntArray original, int width, int height, int zoom, UIntArray copy) {
        long from = NativeArray.argument(original, ArrayLengths.enlargeImage_original(width, height), "enlargeImage");
        long to = NativeArray.argument(copy, ArrayLengths.enlargeImage_copy(width, height, zoom), "enlargeImage");
        try {
            KestraneJJNI.enlargeImage(from, width, height, zoom, to);
        } finally {
            NativeArray.keepOwners(original, copy);
        }
    }

    /** zoom >= 2: copy receives (width / zoom) x (height / zoom) block means; else a plain copy. */
    public static void reduceImage(UIntArray original, int width, int height, int zoom, UIntArray copy) {
        long from = NativeArray.argument(original, ArrayLengths.reduceImage_original(width, height), "reduceImage");
        long to = NativeArray.argument(copy, ArrayLengths.reduceImage_copy(width, height, zoom), "reduceImage");
        try {
            KestraneJJNI.reduceImage(from, width, height, zoom, to);
        } finally {
            NativeArray.keepOwners(original, copy);
        }
    }

    /** Writes width x height pixels of {@code image} as a greyscale JPEG file. */
    public static void writeJpegImage(UIntArray image, int width, int height, int quality, boolean optimise,
                                      String filename) {
        long pixels = NativeArray.argument(image, ArrayLengths.writeJpegImage_image(width, height), "writeJpegImage");
        try {
            KestraneJJNI.writeJpegImage(pixels, width, height, quality, optimise, filename);
        } finally {
            NativeArray.keepOwners(image);
        }
    }

    /** Reverses the four bytes of element 0 of {@code blob}. */
    public static void byteSwap(UIntArray blob) {
        long value = NativeArray.argument(blob, ArrayLengths.byteSwap__SWIG_1_blob(), "byteSwap");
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
            int result = KestraneJJNI.fitCircle(x0, y0, x1, y1, x2, y2, p, p + ArrayLengths.FLOAT_BYTES,
                    p + 2 * ArrayLengths.FLOAT_BYTES);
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
        long corners = NativeArray.argument(quad, ArrayLengths.isInsideQuad_quad(), "isInsideQuad");
        try {
            return KestraneJJNI.isInsideQuad(corners, pointX, pointY);
        } finally {
            NativeArray.keepOwners(quad);
        }
    }

    /** Whether a point lies inside the triangle of six corner coordinates. */
    public static boolean isInsideTriangle(IntArray triangle, int pointX, int pointY) {
        long corners = NativeArray.argument(triangle, ArrayLengths.isInsideTriangle_triangle(), "isInsideTriangle");
        try {
            return KestraneJJNI.isInsideTriangle(corners, pointX, pointY);
        } finally {
            NativeArray.keepOwners(triangle);
        }
    }
}
