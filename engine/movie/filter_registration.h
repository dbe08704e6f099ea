// The decoder filter library delivered beside the game: registered before each movie and
// unregistered after it through its self-registration entries. Without the library (the
// system's own decoders serve) both steps do nothing.
#pragma once

namespace movie {

inline constexpr const char* kFilterLibrary = "movfilt.ax";

// Loads the library, calls the entry ("DllRegisterServer" or "DllUnregisterServer") and frees
// the library again. The library is looked for beside the game (the primary data root) first,
// as the system loader looks beside the program, then by name. False when the library or the
// entry is missing.
bool CallFilterEntry(const char* library, const char* entry);

}  // namespace movie
