package com.quarvel.runtime.installer.platform.win32;

public class LauncherState {
    public static String pidValueName;
}
