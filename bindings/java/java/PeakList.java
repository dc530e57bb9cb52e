/**
 * The spots of a frame ({@code KT::PeakList}): filled by {@link #find},
 * read by position (0-based).  A {@link Peak} from {@link #get} is a view of
 * the record in the list: it becomes unusable when the list is closed or
 * loses records ({@code pop}, {@code remove}, {@code clear},
 * {@code constructor}).
 */
public final class PeakList extends PeakListMethods {
    // The list object itself, without its records.
    private static final long LIST_BYTES = 64;

    public PeakList() {
        super(KestraneJJNI.new_PeakList__SWIG_0(), KestraneJJNI::delete_PeakList);
        reportRecords();
    }

    /** The spots of one search of the frame. */
    public PeakList(Kestrane frame) {
        super(KestraneJJNI.new_PeakList__SWIG_1(ptrOrZero(frame), frame), KestraneJJNI::delete_PeakList);
        reportRecords();
    }

    /** A copy of another list. */
    public PeakList(PeakList peakList) {
        super(KestraneJJNI.new_PeakList__SWIG_2(ptrOrZero(peakList), peakList), KestraneJJNI::delete_PeakList);
        reportRecords();
    }

    /** Reports the memory of the records after a call that added or removed some. */
    private void reportRecords() {
        holding(LIST_BYTES + ArrayLengths.PEAK_BYTES * Math.max(0, length()));
    }

    /** Runs a call that replaces the records, then reports them. */
    private void replacingRecords(Runnable call) {
        changingHolding(call, this::reportRecords);
    }

    /** Runs a call that appends records, then reports them. */
    private void addingRecords(Runnable call) {
        ptr();  // a closed object is refused before anything runs
        try {
            call.run();
        } finally {
            reportRecords();
        }
    }

    public void constructor() {
        replacingRecords(() -> KestraneJJNI.PeakList_constructor__SWIG_0(ptr(), this));
    }

    public void constructor(Kestrane frame) {
        replacingRecords(() -> KestraneJJNI.PeakList_constructor__SWIG_1(ptr(), this, ptrOrZero(frame), frame));
    }

    public void constructor(PeakList peakList) {
        replacingRecords(() -> KestraneJJNI.PeakList_constructor__SWIG_2(ptr(), this, ptrOrZero(peakList), peakList));
    }

    public void clear() {
        replacingRecords(() -> KestraneJJNI.PeakList_clear(ptr(), this));
    }

    /** Appends a peak, and reports the record it adds. */
    @Override
    public void add(float x, float y, float intensity) {
        addingRecords(() -> super.add(x, y, intensity));
    }

    /** Appends a copy of the record. */
    public void add(Peak peak) {
        addingRecords(() -> KestraneJJNI.PeakList_add__SWIG_1(ptr(), this, ptrOrZero(peak), peak));
    }

    public void find(Kestrane frame) {
        addingRecords(() -> KestraneJJNI.PeakList_find__SWIG_0(ptr(), this, ptrOrZero(frame), frame));
    }

    public void find(Kestrane frame, int maxPeaks) {
        addingRecords(() -> KestraneJJNI.PeakList_find__SWIG_1(ptr(), this, ptrOrZero(frame), frame, maxPeaks));
    }

    public void find(Kestrane frame, int maxPeaks, float intensityThreshold) {
        addingRecords(() -> KestraneJJNI.PeakList_find__SWIG_2(ptr(), this, ptrOrZero(frame), frame, maxPeaks,
                intensityThreshold));
    }

    /** The record at offset, held by the list. */
    public Peak get(int offset) {
        return new Peak(KestraneJJNI.PeakList_get(ptr(), this, offset), this);
    }

    /** Takes the record at offset out of the list and returns it as a record of its own. */
    public Peak pop(int offset) {
        long self = ptr();
        long copy;
        try {
            copy = KestraneJJNI.PeakList_pop(self, this, offset);
        } finally {
            storageChanged();
            reportRecords();
        }
        return new Peak(copy);
    }

    /** Copies of all records, in list order (empty for an empty list). */
    public Peak[] getPeaks() {
        long first = KestraneJJNI.PeakList_getPeaks(ptr(), this);
        int count = first == 0 ? 0 : (int) ArrayLengths.PeakList_getPeaks(this);
        // The array is the caller's and nothing frees it, so its records stay readable.
        Peak[] peaks = new Peak[count];
        for (int i = 0; i < count; ++i) peaks[i] = new Peak(first + i * ArrayLengths.PEAK_BYTES, null);
        return peaks;
    }

    /**
     * The best of {@code iterations} random three-peak circles: returns how
     * many peaks lie within {@code width} of it; its centre and radius go to
     * {@code circle[0..2]}.
     */
    public int circle(int iterations, float width, float[] circle) {
        long self = ptr();
        Kestrane.checkCircle(circle);
        try (Peak scratch = new Peak()) {
            long p = scratch.pHandle();
            int result = KestraneJJNI.PeakList_circle(self, this, iterations, width, p, p + ArrayLengths.FLOAT_BYTES,
                    p + 2 * ArrayLengths.FLOAT_BYTES);
            scratch.copyP(circle);
            return result;
        }
    }

    public void remove(int offset) {
        replacingRecords(() -> KestraneJJNI.PeakList_remove__SWIG_0(ptr(), this, offset));
    }

    /** Removes the peaks within width of the ring (x, y, r); returns how many. */
    public int remove(float width, float x, float y, float r) {
        long self = ptr();
        try {
            return KestraneJJNI.PeakList_remove__SWIG_1(self, this, width, x, y, r);
        } finally {
            storageChanged();
            reportRecords();
        }
    }
}
