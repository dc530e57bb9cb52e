/**
 * One peak of a line profile ({@code ProfPeak}).  {@code new ProfPeak()} gives
 * a record of its own, freed on {@link #close()}; {@link Profile#get} gives a
 * view of the record the profile holds.
 */
public final class ProfPeak extends NativeObject {
    /** A record with every field 0. */
    public ProfPeak() {
        super(KestraneJJNI.new_ProfPeak(), KestraneJJNI::delete_ProfPeak);
    }

    ProfPeak(long handle, NativeObject owner) {
        super(handle, owner);
    }

    public int getPosX() { return KestraneJJNI.ProfPeak_posX_get(ptr(), this); }
    public int getPosY() { return KestraneJJNI.ProfPeak_posY_get(ptr(), this); }
    public int getIndInt() { return KestraneJJNI.ProfPeak_indInt_get(ptr(), this); }
    public int getDistFromPrevious() { return KestraneJJNI.ProfPeak_distFromPrevious_get(ptr(), this); }
    /** The pixel value at the peak, 0 to 4294967295. */
    public long getIntensity() { return KestraneJJNI.ProfPeak_intensity_get(ptr(), this); }
    public void setPosX(int v) { KestraneJJNI.ProfPeak_posX_set(ptr(), this, v); }
    public void setPosY(int v) { KestraneJJNI.ProfPeak_posY_set(ptr(), this, v); }
    public void setIndInt(int v) { KestraneJJNI.ProfPeak_indInt_set(ptr(), this, v); }
    public void setDistFromPrevious(int v) { KestraneJJNI.ProfPeak_distFromPrevious_set(ptr(), this, v); }
    /** Stores the low 32 bits of v. */
    public void setIntensity(long v) { KestraneJJNI.ProfPeak_intensity_set(ptr(), this, v); }
}
