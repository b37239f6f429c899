#pragma once
// The main window's way into the recording session: runs the session window
// modally over parent and returns when the user closed it. Messages about
// queued and discarded tracks go to parent's view.

#include <cstdint>

class LWindow;
class ProcessQueueWorker;

// worker: the one whose queue the session's takes go to.
void LRunRecordingSession(LWindow* parent, ProcessQueueWorker& worker);

// Tells each session window that is up that the list's total changed by
// deltaMs (a walk settled another length for a file), so that the total it
// shows, and stores with its next take, goes with it.
void LTellSessionsOfListTotalChange(int64_t deltaMs);
