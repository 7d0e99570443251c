#pragma once

#include "screenbase/VZRouter.h"

// Every route of the running application, to the screens and services of each floor. The
// application's services own the router made from it; tests that open screens through routes own
// one of their own.
VZRoutes VZAppRoutes();
