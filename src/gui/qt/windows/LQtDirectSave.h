#pragma once
// Drags that promise files on X11: the direct-save protocol (XDS). The
// source lists the type "XdndDirectSave0" and puts a file name in the
// property of that name on its window; at the drop the receiver writes the
// full "file://host/path" address of where the file is to go into that
// property and asks for the selection in that type; the source writes the
// file there and answers "S" (saved), "F" (failed: the receiver may fetch
// the bytes as application/octet-stream and write them itself) or "E"
// (failed, and the source has told the user). Qt speaks only the drag part
// (XDND), so the receiver watches the drag messages on Qt's own X
// connection and sets and reads the properties itself.

#include <cstdint>

class QMimeData;

// Starts watching the drag messages, once; does nothing off X11.
void LQtWatchDirectSaveDrags();
// Whether the drag offers direct save.
bool LQtIsDirectSaveDrag(const QMimeData* mime);
// The drag the X server is delivering now (counted from each drag's first
// entry into one of our windows); 0 before any.
uint64_t LQtCurrentDirectSaveDrag();
