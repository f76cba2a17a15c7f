package com.quarvel.runtime.installer.platform.win32;

public class Common {
    public static int initCalls;
    public static boolean lastFlag;

    public static void initFromLauncher(boolean present) {
        initCalls++;
        lastFlag = present;
    }
}
