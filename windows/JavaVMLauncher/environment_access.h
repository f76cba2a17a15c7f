// Reading the process environment in 8-bit and UTF-16 form.
#pragma once
#include <optional>
#include <string>
#include <vector>

// nullopt when the variable does not exist; "" when it exists with an empty value.
std::optional<std::string> readEnvironmentVariable(const char* name);
std::optional<std::wstring> readEnvironmentVariableW(const wchar_t* name);
// The entries of the environment block ("NAME=VALUE") in block order.
std::vector<std::string> readEnvironmentBlock();
std::vector<std::wstring> readEnvironmentBlockW();
