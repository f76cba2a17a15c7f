// A split command line; element 0 is the executable as typed.
#pragma once
#include <string>
#include <vector>

using ArgumentList = std::vector<std::wstring>;
