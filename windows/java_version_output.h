// Reading the version out of what "java -version" writes to standard error.
// No Windows calls: the macOS launcher reads the same output.
#pragma once
#include <string>

// Every line holding ` version "` names a version; the last such line wins. The
// version runs to the next double quote; without one, to the end of the line (line
// ends, LF or CR LF, are never part of it). False when no line matched.
bool parseJavaVersionOutput(const std::string& output, std::string& version);
