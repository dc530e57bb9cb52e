/* The floor of a JNI call for JavaCallBench: a native with the parameters
   and result of KestraneJJNI.Kestrane_getWidth that does nothing. */
#include <jni.h>

JNIEXPORT jint JNICALL Java_JavaCallBench_emptyGetWidth(JNIEnv* env, jclass type, jlong handle, jobject frame) {
    (void)env;
    (void)type;
    (void)frame;
    return (jint)(handle & 1);
}
