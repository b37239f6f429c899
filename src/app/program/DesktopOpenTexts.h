#pragma once
// What the user is told when a folder or a web page the user asked for
// could not be opened on the desktop: which one, and why
// (LDesktopOpenFailure). Each text is logged as a warning as it is made.

#include <string>

std::string CannotOpenFolderText(const char* folder);
std::string CannotOpenPageText();

// What the user is told of an xdg-open that failed after its answer time
// (LSetDesktopOpenLateFailure): the folder or the web page, and why.
struct LDesktopOpenLateFailure;
std::string CannotOpenLateText(const LDesktopOpenLateFailure& failure);

// Tells such a failure in a box from the main loop, whenever it comes.
void LInstallLateDesktopOpenTell();
