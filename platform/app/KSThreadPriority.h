#pragma once

namespace KSDispatch {

// Lets the GUI thread win the processor over the calling worker thread (background parsing): on
// Linux the thread's nice value is raised once; elsewhere nothing happens.
void lowerCurrentThreadPriority();

}
