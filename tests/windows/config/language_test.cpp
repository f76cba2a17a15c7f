// Language selection: the table with its oddities, the command-line override and the
// block matching.
#include <gtest/gtest.h>
#include "messages.h"

// Each case pairs a Windows language identifier with the locale that localeForSystemLanguage must
// return. An identifier that is not listed falls back on its primary language: 0x1C0C gives "fr"
// and 0x0007 gives "de". Failing that, it falls back on "en", as 0x0442 and 0x0000 do.
TEST(Language, TableLookupWithPrimaryFallback) {
    struct Case { uint16_t id; const char* locale; };
    const Case cases[] = {
        {0x0409, "en_US"}, {0x0C07, "de_AT"}, {0x0416, "pt_BR"}, {0x0816, "pt_PT"},
        // identifiers that map to another region or a bare language
        {0x0C0A, "es_ES"}, {0x0812, "ko_KR"}, {0x081A, "sr_CS"}, {0x0C1A, "sr_CS"}, {0x082C, "az_AZ"},
        {0x0843, "uz_UZ"}, {0x2409, "en"}, {0x0431, "ts"}, {0x0434, "xh"}, {0x0435, "zu"}, {0x043D, "yi"},
        {0x0444, "tt"}, {0x0814, "no_NO_NY"}, {0x040D, "iw_IL"}, {0x0421, "in_ID"}, {0x041A, "hr_HR"},
        // not listed: the primary language decides, else "en"
        {0x1C0C, "fr"}, {0x3C09, "en"}, {0x0442, "en"}, {0x0000, "en"}, {0x0007, "de"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localeForSystemLanguage(c.id), c.locale) << std::hex << c.id;
    // localeForLanguageId is the bare table lookup, so the same unlisted identifier gives nullptr
    // here and gets no fallback.
    EXPECT_EQ(localeForLanguageId(0x1C0C), nullptr);
}

TEST(Language, CommandLineOverrideWinsAndTheLastOneCounts) {
    std::string locale;
    ArgumentList arguments = {L"setup.exe", L"-Dquarvel.language=de", L"-x", L"-Dquarvel.language=fr_CA"};
    // Every argument is scanned, so when two switches are given the later one, fr_CA, is what ends
    // up in locale.
    detectLanguage(&arguments, locale);
    EXPECT_EQ(locale, "fr_CA");
    ArgumentList first = {L"-Dquarvel.language=it_IT"};   // element 0 counts too
    detectLanguage(&first, locale);
    EXPECT_EQ(locale, "it_IT");
    // A value that cannot be narrowed leaves locale empty instead of keeping the it_IT from the
    // call before.
    ArgumentList wide = {L"setup.exe", L"-Dquarvel.language=\u0100x"};   // cannot narrow: empty
    detectLanguage(&wide, locale);
    EXPECT_EQ(locale, "");
}

TEST(Language, SelectedLanguageAndCountry) {
    struct Case { const char* locale; const char* language; const char* country; };
    const Case cases[] = {
        {"fr_CA", "fr", "CA"}, {"de", "de", nullptr}, {"no_NO_NY", "no", nullptr}, {"x", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // "fr_CA" splits into fr and CA, and "de" has no country. "no_NO_NY" yields only "no" with
        // no country, while "x" and "" yield neither a language nor a country.
        selectLocale(c.locale);
        if (c.language) EXPECT_STREQ(getSelectedLanguage(), c.language) << c.locale;
        else EXPECT_EQ(getSelectedLanguage(), nullptr) << c.locale;
        if (c.country) EXPECT_STREQ(getSelectedCountry(), c.country) << c.locale;
        else EXPECT_EQ(getSelectedCountry(), nullptr) << c.locale;
    }
}

// The empty code matches every locale, the empty one included, and a code longer than the locale
// never matches it.
TEST(Language, BlockCodesArePrefixesOfTheLocale) {
    EXPECT_TRUE(languageCodeMatches("", "de_AT"));
    EXPECT_TRUE(languageCodeMatches("de", "de_AT"));
    EXPECT_TRUE(languageCodeMatches("de_AT", "de_AT"));
    EXPECT_FALSE(languageCodeMatches("de_AT", "de"));
    EXPECT_FALSE(languageCodeMatches("de", "fr_CA"));
    EXPECT_TRUE(languageCodeMatches("", ""));
}
