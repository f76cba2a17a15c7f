/*
 * Runs the setup launcher. setupLauncherMain reads the markers and switches and takes the
 * single-instance semaphore. It then runs setupWorker on this thread, or through the progress
 * dialog, which starts the worker on launcherContext.workerThread. The worker extracts the
 * included files, or reuses them on a language restart. It then settles on a JRE (bundled,
 * override, found, or chosen in the runtime dialog), unpacks it and any .pack files, and launches
 * the JVM. Progress goes to control 1001 on a 0..400 scale, driven partly by two helper threads.
 * Cancellation is polled between steps through isCancelled.
 */
#include "setup_run.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config_store.h"
#include "deletion_routine.h"
#include "errors.h"
#include "extraction_dirs.h"
#include "install_started.h"
#include "integrity_check.h"
#include "jvm_launch.h"
#include "jvm_loader.h"
#include "jvm_state.h"
#include "launcher_context.h"
#include "launcher_path.h"
#include "message_ids.h"
#include "messages.h"
#include "native_log.h"
#include "paths.h"
#include "preload_system_dlls.h"
#include "process_setup.h"
#include "setup_dialogs.h"
#include "setup_markers.h"
#include "single_instance.h"
#include "tar_reader.h"
#include "unpack200.h"
#include "vm_init_args.h"
#include "window_activation.h"

namespace {

// Set from getJvmOverrideLocation. When set, it is passed to LoadDLL in place of null, and the
// bundled JRE is not used.
std::string jvmOverride;   // empty: none

bool cancelled() { return isCancelled(); }

// About four minutes of 100 ms passes before a missing Java window is reported.
// A test-only build of the launcher shortens it; shipped builds never define it.
#ifndef QVL_TEST_JAVA_WINDOW_TIMEOUT_PASSES
constexpr int kJavaWindowTimeoutPasses = 2400;
#else
constexpr int kJavaWindowTimeoutPasses = QVL_TEST_JAVA_WINDOW_TIMEOUT_PASSES;
#endif

// Does nothing without a window, so quiet and dialog-less runs can share the same progress calls.
void setProgressPosition(HWND window, int position) {
    if (window) SendDlgItemMessageW(window, 1001, PBM_SETPOS, position, 0);
}

// Empty on failure or when the path does not fit: a too-small buffer makes GetCurrentDirectoryA
// return the needed size, which is not below the buffer size.
std::string currentDirectory() {
    char buffer[6000];
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// Falls back to the name as given, still relative, when no full path fits in 6000 bytes.
std::string fullPath(const char* name) {
    char buffer[6000];
    DWORD n = GetFullPathNameA(name, sizeof buffer, buffer, nullptr);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string(name);
}

// Failure is only logged, and later relative names such as "jre" then resolve against whatever
// directory is current.
void enterExtractionDirectory() {
    if (!SetCurrentDirectoryA(launcherContext.extractionDirectory.c_str()))
        logError(L"Could not change working dir to %hs (%d)", launcherContext.extractionDirectory.c_str(),
                 static_cast<int>(GetLastError()));
}

// While packed jars are unpacked, moves the bar from 200 by 10 every tenth of the measured untar
// time. It stops at 300 or once packedJreDone is set. Example: a 5000 ms untar gives 500 ms steps,
// and ten steps reach 300.
DWORD WINAPI packedJreProgressThread(void* parameter) {
    HWND window = static_cast<HWND>(parameter);
    int position = 200;
    while (!launcherContext.packedJreDone.load()) {
        Sleep(launcherContext.jreUntarMillis / 10);
        position += 10;
        setProgressPosition(window, position);
        if (position >= 300) break;
    }
    return 0;
}

// Polls every 100 ms until the process shows enough visible windows, or the install-started state
// reads 2. The threshold is two (progress dialog plus Java) or one under an msi wrapper, which has
// no progress dialog here. Every fifth pass the bar moves a quarter of 400 - progressBase, capped
// at 390. Example: base 100 gives steps of 75: 175, 250, 325, then 390.
DWORD WINAPI waitForJavaWindowThread(void* parameter) {
    HWND window = static_cast<HWND>(parameter);
    int threshold = launcherContext.msiWrapper ? 1 : 2;
    int base = launcherContext.progressBase;
    int position = base;
    for (int counter = 0; countVisibleProcessWindows(GetCurrentProcessId()) < threshold;) {
        if (getInstallStarted(true) == 2) break;
        ++counter;
        if (counter % 5 == 0) {
            position += (400 - base) / 4;
            if (position > 390) position = 390;
            setProgressPosition(window, position);
        }
        // Checked only at exactly the timeout pass, and only while the install-started state is 1
        // and the configuration does not switch the message off.
        if (counter == kJavaWindowTimeoutPasses && getInstallStarted(true) == 1 &&
            getConfigInt(CFG_NO_START_TIMEOUT_MESSAGE) == 0) {
            logMessage(L"timeout");
            fatalMessage(MSG_START_TIMEOUT);
        }
        Sleep(100);
    }
    // Once Java shows its window, the install-started flag is cleared and the progress dialog
    // hidden.
    setInstallStarted(false, true, false);
    logMessage(L"Java window visible");
    ShowWindow(window, SW_HIDE);
    return 0;
}

// Created suspended so the priority is raised before the thread runs. The handle is closed at
// once: the thread is never joined, and a creation failure just means no progress thread.
void startThreadAboveNormal(LPTHREAD_START_ROUTINE procedure, HWND window) {
    HANDLE thread = CreateThread(nullptr, 0, procedure, window, CREATE_SUSPENDED, nullptr);
    if (!thread) return;
    SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
    ResumeThread(thread);
    CloseHandle(thread);
}

// The ".pack" files among the included files, unpacked into jars.
void unpackIncludedPackFiles() {
    long count = getConfigInt(CFG_INCLUDED_FILE_COUNT);
    char* names = dupConfigString(CFG_INCLUDED_FILE_NAMES);
    char* rest = names;
    // Names are separated by ';', and empty entries are skipped. count bounds how many names are
    // read, and the loop stops early at the end of the list or on cancel.
    for (long i = 0; i < count; ++i) {
        while (*rest == ';') ++rest;
        if (!*rest) break;
        char* end = rest;
        while (*end && *end != ';') ++end;
        std::string name(rest, end);
        rest = end;
        // The name must be longer than the suffix, so a bare ".pack" is not unpacked.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".pack") == 0) {
            logMessage(L"unpacking %hs", name.c_str());
            // Built on extractionDirectory, so the path does not depend on the current directory.
            std::string path = launcherContext.extractionDirectory + "\\" + name;
            unpackPackFile(getJvmHome(), path.c_str());
        }
        if (cancelled()) break;
    }
    std::free(names);
}

}  // namespace

// Tries "jre" under the current directory first, then the override, or a search when the override
// is empty. When both fail, a missing temp directory gets its own message before the general
// error.
void loadIncludedJre() {
    std::string jre = fullPath("jre");
    logMessage(L"JRE dir: %hs", jre.c_str());
    if (LoadDLL(false, jre.c_str(), false)) return;
    logError(L"Could not load bundled JRE. Trying to find another JRE.");
    if (LoadDLL(false, jvmOverride.empty() ? nullptr : jvmOverride.c_str(), false)) return;
    logError(L"Could not find another JRE.");
    wchar_t temp[6000];
    getTempDirectoryW(temp, false);
    if (!temp[0]) fatalErrorMessageW(MSG_NO_TEMP_DIR, nullptr);
    fatalError(L"Could not use bundled JRE. Please send this log file to your software vendor:");
}

// Untars jre.tar.gz into "jre", sizing progress by the configured uncompressed size, and deletes
// the archive. It then unpacks packed jars in jre and jre\jre and loads the JRE. Any cancel
// returns without loading.
void unpackIncludedJre(HWND window) {
    DWORD started = GetTickCount();
    logMessage(L"extracting JRE");
    // CreateDirectoryA also fails when the directory already exists, so this is only logged.
    if (!CreateDirectoryA("jre", nullptr)) logError(L"Could not create JRE dir");
    if (!untarJre("jre.tar.gz", "jre", window, static_cast<int32_t>(getConfigInt(CFG_JRE_UNCOMPRESSED_SIZE)))) {
        // An untar that failed because of a cancel is not reported as corruption.
        if (cancelled()) return;
        logError(L"Could not untar JRE");
        fatalError(L"The bundled JRE is corrupted. If you downloaded the setup file please download it again.");
    }
    if (cancelled()) return;
    DeleteFileA("jre.tar.gz");
    // Timed before jar unpacking; packedJreProgressThread takes a tenth of it as its step length.
    launcherContext.jreUntarMillis = GetTickCount() - started;
    if (getConfigInt(CFG_JRE_PACKED) != 0) {
        logMessage(L"JRE is packed");
        if (window) startThreadAboveNormal(packedJreProgressThread, window);
        unpackJreJars("jre");
        if (cancelled()) return;
        unpackJreJars("jre\\jre");
        // Ends the progress thread's loop if it has not reached 300 by itself.
        launcherContext.packedJreDone.store(true);
    }
    if (!cancelled()) loadIncludedJre();
}

// Order matters: the extraction directory must exist and be current before extraction and before
// "jre" and "jre.tar.gz" are resolved. Returns 1 as soon as a cancel is seen between steps.
DWORD setupWorker(HWND window) {
    logMessage(L"Starting work");
    if (window) {
        // The bar runs 0..400, and position 1 shows that work has begun.
        SendDlgItemMessageW(window, 1001, PBM_SETRANGE32, 0, 400);
        setProgressPosition(window, 1);
    }
    if (!launcherContext.languageRestart) checkIntegrity(window);
    bool reuseRestartFiles = false;
    // A language restart reuses the earlier run's files when both qvlruntime.jar and
    // qvlparams.conf are still in the current directory. Otherwise restartFilesMissing makes it
    // extract afresh, as a normal run does.
    if (launcherContext.languageRestart) {
        launcherContext.extractionDirectory = currentDirectory();
        const std::string& dir = launcherContext.extractionDirectory;
        if (!fileExists((dir + "\\qvlruntime.jar").c_str())) {
            logMessage(L"could not find qvlruntime.jar");
            launcherContext.restartFilesMissing = true;
        } else if (!fileExists((dir + "\\qvlparams.conf").c_str())) {
            logMessage(L"could not find qvlparams.conf");
            launcherContext.restartFilesMissing = true;
        }
        if (launcherContext.restartFilesMissing) launcherContext.extractionDirectory.clear();
        else reuseRestartFiles = true;
    }
    if (!reuseRestartFiles) {
        if (launcherContext.extractAndExit) {
            // Extract-and-exit uses a fixed directory beside the launcher, named after the
            // launcher path with ".test" appended, and accepts it when it already exists.
            launcherContext.extractionDirectory = std::string(getLauncherPath()) + ".test";
            logMessage(L"Extracted dir: %hs", launcherContext.extractionDirectory.c_str());
            if (!CreateDirectoryA(launcherContext.extractionDirectory.c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS) {
                logMessage(L"Could not create dir %hs (%d)", launcherContext.extractionDirectory.c_str(),
                           static_cast<int>(GetLastError()));
                fatalErrorMessageW(MSG_INTERNAL_ERROR, L"70");
            }
        } else {
            createExtractionDirectory();
        }
        setNativeLibraryPath();
        enterExtractionDirectory();
        int extracted = extractIncludedFiles(false);   // into the directory made above
        // 2 means a write failure, and any other non-zero result is reported as corrupt data.
        // Quiet runs skip the box but still exit with 1.
        if (extracted != 0) {
            if (!launcherContext.quiet) {
                wchar_t text[6000], caption[6000];
                getMessageText(extracted == 2 ? MSG_EXTRACT_WRITE_FAILED : MSG_DATA_CORRUPT, text);
                getMessageText(MSG_SETUP_CAPTION, caption);
                MessageBoxW(window, text, caption, MB_ICONERROR);
            }
            cleanupAndExit(1);
        }
    }
    if (cancelled()) return 1;
    logMessage(L"Current working dir: %hs", currentDirectory().c_str());

    std::string archive = fullPath("jre.tar.gz");
    logMessage(L"Full JRE path: %hs", archive.c_str());
    launcherContext.jreIncluded = fileExists(archive.c_str());
    // A reused restart deleted the archive after its untar, so an already extracted "jre"
    // directory counts as included instead.
    if (!launcherContext.jreIncluded && launcherContext.languageRestart && !launcherContext.restartFilesMissing) {
        logMessage(L"Checking restart JRE: %hs", archive.c_str());
        std::string jre = fullPath("jre");
        logMessage(L"Checking extracted JRE: %hs", jre.c_str());
        launcherContext.jreIncluded = fileExists(jre.c_str());
    }
    logMessage(launcherContext.jreIncluded ? L"JRE included" : L"No JRE included");
    // A manual switch or a command-line override leaves the bundled JRE unused, so the search or
    // the runtime dialog decides.
    if (launcherContext.manualJre && launcherContext.jreIncluded) {
        logMessage(L"Included JRE not used because of manual switch");
        launcherContext.jreIncluded = false;
    }
    if (!jvmOverride.empty() && launcherContext.jreIncluded) {
        logMessage(L"Included JRE not used because of command line override %hs", jvmOverride.c_str());
        launcherContext.jreIncluded = false;
    }
    if (!launcherContext.jreIncluded) {
        setInstallStarted(true, window != nullptr, true);
        // In manual mode the search is skipped, and the runtime dialog is always shown unless the
        // run is quiet.
        if (launcherContext.manualJre || !LoadDLL(false, jvmOverride.empty() ? nullptr : jvmOverride.c_str(), false)) {
            if (launcherContext.quiet) {
                logError(L"No JRE found");
                printToConsole("No JRE found. Aborting.\n");
                setInstallStarted(false, true, true);
                std::exit(83);   // exit handlers run; no clean-up of the extraction directory
            }
            // Returns only after a runtime was chosen; a cancel there ends the process.
            runNoJreDialog(window);
        }
    }
    if (cancelled()) return 1;
    // Entered again before the relative JRE names are used, whatever the steps above left current.
    enterExtractionDirectory();
    if (!launcherContext.languageRestart || launcherContext.restartFilesMissing) {
        if (launcherContext.jreIncluded) {
            // The Java-window thread starts its bar from progressBase: 300 after a packed JRE, 200
            // after a plain untar, 100 with no bundled JRE.
            launcherContext.progressBase = getConfigInt(CFG_JRE_PACKED) != 0 ? 300 : 200;
            unpackIncludedJre(window);
        } else {
            launcherContext.progressBase = 100;
        }
    } else if (launcherContext.jreIncluded) {
        // A reused restart loads the already extracted JRE without untarring.
        loadIncludedJre();
    }
    if (cancelled()) return 1;
    // .pack files are only unpacked when this run extracted the files itself.
    if (!launcherContext.languageRestart || launcherContext.restartFilesMissing) {
        unpackIncludedPackFiles();
        if (cancelled()) return 1;
    }
    // Extract-and-exit writes the archive position reached, in decimal, to unextracted.txt and
    // exits with 0 before any JVM start.
    if (launcherContext.extractAndExit) {
        FILE* file = std::fopen("unextracted.txt", "w");
        if (!file) {
            logError(L"Could not write file with unextracted position");
            fatalErrorMessageW(MSG_INTERNAL_ERROR, L"71");
        }
        std::fprintf(file, "%d", static_cast<int>(getUnextractedPosition()));
        std::fclose(file);
        ExitProcess(0);   // the directory stays for the caller
    }
    if (cancelled()) return 1;
    if (window) {
        // Cancel is disabled once the JVM is about to start. The window thread hides the dialog
        // when Java shows its own window.
        if (HWND cancelButton = GetDlgItem(window, 2)) EnableWindow(cancelButton, FALSE);
        startThreadAboveNormal(waitForJavaWindowThread, window);
    }
    if (cancelled()) return 1;
    setInstallStarted(true, window != nullptr, true);
    ArgumentList list;
    // The launcher's own command line is split again and handed to launchJvm.
    splitCommandLine(GetCommandLineW(), list, true);
    if (!launchJvm(list, true, false, 0)) {
        logError(L"Could not start JVM");
        fatalErrorMessageW(MSG_JVM_START_FAILED, nullptr);
    }
    return 0;
}

// Reboot and deletion-helper runs end early, before any setup work. The deletion helper needs at
// least three arguments; with fewer it continues as a normal run.
int setupLauncherMain(HINSTANCE instance, const char* tail) {
    loadConfig();
    SetupMarkers markers = parseSetupMarkers(tail);
    launcherContext.deletionHelperMode = markers.deletionHelper;
    restrictDllDirectories();
    preloadSystemDlls();
    if (markers.reboot) {
        rebootSystem();
        return 0;
    }
    HWND msiWindow = nullptr;
    if (markers.msiWrapper) {
        // The handle is the marker's number as is. A wrapper run shows no progress dialog and
        // passes this handle to the worker as its window.
        msiWindow = reinterpret_cast<HWND>(markers.msiWindow);
        logMessage(L"msi wrapper %p", msiWindow);
        launcherContext.noProgressDialog = true;
        launcherContext.msiWrapper = true;
    }
    launcherContext.quiet = false;
    if (markers.languageRestart) {
        logMessage(L"language restart");
        launcherContext.languageRestart = true;
        // Language restarts are always quiet.
        launcherContext.quiet = true;
    }
    if (markers.extractAndExit) {
        logMessage(L"extract and exit mode");
        launcherContext.extractAndExit = true;
    }
    loadCommonControls();
    ArgumentList list;
    splitCommandLine(GetCommandLineW(), list, true);
    if (launcherContext.deletionHelperMode && list.size() >= 3) return runDeletionHelper(list[2]);

    initLauncher(instance, &list, true);
    launcherContext.integrityCheck = true;
    bool splashRequested = false, consoleAttached = false;
    // -c makes the run quiet and requires a console, ending with 1 when none can be had. -console
    // only attaches when it can.
    for (const std::wstring& argument : list) {
        if (argument == L"-q") {
            launcherContext.quiet = true;
            disableErrorDialogs();
        } else if (argument == L"-console") {
            consoleAttached = attachOrAllocConsole();
        } else if (argument == L"-splash") {
            splashRequested = true;
        } else if (argument == L"-nocheck") {
            launcherContext.integrityCheck = false;
        } else if (argument == L"-c") {
            launcherContext.quiet = true;
            disableErrorDialogs();
            if (!consoleAttached && !(consoleAttached = attachOrAllocConsole())) {
                MessageBoxW(nullptr, L"Error: Could not allocate console.", L"quarvel", MB_OK);
                cleanupAndExit(1);
            }
        } else if (argument == L"-manual" || argument == L"/manual") {
            launcherContext.manualJre = true;
        }
    }
    if (!launcherContext.languageRestart) checkSingleInstance(false);
    launcherContext.ownerInstance = instance;
    // Recomputed after the switches: the msi wrapper or the configuration turns the dialog off.
    launcherContext.noProgressDialog = launcherContext.msiWrapper || getConfigInt(CFG_NO_PROGRESS_DIALOG) != 0;
    logMessage(L"Init done");
    if (std::optional<std::string> location = getJvmOverrideLocation(list))
        jvmOverride = *location;
    launcherContext.jvmOverride = !jvmOverride.empty();

    // A quiet run without -splash runs the worker on this thread with no window. -splash keeps the
    // dialog routes even when quiet.
    if (launcherContext.quiet && !splashRequested) {
        logMessage(L"Quiet installer.");
        setupWorker(nullptr);
    } else if (launcherContext.noProgressDialog) {
        registerDialogClass();
        setupWorker(msiWindow);
    } else {
        registerDialogClass();
        // Without its dialog (a template replaced badly, no desktop) the run still
        // happens, as in a run without a progress dialog, rather than ending silently.
        if (!runProgressDialog()) {
            launcherContext.noProgressDialog = true;
            setupWorker(nullptr);
        }
    }
    // On cancel, waits up to five seconds (50 × 100 ms) for the worker thread to finish, then
    // cleans up and exits with 5. With no worker thread it goes straight to clean-up.
    if (!isCancelled()) return 0;

    HANDLE worker = launcherContext.workerThread;
    DWORD exitCode = STILL_ACTIVE;
    for (int i = 0; worker && exitCode == STILL_ACTIVE && i < 50; ++i) {
        if (!GetExitCodeThread(worker, &exitCode)) {
            logMessage(L"Could not get exit code %d.", static_cast<int>(GetLastError()));
            break;
        }
        if (exitCode == STILL_ACTIVE) Sleep(100);
    }
    logMessage(L"Cleaning up cancel %p %d.", worker, static_cast<int>(exitCode));
    cleanupAndExit(5);
}
