// Bindings of movie playback.
#include "frame/binding/table.h"
#include "movie/dk_movie.h"

KAV_BIND_TABLE(movie) { table.def("PlayMovie", &kav::PlayMovie); }
