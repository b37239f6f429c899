#pragma once
// When the click or key press being handled now was made. A program that
// did not run for a while (stopped, or starved of the processor) takes what
// the user did meanwhile only when it runs again: whatever starts at the
// click starts that much earlier than the handling.

#include <cstdint>

// How long ago (ms) the mouse button or key event being handled was made,
// by the window system's own time of it; 0 when none is being handled or
// its time cannot be told against this machine's clock.
int64_t LInputEventAgeMs();

// Starts watching the input events; the application does this once its
// toolkit is up.
void LInstallInputEventTime();
