/**
 * One peak of a line profile ({@code ProfPeak}).  {@code new ProfPeak()} gives
 * a record of its own, freed on {@link #close()}; {@link Profile#get} gives a
 * view of the record the profile holds.
 */
public final class ProfPeak extends ProfPeakMethods {
    /** A record with every field 0. */
    public ProfPeak() {
        super(KestraneJJNI.new_ProfPeak(), KestraneJJNI::delete_ProfPeak);
    }

    ProfPeak(long handle, NativeObject owner) {
        super(handle, owner);
    }

}
