import java.lang.ref.Cleaner;
import java.util.function.LongConsumer;

/**
 * A Java object that holds the address of a library object.
 *
 * <p>An owner made the object through a {@code new_} native (or received a
 * copy that belongs to it, as {@link PeakList#pop} does) and frees it exactly
 * once: on {@link #close()}, or through the shared {@link Cleaner} when nobody
 * closed it before it became unreachable.  A view points into the storage of
 * another object (a {@link Peak} of a {@link PeakList}, a {@link ProfPeak} of a
 * {@link Profile}); it keeps that owner reachable, never frees anything, and
 * becomes unusable once the owner is closed or has replaced that storage.
 *
 * <p>Like the library objects behind them, these objects are not synchronised:
 * calls that reach one object must not overlap.
 */
abstract class NativeObject implements AutoCloseable {
    private static final Cleaner CLEANER = Cleaner.create();

    /** Frees one library object; holds no reference to the Java object. */
    private static final class Release implements Runnable {
        private final long handle;
        private final LongConsumer delete;

        Release(long handle, LongConsumer delete) {
            this.handle = handle;
            this.delete = delete;
        }

        @Override
        public void run() {
            delete.accept(handle);
        }
    }

    private final long handle;
    private final Cleaner.Cleanable release;
    private final NativeObject owner;
    private final long ownerGeneration;
    private boolean closed;
    // Counts the changes that may free storage handed out by this object
    // (arrays, records held by a list); views made before a change are refused.
    private long generation;

    /** An object that owns its handle and frees it with {@code delete}. */
    NativeObject(long handle, LongConsumer delete) {
        this.handle = handle;
        this.release = CLEANER.register(this, new Release(handle, delete));
        this.owner = null;
        this.ownerGeneration = 0;
    }

    /** A view into storage of {@code owner}, or (owner null) into storage nobody frees. */
    NativeObject(long handle, NativeObject owner) {
        this.handle = handle;
        this.release = null;
        this.owner = owner;
        this.ownerGeneration = owner == null ? 0 : owner.generation;
    }

    /** Frees the library object if this Java object owns it; later calls do nothing. */
    @Override
    public void close() {
        closed = true;
        if (release != null) release.clean();
    }

    /** Whether the methods of this object may still be called. */
    public boolean isUsable() {
        if (closed) return false;
        return owner == null || (owner.isUsable() && owner.generation == ownerGeneration);
    }

    /** The library address, after checking that it may still be used. */
    final long ptr() {
        if (closed) throw new IllegalStateException(getClass().getName() + " is closed");
        if (owner != null && !owner.isUsable())
            throw new IllegalStateException(getClass().getName() + " belongs to a "
                    + owner.getClass().getName() + " that is closed");
        if (owner != null && owner.generation != ownerGeneration)
            throw new IllegalStateException(getClass().getName() + " belongs to a "
                    + owner.getClass().getName() + " that has since replaced it");
        return handle;
    }

    /** The address of an optional argument: 0 for null, so that the library answers it. */
    static long ptrOrZero(NativeObject object) {
        return object == null ? 0 : object.ptr();
    }

    /** Generation of this object, as the arrays and views made now record it. */
    final long generation() {
        return generation;
    }

    /** Runs a call that may free or replace storage this object handed out, then marks it gone. */
    final void changingStorage(Runnable call) {
        try {
            call.run();
        } finally {
            storageChanged();
        }
    }

    /** Marks storage that this object handed out as gone. */
    final void storageChanged() {
        ++generation;
    }
}
