#include <gtest/gtest.h>
#include "command_tail.h"

namespace {

TEST(CommandLineTail, Table) {
    const struct {
        const wchar_t* commandLine;
        const wchar_t* tail;
    } cases[] = {
        {L"", L""},
        {L"run.exe", L""},
        {L"run.exe ", L""},
        {L"run.exe    ", L""},
        {L"run.exe a b", L"a b"},
        {L"run.exe    -x  \"y z\"  ", L"-x  \"y z\"  "},
        // a quoted program path with blanks, then several spaces
        {L"\"c:\\program files\\app\\run.exe\"   a1 \"b 2\"", L"a1 \"b 2\""},
        {L"\"c:\\program files\\app\\run.exe\"", L""},
        {L"\"c:\\program files\\app\\run.exe\"    ", L""},
        // the separator may come after more text behind the closing quote
        {L"\"c:\\my app\"x.exe  arg", L"arg"},
        // no closing quote: nothing is forwarded
        {L"\"c:\\program files\\run.exe arg", L""},
        // an empty quoted program name
        {L"\"\" arg", L"arg"},
        // only the space separates; a tab belongs to the program name or the tail
        {L"run.exe\targ", L""},
        {L"run.exe \targ", L"\targ"},
        {L"\"run.exe\"\targ", L""},
        // not starting with a quote: a quote later does not group blanks
        {L"c:\\my\" \"app.exe x", L"\"app.exe x"},
        // non-ASCII text passes through unchanged
        {L"run.exe \u0416\u00e9 \U0001F600", L"\u0416\u00e9 \U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandLineTail(c.commandLine), c.tail) << "command line [" << testing::PrintToString(std::wstring(c.commandLine)) << "]";
    }
}

}  // namespace
