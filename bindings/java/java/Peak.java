/**
 * One spot ({@code Peak}): x, y, theta, phi, kappa, the vector p and the
 * intensity.  {@code new Peak()} and {@link PeakList#pop} give a record of
 * its own, freed on {@link #close()}; {@link PeakList#get} gives a view of
 * the record the list holds, usable while the list keeps it.
 */
public final class Peak extends NativeObject {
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

    public float getX() { return KestraneJJNI.Peak_x_get(ptr(), this); }
    public float getY() { return KestraneJJNI.Peak_y_get(ptr(), this); }
    public float getTheta() { return KestraneJJNI.Peak_theta_get(ptr(), this); }
    public float getPhi() { return KestraneJJNI.Peak_phi_get(ptr(), this); }
    public float getKappa() { return KestraneJJNI.Peak_kappa_get(ptr(), this); }
    public float getIntensity() { return KestraneJJNI.Peak_intensity_get(ptr(), this); }
    public void setX(float v) { KestraneJJNI.Peak_x_set(ptr(), this, v); }
    public void setY(float v) { KestraneJJNI.Peak_y_set(ptr(), this, v); }
    public void setTheta(float v) { KestraneJJNI.Peak_theta_set(ptr(), this, v); }
    public void setPhi(float v) { KestraneJJNI.Peak_phi_set(ptr(), this, v); }
    public void setKappa(float v) { KestraneJJNI.Peak_kappa_set(ptr(), this, v); }
    public void setIntensity(float v) { KestraneJJNI.Peak_intensity_set(ptr(), this, v); }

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
