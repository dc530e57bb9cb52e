/**
 * A text of the library's {@code string} type.  Such texts never turn into
 * Java Strings: they cross as opaque handles, made only by
 * {@link Kestrane#guessFormat} and {@link KestraneException#getMessage}, and
 * can be passed to the operations that take one ({@code jpeg},
 * {@code loadCompressed}, a new {@link KestraneException}).  The library keeps
 * each of them for the rest of the process.
 */
public final class CppString {
    private final long handle;

    CppString(long handle) {
        this.handle = handle;
    }

    static long ptr(CppString text) {
        return text == null ? 0 : text.handle;
    }
}
