/** Library `string` objects for the tests (a helper library of the tests, not libKestraneJ). */
final class TestStrings {
    static {
        System.load(System.getProperty("kestrane.test.strings"));
    }

    private TestStrings() {}

    /** A new library string holding text. */
    static native long make(String text);

    /** The text of a library string. */
    static native String read(long handle);

    /** Frees a library string made by make or returned by a native. */
    static native void free(long handle);
}
