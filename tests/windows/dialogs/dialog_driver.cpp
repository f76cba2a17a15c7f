/*
 * Finds and drives the dialogs of another process as a user would. A search enumerates top-level
 * windows and keeps the first one that matches the owning process, visibility, class name and an
 * optional predicate; waitForProcessDialog repeats that search through waitUntil until it succeeds
 * or times out. Texts and progress-bar values are read with SendMessageTimeoutW, which gives up on
 * a hung window after 5 seconds. Button presses, keys and closing are posted, so each call returns
 * before the dialog reacts. saveScreenshot copies the screen area around a window and writes it as
 * a PNG, built here with zlib's compress2 and crc32.
 */
#include "dialog_driver.h"

#include <commctrl.h>
#include <zlib.h>

#include <cstdio>
#include <string>

namespace {

// Carries the filter into matchDialog through LPARAM. The pointers refer to the caller's objects,
// which must outlive the EnumWindows call; found gets the first match or stays null.
struct DialogSearch {
    DWORD processId;
    const std::wstring* className;
    const std::function<bool(HWND)>* accept;
    HWND found;
};

// Returning TRUE lets EnumWindows go on to the next window, and FALSE stops it. So the result is
// the first window in enumeration order that passes every check.
BOOL CALLBACK matchDialog(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window) || className(window) != *search->className)
        return TRUE;
    // An empty std::function means no predicate, so any window that passed the checks above is
    // accepted.
    if (*search->accept && !(*search->accept)(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// Writes the most significant byte first, as PNG requires: 0x00000140 becomes the bytes 00 00 01
// 40.
void putBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The 4-byte length counts only the data, while the CRC-32 covers the type plus the data.
void putChunk(std::string& out, const char* type, const std::string& data) {
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    putBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
}

}  // namespace

// A single pass with no predicate and no waiting.
HWND findProcessDialog(DWORD processId, const std::wstring& name) {
    std::function<bool(HWND)> none;
    DialogSearch search{processId, &name, &none, nullptr};
    EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForProcessDialog(DWORD processId, const std::wstring& name, DWORD timeoutMs,
                          const std::function<bool(HWND)>& accept) {
    HWND found = nullptr;
    // Each poll runs a fresh enumeration, so a window that appears later, or only later satisfies
    // accept, is still found.
    waitUntil(
        [&] {
            DialogSearch search{processId, &name, &accept, nullptr};
            EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&search));
            found = search.found;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

// The condition is checked before the deadline, so a timeout of 0 still gives one check. A failed
// check past the deadline returns false without another try; otherwise it sleeps pollMs, so the
// total can exceed timeoutMs by about one poll plus the condition's own run time.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs) {
    for (ULONGLONG until = GetTickCount64() + timeoutMs;; Sleep(pollMs)) {
        if (condition()) return true;
        if (GetTickCount64() >= until) return false;
    }
}

// A null window, a hung window or a failed send each yields an empty string, which looks the same
// as a control without text.
std::wstring windowText(HWND window) {
    if (!window) return L"";
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"";
    // One extra character for the terminator that WM_GETTEXT writes; the size passed in includes
    // it.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             5000, &copied))
        return L"";
    // Trims to the characters actually copied, which can be fewer than the reported length.
    text.resize(copied);
    return text;
}

std::wstring controlText(HWND dialog, int id) { return windowText(GetDlgItem(dialog, id)); }

// A class name longer than 255 characters is truncated; a failed call leaves the zeroed buffer, so
// the result is empty.
std::wstring className(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Visits only direct children through GW_CHILD and GW_HWNDNEXT, never grandchildren.
std::vector<std::wstring> childTexts(HWND dialog) {
    std::vector<std::wstring> texts;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        texts.push_back(windowText(child));
    return texts;
}

// A missing bar leaves every field at its default. present only says the control exists.
// PBM_GETRANGE returns the low limit when wParam is TRUE and the high limit when it is FALSE.
ProgressState progressOf(HWND dialog, int id) {
    ProgressState state;
    HWND bar = GetDlgItem(dialog, id);
    if (!bar) return state;
    DWORD_PTR value = 0;
    state.present = true;
    SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &value);
    state.position = static_cast<int>(value);
    SendMessageTimeoutW(bar, PBM_GETRANGE, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &value);
    state.low = static_cast<int>(value);
    SendMessageTimeoutW(bar, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, 5000, &value);
    state.high = static_cast<int>(value);
    return state;
}

bool controlEnabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control && IsWindowEnabled(control);
}

// Posts the notification the button would send its parent. Because it is posted, true means only
// that the message was queued.
bool pressButton(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    if (!button || !IsWindowEnabled(button) || !IsWindowVisible(button)) return false;
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != 0;
}

// The focused window is used only when it is the dialog or one of its children; otherwise the keys
// go to the dialog itself.
void pressKey(HWND dialog, UINT virtualKey) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND target = dialog;
    DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    if (GetGUIThreadInfo(thread, &info) && info.hwndFocus &&
        (info.hwndFocus == dialog || IsChild(dialog, info.hwndFocus)))
        target = info.hwndFocus;
    UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    // lParam puts a repeat count of 1 in the low bits and the scan code from bit 16. Key up also
    // sets bit 30 (the key was down) and bit 31 (it is being released).
    PostMessageW(target, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
    PostMessageW(target, WM_KEYUP, virtualKey, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

void closeFromSystemMenu(HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

void postClose(HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }

RECT controlRectInClient(HWND dialog, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    // Converts both corners, passed as two POINTs, from screen coordinates to the dialog's client
    // coordinates.
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::vector<HWND> controlsWithId(HWND dialog, int id) {
    std::vector<HWND> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (static_cast<int>(static_cast<short>(GetDlgCtrlID(child))) == id) controls.push_back(child);
    return controls;
}

bool saveScreenshot(HWND window, const std::wstring& pngPath) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return false;
    const int margin = 16;
    // The margin is clamped at the screen's left and top edges. Example: a window at left 10 is
    // captured from 0, with width right + 16.
    int left = rect.left - margin > 0 ? rect.left - margin : 0, top = rect.top - margin > 0 ? rect.top - margin : 0;
    int width = rect.right - left + margin, height = rect.bottom - top + margin;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The DIB section exposes the pixels through bits, 4 bytes each, in blue, green, red, reserved
    // order.
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY) != 0;
        SelectObject(memory, old);
    }
    std::string raw;
    if (copied) {
        const auto* pixels = static_cast<const unsigned char*>(bits);
        raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
        for (int y = 0; y < height; ++y) {
            raw += '\0';   // no filter
            for (int x = 0; x < width; ++x) {
                // At 32 bits per pixel rows have no padding, so pixel (x, y) starts at byte (y *
                // width + x) * 4.
                const unsigned char* bgra = pixels + (static_cast<size_t>(y) * width + x) * 4;
                raw += static_cast<char>(bgra[2]);
                raw += static_cast<char>(bgra[1]);
                raw += static_cast<char>(bgra[0]);
            }
        }
    }
    // GDI objects are released here, before any of the early returns below.
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!copied) return false;

    // compressBound gives a buffer compress2 cannot overflow; packedSize then holds the real
    // length.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);   // 8-bit RGB, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    FILE* out = _wfopen(pngPath.c_str(), L"wb");
    if (!out) return false;
    bool written = fwrite(png.data(), 1, png.size(), out) == png.size();
    // Success needs both the full write and a successful close.
    return fclose(out) == 0 && written;
}
