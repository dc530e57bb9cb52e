/** An {@code int} array of the library (the bins of {@code histogram}). */
public final class IntArray extends NativeArray {
    IntArray(long handle, long length, NativeObject owner) {
        super(handle, length, owner);
    }

    /** Element {@code index}. */
    public int get(int index) {
        try {
            return KestraneJJNI.atPos__SWIG_0(index, ptr(index));
        } finally {
            keepOwner();
        }
    }
}
