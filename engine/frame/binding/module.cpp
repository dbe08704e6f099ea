// The extension module's entry point.
#include "frame/binding/table.h"

PyMODINIT_FUNC PyInit__Kavorin(void) { return kav::bind::CreateModule(); }
