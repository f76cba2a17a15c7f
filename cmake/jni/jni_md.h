/* Machine-dependent JNI types for Windows builds with mingw-w64.
 * The JDK ships only its Linux variant; these are the Windows ABI's. */
#ifndef QVL_JNI_MD_H
#define QVL_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
