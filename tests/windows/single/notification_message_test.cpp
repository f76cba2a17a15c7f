/*
 * Checks the mailslot name built from a pid and the round trip between a command-line tail and its
 * mailslot message. The message holds the tail's UTF-16 units with no terminator, and an empty
 * tail travels as the sentinel. Parsing takes a byte count, and only the exact sentinel comes back
 * as nullopt.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "notification_message.h"

namespace {

// Copies the raw wchar_t storage, so on Windows each unit becomes two little-endian bytes: L"ab"
// gives "a\0b\0".
std::string bytesOf(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

TEST(NotificationMessage, MailslotNameCarriesThePid) {
    EXPECT_EQ(mailslotNameFor(4321), "\\\\.\\mailslot\\quarvel_notification_4321");
    EXPECT_EQ(mailslotNameFor(0), "\\\\.\\mailslot\\quarvel_notification_0");
    // Near the top of the DWORD range the pid must still print as unsigned decimal.
    EXPECT_EQ(mailslotNameFor(4294967292u), "\\\\.\\mailslot\\quarvel_notification_4294967292");
}

TEST(NotificationMessage, EmptyTailTravelsAsSentinel) {
    std::wstring message = buildNotificationMessage(L"");
    // 48 bytes: the sentinel's 24 units, two bytes each, with no terminator.
    EXPECT_EQ(bytesOf(message), std::string("_\0_\0q\0v\0l\0_\0e\0m\0p\0t\0y\0_\0c\0o\0m\0m\0a\0n\0d\0_\0l\0i\0n\0e\0", 48));
    EXPECT_EQ(parseNotificationMessage(message.data(), message.size() * 2), std::nullopt);
}

TEST(NotificationMessage, TailIsUtf16WithoutTerminator) {
    std::wstring tail = L"-open \"c:\\d\u00e9j\u00e0 vu\\f.txt\"";
    std::wstring message = buildNotificationMessage(tail);
    EXPECT_EQ(message, tail);
    std::string bytes = bytesOf(message);
    EXPECT_EQ(bytes.size(), tail.size() * 2);
    EXPECT_EQ(bytes.substr(0, 4), std::string("-\0o\0", 4));
    EXPECT_EQ(parseNotificationMessage(bytes.data(), bytes.size()), tail);
}

TEST(NotificationMessage, ParseTable) {
    const std::wstring sentinel = EMPTY_COMMAND_LINE_SENTINEL;
    const struct {
        std::string bytes;
        std::optional<std::wstring> expected;
    } cases[] = {
        {bytesOf(sentinel), std::nullopt},
        // only the exact sentinel is special: longer, shorter or with a terminator it is text
        {bytesOf(sentinel + L"x"), sentinel + L"x"},
        {bytesOf(sentinel.substr(1)), sentinel.substr(1)},
        {bytesOf(sentinel) + std::string(2, '\0'), sentinel + std::wstring(1, L'\0')},
        {"", std::wstring()},
        // an odd trailing byte is not part of any unit
        {std::string("a\0b\0c", 5), std::wstring(L"ab")},
    };
    // A failing case reports only its byte count, since the bytes hold zeros.
    for (const auto& c : cases) {
        EXPECT_EQ(parseNotificationMessage(c.bytes.data(), c.bytes.size()), c.expected)
            << "bytes: " << c.bytes.size();
    }
}

}  // namespace
