#pragma once
// What the user is told when a folder or a web page the user asked for
// could not be opened on the desktop: which one, and why
// (LDesktopOpenFailure). Each text is logged as a warning as it is made.

#include <string>

std::string CannotOpenFolderText(const char* folder);
std::string CannotOpenPageText();
