// Stand-in for the runtime archive part's unpackJreJars until it lands in this tree:
// it does what that part does for a Java home without packed jars (nothing). Delete
// this file when the real one arrives; the linker reports the duplicate until then.
void unpackJreJars(const char*) {}
