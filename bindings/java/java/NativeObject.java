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
 * <p>Owners whose library objects grow (frames, peak lists, profiles) report
 * what they hold to {@link NativeMemory}, so that objects nobody closed are
 * collected before their native memory piles up.  Records and exception
 * objects report nothing: they hold no more than their Java side does, so the
 * heap fills up first.
 *
 * <p>Like the library objects behind them, these objects are not synchronised:
 * calls that reach one object must not overlap.
 */
abstract class NativeObject implements AutoCloseable {
    private static final Cleaner CLEANER = Cleaner.create();

    /**
     * Frees one library object and gives back the native memory reported for
     * it; holds no reference to the Java object.  Runs at most once, on
     * close() or from the Cleaner's thread.
     */
    private static final class Release implements Runnable {
        private final long handle;
        private final LongConsumer delete;
        private long bytes;
        private boolean done;

        Release(long handle, LongConsumer delete) {
            this.handle = handle;
            this.delete = delete;
        }

        /** Records that the object now holds held bytes; returns the growth (negative: shrinkage). */
        synchronized long account(long held) {
            if (done) return 0;
            long change = held - bytes;
            bytes = held;
            return change;
        }

        @Override
        public void run() {
            long freed;
            synchronized (this) {
                done = true;
                freed = bytes;
                bytes = 0;
            }
            delete.accept(handle);
            NativeMemory.release(freed);
        }
    }

    private final long handle;
    private final Cleaner.Cleanable release;
    private final Release releaseAction;
    private final NativeObject owner;
    private final long ownerGeneration;
    private boolean closed;
    // Counts the changes that may free storage handed out by this object
    // (arrays, records held by a list); views made before a change are refused.
    private long generation;

    /** An object that owns its handle and frees it with {@code delete}. */
    NativeObject(long handle, LongConsumer delete) {
        this.handle = handle;
        this.releaseAction = new Release(handle, delete);
        this.release = CLEANER.register(this, releaseAction);
        this.owner = null;
        this.ownerGeneration = 0;
    }

    /** A view into storage of {@code owner}, or (owner null) into storage nobody frees. */
    NativeObject(long handle, NativeObject owner) {
        this.handle = handle;
        this.release = null;
        this.releaseAction = null;
        this.owner = owner;
        this.ownerGeneration = owner == null ? 0 : owner.generation;
    }

    /** Frees the library object if this Java object owns it; later calls do nothing. */
    @Override
    public void close() {
        closed = true;
        if (release != null) release.clean();
    }

    /**
     * Reports the native memory the library object holds now (an estimate,
     * taken after each call that may make or free its storage), so that
     * unreachable objects are collected before too much is held.  Views
     * report nothing: their owner does.
     */
    final void holding(long bytes) {
        if (releaseAction == null) return;
        long change = releaseAction.account(bytes);
        if (change > 0) NativeMemory.reserve(change);
        else NativeMemory.release(-change);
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

    /**
     * Runs a call that may make, replace or free what this object holds,
     * then reports what it holds now; a closed object is refused before
     * anything runs.
     */
    final void changingHolding(Runnable call, Runnable report) {
        ptr();
        try {
            changingStorage(call);
        } finally {
            report.run();
        }
    }

    /** Marks storage that this object handed out as gone. */
    final void storageChanged() {
        ++generation;
    }
}
