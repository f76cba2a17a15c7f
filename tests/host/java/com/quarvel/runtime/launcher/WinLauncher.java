package com.quarvel.runtime.launcher;

import com.quarvel.runtime.installer.helper.NativeLogger;

/** Launcher class of installer-builder launchers: records what main received. */
public class WinLauncher {
    public static String[] received;
    public static boolean cleanupCalled;

    public static void main(String[] args) {
        received = args;
        if (Boolean.getBoolean("stub.throw")) {
            throw new IllegalStateException("stub main failed");
        }
        if (Boolean.getBoolean("stub.callCleanup")) {
            NativeLogger.cleanup0();
            cleanupCalled = true;
        }
    }
}
