import java.lang.ref.Reference;

/**
 * An array of the library, known by the address of its first element, its
 * length and the object whose storage it is.
 *
 * <p>Reading outside {@code 0 .. length() - 1} throws
 * {@link IndexOutOfBoundsException}; reading after the owner was closed, or
 * after the owner replaced the storage (a frame loaded again, a profile
 * loaded again), throws {@link IllegalStateException}.  An array without an
 * owner (the results of {@code histogram}, {@code radial}, {@code asymmetry})
 * is never freed and stays readable.
 */
abstract class NativeArray {
    private final long handle;
    private final int length;
    private final NativeObject owner;
    private final long ownerGeneration;

    NativeArray(long handle, long length, NativeObject owner) {
        // A null array holds nothing, whatever its nominal length.
        this.handle = handle;
        this.length = handle == 0 || length <= 0 ? 0 : (int) Math.min(length, Integer.MAX_VALUE);
        this.owner = owner;
        this.ownerGeneration = owner == null ? 0 : owner.generation();
    }

    /** The number of elements. */
    public final int length() {
        return length;
    }

    /** Whether the storage may still be read. */
    public final boolean isUsable() {
        return owner == null || (owner.isUsable() && owner.generation() == ownerGeneration);
    }

    /** The address of the first element, after checking that it is still valid. */
    final long ptr() {
        if (!isUsable())
            throw new IllegalStateException("array of a " + owner.getClass().getName()
                    + " that is closed or has replaced it");
        return handle;
    }

    /** The address, after checking that index lies in the array. */
    final long ptr(int index) {
        if (index < 0 || index >= length)
            throw new IndexOutOfBoundsException("index " + index + " outside an array of " + length);
        return ptr();
    }

    /** Checks that an operation may read or write count elements of this array. */
    final long ptrFor(long count, String operation) {
        if (count > length)
            throw new IndexOutOfBoundsException(operation + " needs " + count
                    + " elements, the array holds " + length);
        return ptr();
    }

    /** Keeps the owner alive until a native call on its storage has returned. */
    final void keepOwner() {
        Reference.reachabilityFence(owner);
    }

    /**
     * The address of an array argument that an operation reads or writes
     * count elements of; 0 for null, which the native refuses or the
     * library answers with its own message.
     */
    static long argument(NativeArray array, long count, String operation) {
        return array == null ? 0 : array.ptrFor(count, operation);
    }

    /** keepOwner for the array arguments of a call (null ones included). */
    static void keepOwners(NativeArray... arrays) {
        for (NativeArray array : arrays)
            if (array != null) array.keepOwner();
    }
}
