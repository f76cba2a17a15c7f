// Runs the Java runtime's own unpack200 tool over pack200-packed jars.
#pragma once

// Unpacks every "*.jar.pack" below javaHome\lib and javaHome\lib\ext whose jar is
// missing.
void unpackJreJars(const char* javaHome);

// Unpacks one "<jar>.pack" with javaHome\bin\unpack200.exe. The packed file is
// deleted only when the tool succeeded and the jar exists. A tool that cannot be
// started ends the process.
void unpackPackFile(const char* javaHome, const char* packPath);

void unpackPackedJarsIn(const char* javaHome, const char* subDirectory, bool& started);
