// A Java home made of the stand-ins of tests/standins, for launcher tests. A test
// program that uses it depends on the CMake target "qvl_standins".
//
// Writing a scenario: every stand-in reads "<its file>.cfg" next to itself (java.exe:
// "<its file>.txt"); buildFakeJavaHome writes them from the options below, each line
// made with standinLine({key, value...}). All stand-ins append to one record,
// FakeJavaHome::record, which standin_record_reader.h turns into events.
//
// jvm.dll configuration keys:
//   create_result <n>                      JNI_CreateJavaVM fails with n (-1, -6...)
//   remove_class <class>                   FindClass gives NoClassDefFoundError
//   remove_member <class> <name> [<sig>]   the lookup gives NoSuchMethodError/NoSuchFieldError,
//                                          RegisterNatives of a removed native fails
//   fail_call <class> <method> <exception class> [<message>]   the method throws
//   aot_cache_write 0                      DestroyJavaVM writes no "-XX:AOTCacheOutput=" file
//   main <step> [<argument>...]            one step of the launcher class's main, in order:
//     return | throw <class> [<message>] | exit <code> (System.exit) |
//     native <class> <method> <argument>... (calls the registered pointer; strings as
//       text, "<null>" for null, String[] as "a|b", byte[] as hex, int[]/long[] as "1,2") |
//     property <name> | window <title> (a visible window; ends the Java-window wait) |
//     install_started [<value, default 2>] | sleep <ms> | thread <ms> (a non-daemon
//     thread that DestroyJavaVM waits for) | stdin (reads standard input to its end)
// jli.dll: none besides "record". splashscreen.dll: load_result <n> (SplashLoadMemory).
// java.exe.txt: exit <code>, delay <ms>, stderr <text>; no file: java version "17.0.2".
//
// Record events (fields after the event name), among others:
//   loaded <dll> <path> | create_vm <version hex> <option count> <ignoreUnrecognized|strict>
//   <stack reservation bytes> | vm_option <index> <text> <extraInfo or null> |
//   create_vm_result <n> | find_class <class> <found|missing> |
//   lookup <method|field> <static|instance> <class> <name> <sig> <found|missing> |
//   call <class> <method> <sig> <argument>... (strings quoted, null as null) |
//   set_static_field <class> <field> <sig> <value> | register_natives <class> <count> |
//   native_registered <class> <name> <sig> | native_refused <class> <name> <sig> |
//   main_args <class> <element>... | step <step...> | native_result <class> <method> <result> <pending exception> |
//   property <name> <value> <set|unset> | exception <thrown|cleared|described> <text> |
//   attach_thread <function> <daemon|non-daemon> <name> | detach_thread | get_env <version> <result> |
//   destroy_vm <called|done> | aot_cache <path> <written|failed> | jni <function> ... (every JNI call) |
//   violation <kind> <detail> (JNI rule broken; launcher tests expect none). Kinds: "exception pending"
//     (a call outside the exception-safe set), "wrong thread", "detached env", "deleted reference" (also a
//     native's local reference kept past its return), "foreign local reference", "invalid reference",
//     "null argument", "invalid modified UTF-8", "dotted class name", "signature mismatch", and from
//     jli.dll "unknown free" |
//   trap "unexpected JNI slot <n>" (the process then ends with exit code 0xDEAD) |
//   jli_init, jli_preprocess, jli_expanded, jli_free <elements|list|element> |
//   splash_init, splash_load_memory <size> <first bytes:hash> <result>, splash_scale_factor, splash_close |
//   java_run <command line> <_JAVA_OPTIONS=set|unset> ... (in "<java.exe>.runs", not the record)
#pragma once
#include <string>
#include <vector>

enum class FakeJvmDll {
    Standin,             // the stand-in JVM
    WithoutExport,       // loads, but has no JNI_CreateJavaVM
    Garbage,             // a file named jvm.dll that is no image
    OtherArchitecture,   // the stand-in of the other processor's build
    Dependent,           // imports qvljvmdep.dll, which lies in bin: loads only with bin searched
    None,
};

struct FakeJavaHomeOptions {
    std::wstring jvmSubdirectory = L"server";   // "client", "j9vm"...
    FakeJvmDll jvmDll = FakeJvmDll::Standin;
    bool jdk8Layout = false;     // a JDK with its runtime in "jre": jvm.dll, jli.dll and
                                 // splashscreen.dll only below jre\bin, java.exe in both
    bool toolsJar = false;       // lib\tools.jar
    bool javaw = true;
    bool jli = true;
    bool splash = true;
    bool otherArchitectureJavaExe = false;   // the wrong-processor case
    std::wstring unpack200Program;           // copied to bin\unpack200.exe when given
    std::vector<std::string> jvmConfig;      // lines (standinLine) added to each .cfg
    std::vector<std::string> jliConfig;
    std::vector<std::string> splashConfig;
    std::vector<std::string> javaExeConfig;  // java.exe.txt; empty: no file
};

struct FakeJavaHome {
    bool ok = false;
    std::wstring error;          // what could not be laid out
    std::wstring home;
    std::wstring binDirectory;   // where the runtime's java.exe and DLLs are (jre\bin for JDK 8)
    std::wstring javaExe;        // <binDirectory>\java.exe
    std::wstring jvmDll;         // <binDirectory>\<subdirectory>\jvm.dll
    std::wstring record;         // <home>\record.txt
};

// Lays out a Java home in the directory "home" (created when missing).
FakeJavaHome buildFakeJavaHome(const std::wstring& home, const FakeJavaHomeOptions& options = {});
// One configuration line from its fields.
std::string standinLine(const std::vector<std::string>& fields);
// A stand-in binary of this build ("jli.dll", "jvm\\jvm.dll"...) or of the other processor's.
std::wstring standinBinary(const std::wstring& name, bool otherArchitecture = false);
