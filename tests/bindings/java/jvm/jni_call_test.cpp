// The call layer of the natives inside a Java virtual machine that the test
// creates itself: what Java code cannot reach (a native that throws while an
// exception is pending, every code of the exception table, each kind of C++
// failure).
#include <gtest/gtest.h>
#include <jni.h>

#include <new>
#include <stdexcept>
#include <string>

#include "bindings/java/calls.h"
#include "frame/exception.h"

// Natives of libKestraneJ, linked into this program.
extern "C" {
// Calls the native functions directly from C++ with a JNIEnv taken from a virtual machine started
// once for the suite, and compares the Java exception each call leaves behind. A test provokes a
// failure, then takePending turns the pending exception into "class: message" text and clears it,
// so the next call starts with none pending. All tests share that one machine and environment
// through static fields, so an exception left pending would leak into the following test.
jlong Java_KestraneJJNI_guessFormat(JNIEnv*, jclass, jlong);
jlong Java_KestraneJJNI_new_1Kestrane_1_1SWIG_10(JNIEnv*, jclass);
jint Java_KestraneJJNI_Kestrane_1getPixelAt(JNIEnv*, jclass, jlong, jobject, jint, jint);
void Java_KestraneJJNI_delete_1Kestrane(JNIEnv*, jclass, jlong);
}

namespace {

class JniCallTest : public ::testing::Test {
protected:
    // Runs once before the first test, since a process can hold just one virtual machine. With
    // ignoreUnrecognized false, an option the machine does not know makes creation fail instead of
    // being dropped silently.
    static void SetUpTestSuite() {
        JavaVMOption options[1];
        options[0].optionString = const_cast<char*>("-Xrs");  // leave the signals to the test program
        JavaVMInitArgs args;
        args.version = JNI_VERSION_1_8;
        args.nOptions = 1;
        args.options = options;
        args.ignoreUnrecognized = JNI_FALSE;
        void* env = nullptr;
        ASSERT_EQ(JNI_OK, JNI_CreateJavaVM(&vm, &env, &args));
        jni = static_cast<JNIEnv*>(env);
    }

    // The class and message of the pending exception, which is cleared.
    static std::string takePending() {
        jthrowable pending = jni->ExceptionOccurred();
        if (!pending) return "none";
        // The exception must be cleared before the lookups below, because JNI does not allow calls
        // such as GetMethodID or CallObjectMethod while one is pending. The local reference in
        // pending stays usable after the clear.
        jni->ExceptionClear();
        jclass type = jni->GetObjectClass(pending);
        jmethodID getName = jni->GetMethodID(jni->FindClass("java/lang/Class"), "getName", "()Ljava/lang/String;");
        jmethodID getMessage = jni->GetMethodID(jni->FindClass("java/lang/Throwable"), "getMessage", "()Ljava/lang/String;");
        auto text = [](jobject s) {
            // An exception without a message gives a null jstring, which must not reach
            // GetStringUTFChars.
            if (!s) return std::string("null");
            const char* bytes = jni->GetStringUTFChars(static_cast<jstring>(s), nullptr);
            std::string copy = bytes;
            jni->ReleaseStringUTFChars(static_cast<jstring>(s), bytes);
            return copy;
        };
        return text(jni->CallObjectMethod(type, getName)) + ": " + text(jni->CallObjectMethod(pending, getMessage));
    }

    static JavaVM* vm;
    // A JNIEnv is valid only on its own thread, here the one that created the machine, so the
    // tests must run on that thread.
    static JNIEnv* jni;
};

JavaVM* JniCallTest::vm = nullptr;
JNIEnv* JniCallTest::jni = nullptr;

TEST_F(JniCallTest, EveryCodeOfTheTableThrowsItsClass) {
    const struct {
        int code;
        const char* expected;
    } table[] = {
        {1, "java.lang.OutOfMemoryError: m"},     {2, "java.io.IOException: m"},
        {3, "java.lang.RuntimeException: m"},     {4, "java.lang.IndexOutOfBoundsException: m"},
        {5, "java.lang.ArithmeticException: m"},  {6, "java.lang.IllegalArgumentException: m"},
        {7, "java.lang.NullPointerException: m"}, {8, "java.lang.RuntimeException: m"},
        {9, "java.lang.UnknownError: m"},         {0, "java.lang.UnknownError: m"},
        {42, "java.lang.UnknownError: m"},        {-3, "java.lang.UnknownError: m"},
    };
    for (const auto& row : table) {
        KJ::throwJavaException(jni, row.code, "m");
        // Codes 3 and 8 share one class, and codes outside the table (0, 42, -3) fall back to
        // UnknownError. Taking the exception here also clears it for the next row.
        EXPECT_EQ(row.expected, takePending()) << row.code;
    }
}

TEST_F(JniCallTest, ARefusalReplacesAPendingException) {
    jni->ThrowNew(jni->FindClass("java/lang/IllegalStateException"), "earlier");
    // Handle 0 is refused with a zero result. The text checked next shows that the new exception
    // took the place of the earlier one instead of being lost behind it.
    EXPECT_EQ(0, Java_KestraneJJNI_guessFormat(jni, nullptr, 0));
    EXPECT_EQ("java.lang.NullPointerException: Attempt to dereference null string", takePending());
}

TEST_F(JniCallTest, EachKindOfCxxFailureBecomesItsJavaException) {
    auto mapped = [](auto&& thrower) {
        try {
            thrower();
        } catch (...) {
            // Must be called inside the handler, while the C++ exception is still the current one.
            // A thrower that did not throw would make mapped return "none".
            KJ::throwCurrentFailure(jni);
        }
        return takePending();
    };
    EXPECT_EQ("java.lang.RuntimeException: image is NULL",
              mapped([] { throw KT::KestraneException("image is NULL"); }));
    EXPECT_EQ("java.lang.RuntimeException: corner failed", mapped([] { throw "corner failed"; }));
    EXPECT_EQ("java.lang.OutOfMemoryError: out of memory", mapped([] { throw std::bad_alloc(); }));
    EXPECT_EQ("java.lang.RuntimeException: odd", mapped([] { throw std::runtime_error("odd"); }));
    EXPECT_EQ("java.lang.RuntimeException: unknown exception", mapped([] { throw 7; }));
}

TEST_F(JniCallTest, LibraryFailuresReturnTheZeroResult) {
    jlong frame = Java_KestraneJJNI_new_1Kestrane_1_1SWIG_10(jni, nullptr);
    ASSERT_NE(0, frame);
    // The new frame has no pixel at (5, 5), so the call fails and its 0 is told apart from a real
    // pixel value only by the pending exception.
    EXPECT_EQ(0, Java_KestraneJJNI_Kestrane_1getPixelAt(jni, nullptr, frame, nullptr, 5, 5));
    EXPECT_EQ("java.lang.RuntimeException: getPixelAt: Wrong coordinates", takePending());
    Java_KestraneJJNI_delete_1Kestrane(jni, nullptr, frame);
    EXPECT_EQ("none", takePending());
}

}  // namespace
