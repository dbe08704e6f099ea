/*
 * Shows message boxes either through SDL or, when headless, by logging them to stderr and
 * appending them to a list that tests drain with TakeRecordedBoxes. The forced mode, the headless
 * answer and the recorded list all sit behind one mutex. Headless mode is decided on each call:
 * from the forced value once SetHeadlessBoxes has been called, and from environment variables
 * before that. While an SDL box is open, a pthread_atfork handler makes every child forked from
 * this process die with its parent.
 */
#include "platform/message_box.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
// 1 forces recording and 0 forces real boxes.
int g_forced = -1;  // -1: decide from the environment
BoxAnswer g_answer = BoxAnswer::No;
std::vector<RecordedBox> g_recorded;

// The desktop's box runs in a child process that SDL forks (and that may fork again). It must
// not outlive the game: killed while a box is open, the game would leave a box nobody answers.
// While a box is up, every fork of this process ties the child's life to its parent.
std::atomic<pid_t> g_boxParent{0};

// Runs in each child right after a fork, through the handler registered in BoxProcessTie.
void TieChildToParent() {
    const pid_t parent = g_boxParent.load();
    if (parent == 0) return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Without this check, a parent that died between the fork and the prctl call would leave the
    // child untied.
    if (::getppid() != parent) ::_exit(1);  // the parent died before the tie was made
    g_boxParent = ::getpid();               // the box process's own children in turn
}

class BoxProcessTie {
public:
    BoxProcessTie() {
        static std::once_flag once;
        // Registered once for the life of the process; outside a box the handler returns at once
        // because g_boxParent is 0.
        std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, TieChildToParent); });
        g_boxParent = ::getpid();
    }
    ~BoxProcessTie() { g_boxParent = 0; }
};

bool EnvironmentIsHeadless() {
    // Any value other than "0" forces headless mode, while "0" forces real boxes and skips the
    // remaining checks.
    if (const char* t = std::getenv("KAVORIN_HEADLESS_BOXES")) return std::strcmp(t, "0") != 0;
    const char* v = std::getenv("SDL_VIDEODRIVER");
    if (v && (std::strcmp(v, "offscreen") == 0 || std::strcmp(v, "dummy") == 0)) return true;
    // With neither an X11 nor a Wayland display there is nowhere to show a box.
    return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

const char* IconName(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Error: return "error";
        case BoxIcon::Warning: return "warning";
        case BoxIcon::Information: return "information";
        case BoxIcon::Question: return "question";
    }
    return "?";
}

Uint32 SdlFlags(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Error: return SDL_MESSAGEBOX_ERROR;
        case BoxIcon::Warning:
        // SDL offers no question icon, so questions use the warning one.
        case BoxIcon::Question: return SDL_MESSAGEBOX_WARNING;
        case BoxIcon::Information: return SDL_MESSAGEBOX_INFORMATION;
    }
    return 0;
}

BoxAnswer ShowSdlBox(const std::string& caption, const std::string& text, BoxIcon icon,
                     BoxButtons buttons) {
    // Button id 1 means Yes; Enter picks Yes and Escape picks No.
    SDL_MessageBoxButtonData yesNo[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxButtonData ok[1] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
    SDL_MessageBoxData data{};
    data.flags = SdlFlags(icon);
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = buttons == BoxButtons::YesNo ? 2 : 1;
    data.buttons = buttons == BoxButtons::YesNo ? yesNo : ok;
    int pressed = 0;
    // The tie lasts for the SDL call, so any process SDL forks while the box is up dies with the
    // game.
    BoxProcessTie tie;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        std::fprintf(stderr, "[box] %s: %s (no box: %s)\n", caption.c_str(), text.c_str(), SDL_GetError());
        // When no box can be shown, the message is still logged, and a question answers No.
        return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    }
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    // Any id other than 1, including a box closed without a button, counts as No.
    return pressed == 1 ? BoxAnswer::Yes : BoxAnswer::No;
}

}  // namespace

bool HeadlessBoxes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_forced >= 0 ? g_forced == 1 : EnvironmentIsHeadless();
}

void SetHeadlessBoxes(bool headless) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_forced = headless ? 1 : 0;
}

void SetHeadlessAnswer(BoxAnswer answer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_answer = answer;
}

std::vector<RecordedBox> TakeRecordedBoxes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<RecordedBox> out;
    // The swap returns the records and leaves the list empty for the next test.
    out.swap(g_recorded);
    return out;
}

BoxAnswer ShowMessageBox(const std::string& caption, const std::string& text, BoxIcon icon,
                         BoxButtons buttons) {
    // HeadlessBoxes releases the mutex before returning, so a real box that waits on the user
    // never holds it.
    if (!HeadlessBoxes()) return ShowSdlBox(caption, text, icon, buttons);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_recorded.push_back({caption, text, icon, buttons});
    std::fprintf(stderr, "[box %s] %s: %s\n", IconName(icon), caption.c_str(), text.c_str());
    // The set answer only applies to Yes/No boxes; an OK box always answers Ok.
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    return g_answer;
}

}  // namespace platform
