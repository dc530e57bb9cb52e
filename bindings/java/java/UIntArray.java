/** An {@code unsigned int} array of the library (pixels, profile intensities). */
public final class UIntArray extends NativeArray {
    UIntArray(long handle, long length, NativeObject owner) {
        super(handle, length, owner);
    }

    /** Element {@code index}, 0 to 4294967295. */
    public long get(int index) {
        try {
            return Integer.toUnsignedLong(KestraneJJNI.atPos__SWIG_1(index, ptr(index)));
        } finally {
            keepOwner();
        }
    }
}
