package com.tobrin.runtime;

/** Launcher class of tobrin launchers; also takes the splash configuration. */
public class WinLauncher {
    public static String[] received;
    public static String splashConfig;

    public static void main(String[] args) {
        received = args;
    }

    public static void initAwtSplashConfig(boolean a, boolean b, String s1, int a1, int b1, String s2, int a2,
                                           int b2, String s3, int a3, int b3, String s4, int a4, int b4) {
        splashConfig = a + "," + b + "," + s1 + "," + a1 + "," + b1 + "," + s2 + "," + a2 + "," + b2 + "," + s3
                + "," + a3 + "," + b3 + "," + s4 + "," + a4 + "," + b4;
    }
}
