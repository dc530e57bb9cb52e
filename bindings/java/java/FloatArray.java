/** A {@code float} array of the library (the frame's vectors, {@code radial}, a peak's p). */
public final class FloatArray extends NativeArray {
    FloatArray(long handle, long length, NativeObject owner) {
        super(handle, length, owner);
    }

    /** Element {@code index}. */
    public float get(int index) {
        try {
            return KestraneJJNI.atPos__SWIG_3(index, ptr(index));
        } finally {
            keepOwner();
        }
    }
}
