// Recording and replaying the player's input: the input events each engine update reads, kept as
// they came (recording) or put back in their place (replay), so that a session can be played
// again exactly. The script side stores them per frame with the clock readings (replay.py).
#pragma once
#include <string>

union SDL_Event;

namespace kav {

// Called for every event the update's pump reads: false when it is not to be dispatched
// (replay drops the live input). While recording, an input event is kept.
bool InputRecordFilter(const SDL_Event& event);
// Replay: dispatches the events given for this update (after the live ones were read).
void InputReplayDispatch();

// Script side.
void InputRecordStart();
// The events recorded since the last call, as bytes (whole SDL_Event records).
std::string InputRecordTake();
void InputReplayStart();
// The events of the next update; false (and nothing queued) when the bytes are not whole
// input-event records.
bool InputReplayFrame(const std::string& bytes);
// Recording and replay off, everything pending dropped.
void InputRecordStop();
// Bytes per event record.
int InputRecordSize();

}  // namespace kav
