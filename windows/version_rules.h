// Java version numbers and the rules that compare them. Shared with the macOS
// launcher: no Windows calls here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using VersionNumberList = std::vector<int32_t>;

// Splits at ".", "_", "-" and "+"; each piece is read as a decimal prefix (no digits: 0).
// "1.8.0_291" -> 1 8 0 291, "17.0.2+8" -> 17 0 2 8, "11-ea" -> 11 0; null or "" -> empty.
VersionNumberList parseVersionNumberList(const char* text);

// Inclusive bound check. A bound only constrains as many numbers as it has; a missing
// candidate number counts as 0 unless stopAtCandidateEnd, which accepts at that point.
bool versionWithinBound(const VersionNumberList& bound, const VersionNumberList& candidate,
                        bool isMaximum, bool stopAtCandidateEnd);

// True when a is strictly greater than b; a longer list with an equal prefix is greater.
bool isVersionGreater(const char* a, const char* b);

// Early-access, beta and release-candidate builds ("beta", "-ea", "-rc", case-sensitive).
bool isBetaVersionText(const char* text);

enum class VersionRefusal { none, beta, belowMinimum, aboveMaximum };

// The rule for a candidate runtime's version text; allowBeta already includes the
// configured beta permission.
VersionRefusal checkVersionAgainstRange(const char* text, const VersionNumberList& minimum,
                                        const VersionNumberList& maximum, bool allowBeta);

// The lenient form for registry key names: a name shorter than a bound is compared
// only as far as it goes.
bool isKeyVersionInRange(const char* text, const VersionNumberList& minimum,
                         const VersionNumberList& maximum);

// True when the minimum names a runtime older than 1.8 (1.7, 1.6.0_45, ...).
bool isLegacyMinimumVersion(const VersionNumberList& minimum);
