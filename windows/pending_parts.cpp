// Stand-ins for functions of parts that are not in this tree yet (splash screen, single
// instance, launcher variables), so that every target links. Each does what its part
// does when that part has nothing to act on. When a part lands, delete its entry here:
// the linker reports the duplicate until then.
#include "pending_parts.h"

void showSplashScreen(int) {}   // no splash is ever shown yet, so there is none to close
