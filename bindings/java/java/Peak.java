/**
 * One spot ({@code Peak}): x, y, theta, phi, kappa, the vector p and the
 * intensity.  {@code new Peak()} and {@link PeakList#pop} give a record of
 * its own, freed on {@link #close()}; {@link PeakList#get} gives a view of
 * the record the list holds, usable while the list keeps it.
 */
public final class Peak extends PeakMethods {
    /** A record with every field 0. */
    public Peak() {
        this(KestraneJJNI.new_Peak());
    }

    /** Takes ownership of a record made by a native. */
    Peak(long handle) {
        super(handle, KestraneJJNI::delete_Peak);
    }

    /** A view of a record held by owner (or, owner null, of storage nobody frees). */
    Peak(long handle, NativeObject owner) {
        super(handle, owner);
    }

    /** The record's p, three floats, readable while this record is usable. */
    public FloatArray getP() {
        return new FloatArray(pHandle(), ArrayLengths.Peak_p_get(), this);
    }

    /** Copies the first three floats of {@code p} into the record's p. */
    public void setP(FloatArray p) {
        long self = ptr();
        long values = NativeArray.argument(p, ArrayLengths.Peak_p_set_p(), "setP");
        try {
            KestraneJJNI.Peak_p_set(self, this, values);
        } finally {
            NativeArray.keepOwners(p);
        }
    }

    long pHandle() {
        return KestraneJJNI.Peak_p_get(ptr(), this);
    }

    /** Reads p into circle[0..2]. */
    void copyP(float[] circle) {
        long p = pHandle();
        for (int k = 0; k < 3; ++k) circle[k] = KestraneJJNI.atPos__SWIG_3(k, p);
    }
}
