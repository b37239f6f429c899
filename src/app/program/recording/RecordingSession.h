#pragma once
// The main window's way into the recording session: runs the session window
// modally over parent and returns when the user closed it. Messages about
// queued and discarded tracks go to parent's view.

class LWindow;
class ProcessQueueWorker;

// worker: the one whose queue the session's takes go to.
void LRunRecordingSession(LWindow* parent, ProcessQueueWorker& worker);
