// VObject is header-only; this unit keeps its vtable in one place.
#include "render/vobject.h"
