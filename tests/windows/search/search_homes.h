// Fake Java homes for the search tests, built from the fixtures of this folder.
#pragma once
#include <string>

#include "java_search_config.h"

struct HomeLayout {
    bool javaw = false;
    bool toolsJar = false;
    bool jreLayout = false;           // JDK 8: java.exe and jvm.dll below "jre\bin"
    std::string jvmSubdirectory = "server";   // "" for none
    std::string jvmFixture = "search_fake_jvm";
    bool helperInBin = false;         // the helper the importing jvm.dll needs
    bool otherArchitectureJava = false;
};

// 8-bit form of a wide ASCII path.
std::string narrow(const std::wstring& text);
std::wstring widen(const std::string& text);

// Lays out a home in directory (created) and returns the java.exe path.
std::string makeFakeHome(const std::string& directory, const HomeLayout& layout = {});
// Writes "<exe>.txt": exit code, delay, standard error text.
void setJavaBehaviour(const std::string& javaExe, int exitCode, unsigned delayMs, const std::string& output);
// Lines in "<exe>.runs" (one per run).
int countJavaRuns(const std::string& javaExe);
std::string readJavaRuns(const std::string& javaExe);
// Moves the file's last-write time one tick on.
void touchFile(const std::string& path);
// The fixture built for the other processor ("" when that build tree does not exist).
std::wstring otherArchitectureFixture(const std::wstring& name);
std::wstring ownFixture(const std::wstring& name);

// A configuration that accepts everything; tests change what they need.
JavaSearchConfig openConfig();

// Restricted DLL search as the launchers set it up at start.
void restrictDllSearchLikeLauncher();

// Removes the vendors' Java keys the registry tests write (both roots, both views).
void removeVendorJavaKeys();
