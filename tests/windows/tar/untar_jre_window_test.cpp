// untarJre moves the progress bar (control 1001) of the window it is given.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "tar_reader.h"
#include "tar_test_helpers.h"

namespace {

// Kept at namespace scope because the window procedure is a plain callback with no test object to
// reach. Each PBM_SETPOS sent to the bar appends its wParam, which is the new position.
std::vector<int> positions;

// Records only the position message. Every message, that one included, still goes to
// DefWindowProcW, so the class otherwise acts as a default window.
LRESULT CALLBACK recordingBar(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PBM_SETPOS) positions.push_back(static_cast<int>(wParam));
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(UntarJreWindow, SendsPositionsToTheProgressBar) {
    WNDCLASSW barClass{};
    barClass.lpfnWndProc = recordingBar;
    barClass.hInstance = GetModuleHandleW(nullptr);
    barClass.lpszClassName = L"QvlRecordingBar";
    // RegisterClassW returns 0 on failure, for example when a class of the same name is already
    // registered in this process.
    ASSERT_TRUE(RegisterClassW(&barClass));
    HWND dialog = CreateWindowExW(0, L"STATIC", L"progress", WS_OVERLAPPEDWINDOW, 0, 0, 300, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dialog);
    // For a child window the HMENU argument carries the control ID, so untarJre finds this window
    // as control 1001 of dialog.
    HWND bar = CreateWindowExW(0, L"QvlRecordingBar", L"", WS_CHILD, 0, 0, 200, 20, dialog,
                               reinterpret_cast<HMENU>(1001), nullptr, nullptr);
    ASSERT_NE(nullptr, bar);

    std::wstring scratch = makeScratchDirectory(L"untar-window");
    // 256 * 1024 + 512 = 262656 bytes per quarter. Four quarters make 1050624, which is passed as
    // the expected total size.
    const int32_t quarter = 256 * 1024 + 512;
    EXPECT_TRUE(untarJre(narrowPath(tarFixture(L"progress.tar.gz")).c_str(), narrowPath(scratch).c_str(), dialog,
                         4 * quarter));
    EXPECT_EQ((std::vector<int>{100, 103, 125, 128, 150, 153, 175, 178}), positions);

    positions.clear();
    // A total of 0 means no size is configured.
    EXPECT_TRUE(untarJre(narrowPath(tarFixture(L"progress.tar.gz")).c_str(), narrowPath(scratch).c_str(), dialog, 0));
    EXPECT_TRUE(positions.empty());   // no size configured: the bar stays where it was
    // Destroying the parent also destroys the bar.
    DestroyWindow(dialog);
    EXPECT_TRUE(removeTree(scratch));
}

}  // namespace
