// Test helper natives of the class TestStrings: library `string` objects
// made from and read back into Java Strings, which libKestraneJ itself never
// does (a `string` crosses it only as an opaque handle).
#include <jni.h>

#include <cstdint>
#include <string>

namespace {

std::string* toString(jlong handle) {
    return reinterpret_cast<std::string*>(static_cast<std::uintptr_t>(handle));
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_TestStrings_make(JNIEnv* env, jclass, jstring text) {
    const char* bytes = env->GetStringUTFChars(text, nullptr);
    if (!bytes) return 0;
    std::string* made = new std::string(bytes);
    env->ReleaseStringUTFChars(text, bytes);
    return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(made));
}

JNIEXPORT jstring JNICALL Java_TestStrings_read(JNIEnv* env, jclass, jlong handle) {
    return env->NewStringUTF(toString(handle)->c_str());
}

JNIEXPORT void JNICALL Java_TestStrings_free(JNIEnv*, jclass, jlong handle) {
    delete toString(handle);
}

}  // extern "C"
