#include "browse/VZBrowseRoutes.h"
