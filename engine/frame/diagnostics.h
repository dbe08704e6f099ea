// The engine's diagnostic channels. Everything goes to the debugger output, which on this
// platform is stderr plus a log file in the documents folder (see SetDebugLogPath). What people
// read there leaves out the render engine's class name: "ERROR: text", "WARNING: text"; the
// captured debugger output (tests) keeps the full "ZuRavave: ..." lines.
#pragma once
#include <string>

namespace kav {

// "ZuRavave: ERROR: " + text + "\n" ("ERROR: " + text on stderr and in the log); the text
// becomes the last error text.
void ErrorMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "ZuRavave: WARNING: " + text + "\n" ("WARNING: " + text on stderr and in the log).
void WarningMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "%s(%d): " + text + "\n".
void TraceMessage(const char* source, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// Raw debugger output.
void DebugOutput(const std::string& text);
// Where the debugger output is copied (empty: stderr only).
void SetDebugLogPath(const std::string& path);
// Opens the log of a run: a log grown past the size limit is first moved aside to path + ".1"
// (replacing the older one), then a header line with the date, time and `what` (game name and
// version) starts the run. Every line in the file carries the time it was written; a run that
// writes past the limit moves the log aside again.
// A log that cannot be opened or written (read-only or full home) goes on in the temp folder
// (kavorin-<uid>.log); when that fails too there is none.
void StartDebugLog(const std::string& path, const std::string& what);
// The log really being written, or empty when there is none.
std::string DebugLogPath();
// Why the log is not where it was asked for ("<path> cannot be written: <reason>"), or empty.
std::string DebugLogProblem();
// The size past which the log is moved aside (tests make it small).
void SetDebugLogLimit(long bytes);

// Counts the texts written to the error channel, so a caller can tell whether a step it ran
// wrote one (the last error text alone may be an old one).
unsigned long ErrorCount();

// The latest error-channel text; never cleared.
std::string LastErrorText();

// A message box with the game name as caption, the error icon and an OK button.
void UserErrorBox(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Test capture of the debugger output (off by default).
void CaptureDebugOutput(bool on);
std::string TakeCapturedDebugOutput();

}  // namespace kav
