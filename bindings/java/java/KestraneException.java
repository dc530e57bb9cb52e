/**
 * The library's exception object ({@code KT::KestraneException}) as a value
 * Java can hold.  The natives themselves report library failures as
 * {@link RuntimeException} with the same message; this class is for callers
 * that make and pass such objects.
 */
public final class KestraneException extends KestraneExceptionMethods {
    /** An exception object with an empty message. */
    public KestraneException() {
        super(KestraneJJNI.new_KestraneException__SWIG_0(), KestraneJJNI::delete_KestraneException);
    }

    public KestraneException(CppString newMessage) {
        super(KestraneJJNI.new_KestraneException__SWIG_1(CppString.ptr(newMessage)),
                KestraneJJNI::delete_KestraneException);
    }

    /** A copy of the message, as a library text. */
    public CppString getMessage() {
        return new CppString(KestraneJJNI.KestraneException_getMessage(ptr(), this));
    }
}
