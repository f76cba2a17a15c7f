// Localised messages and the language selection.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include "argument_list.h"
#include "message_ids.h"

// Fills locale ("en" by default) from "-Dquarvel.language=" or the system language.
void detectLanguage(const ArgumentList* arguments, std::string& locale);
// The language table: the locale code of a Windows language id, or null when the id is
// not listed. detectLanguage also tries the id's primary language.
const char* localeForLanguageId(uint16_t languageId);
// The locale code of an id, with the primary-language retry and "en" when neither is listed.
std::string localeForSystemLanguage(uint16_t languageId);

// Selected language and country ("de" and "AT" of "de_AT"); null when empty.
const char* getSelectedLanguage();
const char* getSelectedCountry();
// Sets the selected language and country from a locale.
void selectLocale(const std::string& locale);
// True when a language block with this code applies to the locale.
bool languageCodeMatches(const std::string& code, const std::string& locale);

// The message table, filled by loadMessages.
void setMessageTable(std::map<int32_t, std::wstring> messages);

// Both copy into a caller's buffer of 6000 wide chars and return the text's length.
int getMessageText(int id, wchar_t* buffer);
int getMessageOrConfigText(int id, wchar_t* buffer);
