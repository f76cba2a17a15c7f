package com.tobrin.runtime.util;

public class WinDel {
    public static String externalExecutable;

    public static native String createSecureStagingDirectory0();

    public static native void releaseSecureStagingDirectory0();
}
