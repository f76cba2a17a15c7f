// The format of one NotificationMailslot message: the forwarded command-line tail
// as UTF-16LE code units without terminator, or a fixed sentinel for an empty tail.
#pragma once
#include <windows.h>
#include <optional>
#include <string>

constexpr wchar_t EMPTY_COMMAND_LINE_SENTINEL[] = L"__qvl_empty_command_line";
constexpr DWORD MAILSLOT_MAX_MESSAGE_SIZE = 0x10000;

// "\\.\mailslot\quarvel_notification_<pid>"
std::string mailslotNameFor(DWORD processId);

std::wstring buildNotificationMessage(const std::wstring& tail);

// The tail a received message carries; nullopt for the sentinel (an empty command
// line). An odd last byte is dropped.
std::optional<std::wstring> parseNotificationMessage(const void* bytes, size_t byteCount);
