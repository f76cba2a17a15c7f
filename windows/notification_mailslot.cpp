/*
 * Connects two launcher instances through a mailslot named after the first instance's process id.
 * The first instance calls startNotificationListener, which creates its mailslot and hands it to a
 * thread running mailslotListener. A later instance calls sendToMailslot with that pid and writes
 * one message built by buildNotificationMessage. Each name lookup goes through getMailslotName, so
 * it is logged.
 */
#include "notification_mailslot.h"
#include "native_log.h"
#include "notification_message.h"

std::string getMailslotName(DWORD processId) {
    std::string name = mailslotNameFor(processId);
    logMessage(L"mailslot name %hs", name.c_str());
    return name;
}

void sendToMailslot(DWORD processId, const std::wstring& tail) {
    std::string name = getMailslotName(processId);
    std::wstring message = buildNotificationMessage(tail);
    // The first instance creates its mailslot right after it stored its pid, so it
    // may not be there yet.
    HANDLE mailslot = INVALID_HANDLE_VALUE;
    // Makes 51 attempts, 100 ms apart after the first, so the wait lasts about 5 s in all.
    for (int attempt = 0; attempt <= 50; ++attempt) {
        if (attempt > 0) Sleep(100);
        mailslot = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (mailslot != INVALID_HANDLE_VALUE) break;
    }
    if (mailslot == INVALID_HANDLE_VALUE) {
        logMessage(L"error mailslot CreateFile %d", static_cast<int>(GetLastError()));
        return;
    }
    // Two bytes per UTF-16 unit and no terminator are sent. For example, "ab" is 4 bytes.
    DWORD expected = static_cast<DWORD>(message.size() * sizeof(wchar_t));
    DWORD written = 0;
    if (!WriteFile(mailslot, message.data(), expected, &written, nullptr))
        logMessage(L"error mailslot WriteFile %d", static_cast<int>(GetLastError()));
    else if (written != expected)
        logMessage(L"error mailslot WriteFile length %d %d", static_cast<int>(written), static_cast<int>(expected));
    CloseHandle(mailslot);
}

namespace {

DWORD WINAPI mailslotListenerThread(void* mailslot) {
    mailslotListener(static_cast<HANDLE>(mailslot));
    return 0;
}

}  // namespace

bool startNotificationListener() {
    std::string name = getMailslotName(GetCurrentProcessId());
    // The size limit is the same constant as the listener's read buffer, so every accepted message
    // fits in one ReadFile.
    HANDLE mailslot = CreateMailslotA(name.c_str(), MAILSLOT_MAX_MESSAGE_SIZE, MAILSLOT_WAIT_FOREVER, nullptr);
    if (mailslot == INVALID_HANDLE_VALUE) {
        logMessage(L"creating mailslot failed");
        return false;
    }
    logMessage(L"creating mailslot successful");
    // The thread takes ownership of the mailslot handle. Only when the thread cannot start is the
    // mailslot closed here.
    HANDLE thread = CreateThread(nullptr, 0, mailslotListenerThread, mailslot, 0, nullptr);
    if (thread == nullptr) {
        logMessage(L"error starting mailslot listener %d", static_cast<int>(GetLastError()));
        CloseHandle(mailslot);
        return false;
    }
    // Closing the thread handle does not stop the thread; nothing later waits for it.
    CloseHandle(thread);
    return true;
}
