// Bindings of movie playback.
#include "frame/binding/table.h"
#include "movie/dk_movie.h"

// A movie plays for seconds inside this one call, which touches no script object: the
// interpreter's other threads go on meanwhile instead of waiting for its end.
KAV_BIND_TABLE(movie) {
    table.def("PlayMovie", [](const std::string& path) {
        PyThreadState* saved = PyEval_SaveThread();
        int result = kav::PlayMovie(path);
        PyEval_RestoreThread(saved);
        return result;
    });
}
