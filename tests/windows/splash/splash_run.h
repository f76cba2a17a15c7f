// Runs the test launcher with splash images as resources and the splash library
// stand-in, and reads back what happened.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "process_runner.h"
#include "standin_record_reader.h"

struct SplashRun {
    ProcessResult process;
    std::vector<StandinEvent> splashEvents;   // the splash library's, in order
    std::string log;                          // the native log
    std::map<int, std::string> images;        // resource id -> bytes
};

struct Scenario {
    std::set<int> levels;                    // images as resources 10000 + level
    std::vector<std::wstring> showCommands;
    const wchar_t* uiScale = nullptr;        // J2D_UISCALE
    bool splashDll = true;
    std::vector<std::string> splashConfig;
    bool noJavaHome = false;                 // the launcher has chosen no runtime
    bool undecodableImages = false;          // resources that no image decoder reads
};

Scenario scenario(std::set<int> levels, std::vector<std::wstring> showCommands, const wchar_t* uiScale = nullptr,
                  bool splashDll = true, std::vector<std::string> splashConfig = {});
Scenario withoutJavaHome(Scenario scenario);
Scenario withUndecodableImages(Scenario scenario);
SplashRun runSplash(const Scenario& scenario);
// "<event> <field>..." per splash event; loaded images named by their resource id,
// "new png" for a PNG that is none of them.
std::vector<std::string> describe(const SplashRun& run);
