// Numbers of a Java version text, as the version-specific options and the AOT
// cache read them: "1.8.0_291" gives 1, 8, 0, 291; "17.0.2+8" gives 17, 0, 2, 8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<int32_t> parseVersionNumbers(const std::string& versionText);
// The feature release: the first number, or the second when the first is 1 ("1.8" is 8);
// -1 for an empty list.
int32_t majorJavaVersion(const std::vector<int32_t>& numbers);
// Leading blanks and a sign allowed, digits up to the first other character, 0 when
// there are none; clamped to the int32 range instead of overflowing.
int32_t parseLeadingDecimal(const std::string& text);
