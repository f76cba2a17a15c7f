#include "jvm_catalogue.h"

namespace {
// Package prefix joined with a class name to form full JNI names such as ".../win32/Common".
const char* const win32 = "com/quarvel/runtime/installer/platform/win32/";

// One native row: its name and JNI descriptor, both string literals.
struct MemberRow {
    const char* name;
    const char* signature;
};

// Creates the class, or overwrites name and superName of an existing one while keeping its
// members; java/lang/Object always gets an empty superName, which ends every superclass walk.
void addClass(Catalogue& catalogue, const std::string& name, const std::string& superName = "java/lang/Object") {
    CatalogueClass& cls = catalogue[name];
    cls.name = name;
    cls.superName = name == "java/lang/Object" ? "" : superName;
}

void addMember(Catalogue& catalogue, const std::string& className, MemberKind kind, const char* name,
               const char* signature) {
    // A class first seen through a member gets java/lang/Object as its superclass.
    if (!catalogue.count(className)) addClass(catalogue, className);
    // Duplicates are not checked: adding the same name and signature twice leaves two entries.
    catalogue[className].members.push_back(new CatalogueMember{className, name, signature, kind});
}

// Calls addClass first, so a class built here derives directly from java/lang/Object even if it
// already existed with another superclass.
void addNatives(Catalogue& catalogue, const std::string& className, std::initializer_list<MemberRow> rows) {
    addClass(catalogue, className);
    for (const auto& row : rows) addMember(catalogue, className, MemberKind::Native, row.name, row.signature);
}

// Only members that lookups reach are listed; the other classes exist so that FindClass finds them
// and classDerivesFrom can place exception types.
void addJavaLang(Catalogue& c) {
    addClass(c, "java/lang/Object");
    addMember(c, "java/lang/Object", MemberKind::Constructor, "<init>", "()V");
    addMember(c, "java/lang/Object", MemberKind::Method, "toString", "()Ljava/lang/String;");
    addMember(c, "java/lang/Object", MemberKind::Method, "hashCode", "()I");
    addClass(c, "java/lang/String");
    addMember(c, "java/lang/String", MemberKind::Method, "length", "()I");
    addClass(c, "java/lang/Class");
    addMember(c, "java/lang/Class", MemberKind::Method, "getName", "()Ljava/lang/String;");
    addClass(c, "java/lang/ClassLoader");
    addClass(c, "java/lang/System");
    addMember(c, "java/lang/System", MemberKind::StaticMethod, "setProperty",
              "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    addMember(c, "java/lang/System", MemberKind::StaticMethod, "getProperty",
              "(Ljava/lang/String;)Ljava/lang/String;");
    addClass(c, "java/lang/Throwable");
    addMember(c, "java/lang/Throwable", MemberKind::Constructor, "<init>", "(Ljava/lang/String;)V");
    addMember(c, "java/lang/Throwable", MemberKind::Method, "getMessage", "()Ljava/lang/String;");
    // These links make NoSuchMethodError resolve through LinkageError and Error to Throwable,
    // which newObjectWith checks before treating a single String argument as a message.
    addClass(c, "java/lang/Exception", "java/lang/Throwable");
    addClass(c, "java/lang/Error", "java/lang/Throwable");
    addClass(c, "java/lang/RuntimeException", "java/lang/Exception");
    for (const char* name : {"java/lang/IllegalStateException", "java/lang/IllegalArgumentException",
                             "java/lang/NullPointerException", "java/lang/ArrayIndexOutOfBoundsException",
                             "java/lang/ArrayStoreException", "java/lang/NegativeArraySizeException",
                             "java/lang/StringIndexOutOfBoundsException"})
        addClass(c, name, "java/lang/RuntimeException");
    // LinkageError sits between Error and the four lookup and linking errors added next.
    addClass(c, "java/lang/LinkageError", "java/lang/Error");
    for (const char* name : {"java/lang/NoClassDefFoundError", "java/lang/NoSuchMethodError",
                             "java/lang/NoSuchFieldError", "java/lang/UnsatisfiedLinkError"})
        addClass(c, name, "java/lang/LinkageError");
    addClass(c, "java/lang/OutOfMemoryError", "java/lang/Error");
    addClass(c, "java/io/IOException", "java/lang/Exception");
    // Window and reflect/Method appear in WinGuiHelper descriptors, so both classes must exist.
    addClass(c, "java/awt/Window");
    addClass(c, "java/lang/reflect/Method");
}

// Entry points and fields reached through JNI from the launcher side; addMember creates each class
// implicitly.
void addLauncherSide(Catalogue& c) {
    const char* mainSig = "([Ljava/lang/String;)V";
    // Two launcher classes in different packages share the same static main(String[]) signature.
    addMember(c, "com/quarvel/runtime/launcher/WinLauncher", MemberKind::StaticMethod, "main", mainSig);
    addMember(c, "com/tobrin/runtime/WinLauncher", MemberKind::StaticMethod, "main", mainSig);
    // The descriptor is two booleans followed by four groups of String, int and int, returning
    // void.
    addMember(c, "com/tobrin/runtime/WinLauncher", MemberKind::StaticMethod, "initAwtSplashConfig",
              "(ZZLjava/lang/String;IILjava/lang/String;IILjava/lang/String;IILjava/lang/String;II)V");
    addMember(c, "com/quarvel/runtime/installer/helper/NativeLogger", MemberKind::Native, "cleanup0", "()V");
    // A static method taking one boolean.
    addMember(c, std::string(win32) + "Common", MemberKind::StaticMethod, "initFromLauncher", "(Z)V");
    addMember(c, "com/tobrin/runtime/util/WinDel", MemberKind::Native, "createSecureStagingDirectory0",
              "()Ljava/lang/String;");
    addMember(c, "com/tobrin/runtime/util/WinDel", MemberKind::Native, "releaseSecureStagingDirectory0", "()V");
    // A static field, so only a lookup asking for both static and field finds it.
    addMember(c, "com/tobrin/runtime/util/WinDel", MemberKind::StaticField, "externalExecutable",
              "Ljava/lang/String;");
    addMember(c, std::string(win32) + "LauncherState", MemberKind::StaticField, "pidValueName",
              "Ljava/lang/String;");
    addMember(c, "com/tobrin/Controller", MemberKind::StaticMethod, "startupPerformed", "(Ljava/lang/String;)V");
    // Built by natives.
    addMember(c, "com/quarvel/api/windows/WindowInfo", MemberKind::Constructor, "<init>",
              "(JILjava/lang/String;Ljava/lang/String;)V");
    // "$" marks a nested class in JNI naming; its constructor takes five strings.
    addMember(c, std::string(win32) + "ObjectPicker$Result", MemberKind::Constructor, "<init>",
              "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
}

// The installer runtime classes whose natives the registration binds, in
// registration order.
void addInstallerNatives(Catalogue& c) {
    // Kept as a std::string so that p + "Name" concatenates.
    const std::string p = win32;
    // Each call creates its class and appends its natives in row order, which is the order
    // RegisterNatives can compare against.
    addNatives(c, p + "ACLHandling", {{"addACE", "(Ljava/lang/String;ZZZZZILjava/lang/String;I)Z"}});
    addNatives(c, p + "FileVersion", {{"compare0", "(Ljava/lang/String;Ljava/lang/String;)I"}});
    addNatives(c, p + "FolderInfo",
               {{"getSpecialFolder0", "(IZ)Ljava/lang/String;"},
                {"getPathFromRegistry0", "(Ljava/lang/String;)Ljava/lang/String;"},
                {"getWindowsDirectory0", "()Ljava/lang/String;"},
                {"getSystemDirectory0", "()Ljava/lang/String;"},
                {"getDriveType0", "(Ljava/lang/String;)I"},
                {"getShortPathName0", "(Ljava/lang/String;)Ljava/lang/String;"},
                {"getUniversalPathName0", "(Ljava/lang/String;)Ljava/lang/String;"}});
    addNatives(c, p + "Misc",
               {{"reboot0", "()V"},
                {"getRunningModules0", "(Z)[Ljava/lang/String;"},
                {"getEnvVarPairs0", "()[Ljava/lang/String;"},
                {"broadcastSettingChange0", "()V"},
                {"getPhysicalMemory0", "()J"},
                {"getFreeDiskSpace0", "(Ljava/lang/String;)J"},
                {"moveWithDelayUntilReboot0", "(Ljava/lang/String;Ljava/lang/String;)Z"},
                {"toFront0", "()V"},
                {"terminateProcesses0", "([IZI)I"},
                {"getWindowTitle0", "(I)Ljava/lang/String;"},
                {"setForegroundWindow0", "(J)V"},
                {"getTopLevelWindows0", "(Ljava/lang/Class;I)[Lcom/quarvel/api/windows/WindowInfo;"},
                {"getPidFromHandle0", "(J)I"},
                {"registerExtensionFunctions0", "(Ljava/lang/ClassLoader;Ljava/lang/String;Ljava/lang/String;)Z"},
                {"getMachine0", "()I"},
                {"getOsBuildNumber0", "()I"}});
    addNatives(c, p + "ObjectPicker",
               {{"show0", "(ZZZZZ)[Lcom/quarvel/runtime/installer/platform/win32/ObjectPicker$Result;"}});
    addNatives(c, p + "Registry",
               {{"keyExists0", "(ILjava/lang/String;I)Z"},
                {"createKey0", "(ILjava/lang/String;I)Z"},
                {"getValue0", "(ILjava/lang/String;Ljava/lang/String;I)Ljava/lang/Object;"},
                {"setValue0", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/Object;II)Z"},
                {"deleteValue0", "(ILjava/lang/String;Ljava/lang/String;I)V"},
                {"deleteKey0", "(ILjava/lang/String;ZI)V"},
                {"saveKey0", "(ILjava/lang/String;Ljava/lang/String;I)Z"},
                {"restoreKey0", "(ILjava/lang/String;Ljava/lang/String;I)Z"},
                {"enumSubKeys0", "(ILjava/lang/String;I)[Ljava/lang/String;"},
                {"enumValues0", "(ILjava/lang/String;I)[Ljava/lang/String;"},
                {"changeNotifyAssociations0", "()V"}});
    // Adjacent string literals in a row are joined by the compiler into one descriptor.
    addNatives(c, p + "ShellLink",
               {{"createWide0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
                                "Ljava/lang/String;ZLjava/lang/String;I)Z"},
                {"changeNotifyString0", "(Ljava/lang/String;Ljava/lang/String;)Z"},
                {"initialize0", "()Z"},
                {"uninitialize", "()Z"}});
    addNatives(c, p + "VistaFileChooser",
               {{"initialize0", "()V"},
                {"displayDialog0", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIZ"
                                   "Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/String;I[Ljava/lang/String;[Z)"
                                   "[Ljava/lang/String;"}});
    // show0 takes a long, three strings, three ints, a string, a string array and an int, and
    // returns an int.
    addNatives(c, p + "VistaTaskDialog",
               {{"show0", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;IIILjava/lang/String;"
                          "[Ljava/lang/String;I)I"},
                {"init0", "()V"}});
    addNatives(c, p + "Win32CommunicationBackend",
               {{"getInvalidHandle0", "()J"},
                {"createListener0", "(Ljava/lang/String;J)J"},
                {"readDataBlock0", "(J)[B"},
                {"writeDataBlock0", "(J[B)Z"},
                {"connectClient0", "(Ljava/lang/String;)J"},
                {"connectNamedPipe0", "(J)Z"},
                {"disconnectNamedPipe0", "(J)V"},
                {"closeHandle0", "(J)V"},
                {"createCurrentUserSecurityAttributes0", "()J"},
                {"isProcessAlive0", "(I)Z"},
                {"getCurrentProcessId0", "()I"}});
    addNatives(c, p + "Win32Exec", {{"launch0", "(Ljava/lang/String;Ljava/lang/String;)I"}});
    addNatives(c, p + "Win32Firewall",
               {{"initialize0", "()V"},
                {"addRule0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;"
                             "Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IZ)I"},
                {"deleteRules0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;"
                                 "Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I"},
                {"getCurrentProfileTypes0", "()J"}});
    addNatives(c, p + "Win32Handle",
               {{"list0", "()[Ljava/lang/Object;"},
                {"close0", "(I)Z"},
                {"getDeviceName0", "(Ljava/lang/String;)Ljava/lang/String;"}});
    addNatives(c, p + "Win32Proxy",
               {{"getIEConfig0", "([Ljava/lang/String;)I"},
                {"getDefaultConfig0", "([Ljava/lang/String;)I"},
                {"getAutoProxyConfig0", "([Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIZ)J"},
                {"loadFunctions0", "()Z"}});
    addNatives(c, p + "Win32Services",
               {{"installService0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I"},
                {"changeServiceConfig0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;"
                                         "Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I"},
                {"setRestartServiceConfig0", "(Ljava/lang/String;ZIII)I"},
                {"setDelayedAutoStart0", "(Ljava/lang/String;Z)I"},
                {"stopService0", "(Ljava/lang/String;I)I"},
                {"startService0", "(Ljava/lang/String;[Ljava/lang/String;)I"},
                {"uninstallService0", "(Ljava/lang/String;)I"},
                {"queryStatus0", "(Ljava/lang/String;)I"},
                {"getStartType0", "(Ljava/lang/String;)I"},
                {"getServiceBinary0", "(Ljava/lang/String;)Ljava/lang/String;"}});
    addNatives(c, p + "Win32UserInfo",
               {{"isMemberOfGroup0", "(I)Z"},
                {"executeElevated0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)Z"},
                {"getElevationType0", "()I"},
                {"addUser0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
                             "Ljava/lang/String;ZZ)Ljava/lang/String;"},
                {"deleteUser0", "(Ljava/lang/String;Ljava/lang/String;)I"},
                {"deleteLocalGroup0", "(Ljava/lang/String;Ljava/lang/String;)I"},
                {"getAccountName0", "(Ljava/lang/String;Z)Ljava/lang/String;"},
                {"getUserProfileDirectory0", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"},
                {"getUserSid0", "()Ljava/lang/String;"},
                {"setLsaAccountRight0", "(Ljava/lang/String;Ljava/lang/String;Z)Z"}});
    addNatives(c, p + "WinGuiHelper",
               {{"getPeer0", "(Ljava/awt/Window;Ljava/lang/Class;)Ljava/lang/Object;"},
                {"getHwnd0", "(Ljava/lang/Object;Ljava/lang/reflect/Method;)J"},
                {"destroyHIcon0", "(J)V"},
                {"createHIcon0", "([BII)J"},
                {"flashWindow0", "(JZ)V"}});
    addNatives(c, p + "WinTaskBar",
               {{"initTaskBar0", "()V"},
                {"setOverlayIcon0", "(JJ)V"},
                {"setProgress0", "(JJJ)V"},
                {"setState0", "(JI)V"}});
    // This class lives one package below the win32 prefix.
    addNatives(c, p + "wininet/WinInet",
               {{"init0", "()Z"},
                {"getErrorMessage0", "(I)Ljava/lang/String;"},
                {"getErrorCode0", "(J)I"},
                {"getErrorLocation0", "(J)I"},
                {"clearError0", "(J)V"},
                {"destroy0", "(J)V"},
                {"connect0", "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;ILjava/lang/String;II)J"},
                {"openRequest0", "(JLjava/lang/String;Ljava/lang/String;II)V"},
                {"getHeaders0", "(J)[B"},
                {"read0", "(J[BII)I"},
                {"internetErrorDlg0", "(JIIJ)I"},
                {"sendRequest0", "(JLjava/lang/String;[B)I"},
                {"setOption0", "(JI[B)V"},
                {"setDwordOption0", "(JII)V"}});
}
}  // namespace

// Each call starts from an empty map, so callers may change removed flags or bound functions
// without affecting another catalogue's classes, although member objects are not shared either
// way.
Catalogue buildCatalogue() {
    Catalogue catalogue;
    addJavaLang(catalogue);
    addLauncherSide(catalogue);
    addInstallerNatives(catalogue);
    return catalogue;
}

// The final "?" is reached only for a value outside the six enumerators.
const char* memberKindName(MemberKind kind) {
    switch (kind) {
    case MemberKind::StaticMethod: return "static method";
    case MemberKind::Method: return "method";
    case MemberKind::Constructor: return "constructor";
    case MemberKind::StaticField: return "static field";
    case MemberKind::Field: return "field";
    case MemberKind::Native: return "native";
    }
    return "?";
}

// Searches only this class, not its superclasses; lookupMember does the walk. The signature is
// ignored so callers can report a mismatch.
std::vector<CatalogueMember*> findMembers(const CatalogueClass& cls, const std::string& name, bool isStatic,
                                          bool wantField) {
    std::vector<CatalogueMember*> found;
    for (CatalogueMember* m : cls.members) {
        if (m->name != name) continue;
        // The field or method kind must always match, so a native is never returned for a field
        // lookup.
        bool field = m->kind == MemberKind::StaticField || m->kind == MemberKind::Field;
        bool memberStatic = m->kind == MemberKind::StaticMethod || m->kind == MemberKind::StaticField;
        // A native may be static or not; the catalogue does not tell, so it answers both.
        if (field != wantField) continue;
        if (m->kind != MemberKind::Native && memberStatic != isStatic) continue;
        found.push_back(m);
    }
    return found;
}

// Follows superName from cls for at most 32 steps and answers true on reaching base. A class
// missing from the catalogue counts as deriving from java/lang/Object only, so an unknown class
// tested against java/lang/Throwable gives false.
bool classDerivesFrom(const Catalogue& catalogue, const std::string& cls, const std::string& base) {
    std::string current = cls;
    // The 32-step cap stops the walk even if superName links form a cycle; reaching Object's empty
    // superName ends it with false.
    for (int depth = 0; depth < 32 && !current.empty(); ++depth) {
        if (current == base) return true;
        auto it = catalogue.find(current);
        if (it == catalogue.end()) return base == "java/lang/Object";
        current = it->second.superName;
    }
    return false;
}
