// Single instance: every launcher run holds an InstanceSemaphore named after the
// launcher's path. In single-instance mode a second start activates the first
// instance, optionally hands it its command line, and exits with 0.
#pragma once
#include <string>

struct SingleInstanceSettings {
    bool singleInstance = false;            // CFG_SINGLE_INSTANCE
    bool activateRunningInstance = false;   // CFG_ACTIVATE_RUNNING_INSTANCE
    long semaphoreGlobal = 0;               // CFG_SEMAPHORE_GLOBAL
    long semaphoreLocal = 0;                // CFG_SEMAPHORE_LOCAL
};

SingleInstanceSettings readSingleInstanceSettings();

// Takes the semaphore with the configured settings. notify: a second instance
// forwards its command line, and the first one listens for it. May end the process.
void checkSingleInstance(bool notify);
void checkSingleInstanceWith(const SingleInstanceSettings& settings, bool notify);

// The InstanceSemaphore name (launcherContext.semaphoreName); null until
// checkSingleInstance has run. Defined with the core's stand-ins for now
// (pending_parts.cpp), which read the same member.
const char* getSemaphoreName();

// The string form of the process token's user SID; "" (after logging) on failure.
std::string getProcessUserSid();
