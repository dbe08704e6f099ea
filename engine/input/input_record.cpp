/*
 * Records the player's input events as raw SDL_Event bytes, and replays them in place of live
 * input. In Record mode InputRecordFilter appends each input event with its timestamp zeroed, and
 * InputRecordTake hands over the bytes. In Replay mode the filter swallows live input;
 * InputReplayFrame queues checked events, and InputReplayDispatch, called from Update after the
 * pump, sends them through DispatchWindowEvent. InputRecordStart and InputReplayStart reset all
 * state, so frames fed before InputReplayStart are discarded.
 */
#include "input/input_record.h"

#include <SDL.h>

#include <cstring>
#include <vector>

#include "core/services.h"
#include "input/input.h"

namespace kav {
namespace {

enum class Mode { Off, Record, Replay };

struct RecordState {
    Mode mode = Mode::Off;
    std::string recorded;
    std::vector<SDL_Event> pending;
};

RecordState& State() {
    static RecordState state;
    return state;
}

// The events that are the player's input; window, quit and device events are not recorded
// and still reach the game during a replay.
bool IsInput(uint32_t type) {
    switch (type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool InputRecordFilter(const SDL_Event& event) {
    RecordState& state = State();
    // Non-input events pass in every mode, so quit and window events still work during a replay.
    if (state.mode == Mode::Off || !IsInput(event.type)) return true;
    if (state.mode == Mode::Replay) return false;
    SDL_Event copy = event;
    copy.common.timestamp = 0;  // the time of the run that made it says nothing to a replay
    // One whole SDL_Event per input; InputRecordSize reports that record size to callers.
    state.recorded.append(reinterpret_cast<const char*>(&copy), sizeof copy);
    return true;
}

void InputReplayDispatch() {
    RecordState& state = State();
    if (state.mode != Mode::Replay || state.pending.empty()) return;
    std::vector<SDL_Event> events;
    // Pending is emptied before dispatch, so any event added meanwhile waits for the next call.
    events.swap(state.pending);
    SDL_Window* window = Services().window;
    uint32_t windowId = window ? SDL_GetWindowID(window) : 0;
    for (SDL_Event& e : events) {
        // The timestamp and window ID are set from the current run. With no window, the ID is 0.
        e.common.timestamp = SDL_GetTicks();
        switch (e.type) {
            case SDL_MOUSEMOTION: e.motion.windowID = windowId; break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: e.button.windowID = windowId; break;
            case SDL_MOUSEWHEEL: e.wheel.windowID = windowId; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: e.key.windowID = windowId; break;
            case SDL_TEXTINPUT: e.text.windowID = windowId; break;
            default: break;
        }
        DispatchWindowEvent(&e);
    }
}

void InputRecordStart() {
    RecordState& state = State();
    state = RecordState();
    state.mode = Mode::Record;
}

std::string InputRecordTake() {
    std::string out;
    out.swap(State().recorded);
    return out;
}

void InputReplayStart() {
    RecordState& state = State();
    state = RecordState();
    state.mode = Mode::Replay;
}

bool InputReplayFrame(const std::string& bytes) {
    RecordState& state = State();
    // Input that is not a whole number of events is rejected before anything is queued; three
    // events plus a partial one fail as a whole.
    if (bytes.size() % sizeof(SDL_Event) != 0) return false;
    std::vector<SDL_Event> events(bytes.size() / sizeof(SDL_Event));
    if (!events.empty()) std::memcpy(events.data(), bytes.data(), bytes.size());
    for (SDL_Event& e : events) {
        // Every event is checked before any is queued, so one non-input event rejects the whole
        // frame.
        if (!IsInput(e.type)) return false;
        // Forces text events to end within their buffer.
        if (e.type == SDL_TEXTINPUT) e.text.text[sizeof e.text.text - 1] = '\0';
    }
    state.pending.insert(state.pending.end(), events.begin(), events.end());
    return true;
}

// Returns to Off, discarding any untaken recording and any undelivered replay events.
void InputRecordStop() { State() = RecordState(); }

int InputRecordSize() { return int(sizeof(SDL_Event)); }

}  // namespace kav
