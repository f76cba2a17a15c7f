/*
 * Binds a VmOptionsReader to a VmLaunchSettings and finds the launcher's vmoptions file. One
 * shared-mode opener serves both includes and the default file.
 */
#include "vm_options_files.h"

#include <share.h>

#include "file_api_text.h"
#include "native_log.h"
#include "path_text.h"
#include "variable_expansion.h"

static FILE* openShared(const std::wstring& path) {
    // _SH_DENYNO denies no access to others, so a file held open elsewhere can still be read.
    return _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
}

VmOptionsReader makeVmOptionsReader(const VmLaunchSettings& settings, VmOptionList& options,
                                    ClassPathDirectives& directives) {
    VmOptionsReader reader;
    reader.options = &options;
    reader.directives = &directives;
    // settings is captured by reference, so the reader must not outlive the settings it was made
    // from.
    reader.expand = [&settings](std::wstring& text, bool usePathsFrom8Bit) {
        expandVariablesW(text, usePathsFrom8Bit, settings);
    };
    reader.toOptionText = [](const std::wstring& text) { return toFileApiString(text); };
    // Lines are file-API text already: widening them through the same code page makes
    // the later conversion give back the bytes as written.
    reader.widenLine = [](const std::string& line) { return fromFileApiString(line); };
    reader.makeAbsolute = [&settings](const std::wstring& path, const std::wstring* includingFile) {
        // Relative includes resolve against the including file's directory, top-level ones against
        // the launcher's long directory.
        return makeAbsoluteAgainst(path, includingFile ? directoryOfFile(*includingFile)
                                                       : settings.launcher.longDirectory);
    };
    reader.openForReading = openShared;
    return reader;
}

FILE* openVmOptionsFileFor(const std::wstring& path) {
    // Paths of four characters or fewer are used whole; e.g. "C:\app\run.exe" tries
    // "C:\app\run.vmoptions" first, then "C:\app\run.exe.vmoptions".
    std::wstring name = (path.size() > 4 ? path.substr(0, path.size() - 4) : path) + L".vmoptions";
    FILE* stream = openShared(name);
    logMessage(L"vmoptions2: exe %ls file: %ls, file: %d", path.c_str(), name.c_str(), stream ? 1 : 0);
    if (stream) return stream;
    name = path + L".vmoptions";
    stream = openShared(name);
    logMessage(L"vmoptions: opts2: %ls, file: %d", name.c_str(), stream ? 1 : 0);
    return stream;
}

FILE* openDefaultVmOptionsFile(const VmLaunchSettings& settings) {
    FILE* stream = openVmOptionsFileFor(settings.launcher.longPath);
    if (stream) return stream;
    // Tried only when the long path gives no file, so a file beside the long path takes
    // precedence.
    return openVmOptionsFileFor(settings.launcher.resolvedModulePath);
}
