package com.tobrin;

public class Controller {
    public static String lastCommandLine;

    public static void startupPerformed(String commandLine) {
        lastCommandLine = commandLine;
    }
}
