/*
 * Defines the wire format between instances: the mailslot name for a pid, an empty tail sent as a
 * fixed sentinel, and decoding that maps the sentinel back to nullopt. A real tail equal to the
 * sentinel text therefore also reads as empty.
 */
#include "notification_message.h"
#include <cstring>
#include <cwchar>

std::string mailslotNameFor(DWORD processId) {
    return "\\\\.\\mailslot\\quarvel_notification_" + std::to_string(processId);
}

std::wstring buildNotificationMessage(const std::wstring& tail) {
    return tail.empty() ? std::wstring(EMPTY_COMMAND_LINE_SENTINEL) : tail;
}

std::optional<std::wstring> parseNotificationMessage(const void* bytes, size_t byteCount) {
    std::wstring text(byteCount / 2, L'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes, text.size() * sizeof(wchar_t));
    if (text == EMPTY_COMMAND_LINE_SENTINEL) return std::nullopt;
    return text;
}
