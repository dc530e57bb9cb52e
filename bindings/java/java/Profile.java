/**
 * A line profile of a frame ({@code KT::Profile}).  {@link #get} and
 * {@link #getIntensities} hand out the profile's own storage: unusable once
 * the profile is closed, loaded again or re-initialised.
 */
public final class Profile extends ProfileMethods {
    // The profile object itself; each sample is a value and its x and y
    // (12 bytes), each peak a record.
    private static final long PROFILE_BYTES = 128;
    private static final long SAMPLE_BYTES = 12;

    public Profile() {
        super(KestraneJJNI.new_Profile__SWIG_0(), KestraneJJNI::delete_Profile);
        reportSamples();
    }

    public Profile(Kestrane kestrane, int fromX, int fromY, int toX, int toY) {
        super(KestraneJJNI.new_Profile__SWIG_1(ptrOrZero(kestrane), kestrane, fromX, fromY, toX, toY),
                KestraneJJNI::delete_Profile);
        reportSamples();
    }

    /** Reports the memory of the samples and peaks after a call that replaced them. */
    private void reportSamples() {
        holding(PROFILE_BYTES + SAMPLE_BYTES * Math.max(0, getLength()) + ArrayLengths.PROF_PEAK_BYTES * Math.max(0, getNPeaks()));
    }

    /** Runs a call that replaces the samples and peaks, then reports them. */
    private void replacingSamples(Runnable call) {
        changingHolding(call, this::reportSamples);
    }

    public void constructor() {
        replacingSamples(() -> KestraneJJNI.Profile_constructor__SWIG_0(ptr(), this));
    }

    public void constructor(Kestrane kestrane, int fromX, int fromY, int toX, int toY) {
        replacingSamples(() -> KestraneJJNI.Profile_constructor__SWIG_1(ptr(), this, ptrOrZero(kestrane), kestrane, fromX, fromY, toX, toY));
    }

    public void loadProfile(Kestrane kestrane, int fromX, int fromY, int toX, int toY) {
        replacingSamples(() -> KestraneJJNI.Profile_loadProfile(ptr(), this, ptrOrZero(kestrane), kestrane, fromX, fromY, toX, toY));
    }

    /** The peak at offset, held by the profile. */
    public ProfPeak get(int offset) {
        return new ProfPeak(KestraneJJNI.Profile_get(ptr(), this, offset), this);
    }

    /** Copies of all peaks, in order (empty without peaks). */
    public ProfPeak[] getPeaks() {
        long first = KestraneJJNI.Profile_getPeaks(ptr(), this);
        int count = first == 0 ? 0 : (int) ArrayLengths.Profile_getPeaks(this);
        // The array is the caller's and nothing frees it, so its records stay readable.
        ProfPeak[] peaks = new ProfPeak[count];
        for (int i = 0; i < count; ++i) peaks[i] = new ProfPeak(first + i * ArrayLengths.PROF_PEAK_BYTES, null);
        return peaks;
    }

    /** The samples, getLength() values. */
    public UIntArray getIntensities() {
        long samples = KestraneJJNI.Profile_getIntensities(ptr(), this);
        return new UIntArray(samples, ArrayLengths.Profile_getIntensities(this), this);
    }
}
