package com.quarvel.runtime.installer.helper;

public class NativeLogger {
    public static native void cleanup0();
}
