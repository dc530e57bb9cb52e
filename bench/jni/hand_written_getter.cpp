// The baseline of a native getter for JavaCallBench: what one would write by
// hand for KestraneJJNI.Kestrane_getWidth, with the same work as the
// generated native (refuse a zero handle, turn a library failure into a
// Java exception, call the library once) and nothing else.
#include <jni.h>

#include <cstdint>

#include "frame/Kestrane"

extern "C" JNIEXPORT jint JNICALL Java_JavaCallBench_handWrittenGetWidth(JNIEnv* env, jclass, jlong handle, jobject) {
    KT::Kestrane* frame = reinterpret_cast<KT::Kestrane*>(static_cast<std::uintptr_t>(handle));
    if (!frame) {
        env->ThrowNew(env->FindClass("java/lang/NullPointerException"), "Attempt to dereference null Kestrane");
        return 0;
    }
    try {
        return frame->getWidth();
    } catch (...) {
        env->ThrowNew(env->FindClass("java/lang/RuntimeException"), "failure in the library");
        return 0;
    }
}
