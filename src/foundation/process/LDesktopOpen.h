#pragma once
// Handing web addresses and folders to the desktop (xdg-open). The address or
// path is passed as one argument, never through a shell.

#include <cstdint>
#include <string>

// Opens the address in the user's browser; a text without "://" gets
// "http://" in front. False (nothing opened) for a text that is not an
// address: empty, longer than 2084 bytes, with blanks or control characters,
// or without a scheme of letters, digits, '+', '-' and '.' starting with a
// letter. True when xdg-open was started and did not at once end with a
// failure (a desktop without a browser: LDesktopOpenFailure says so).
bool LOpenURL(const char* text);

// How the wait for xdg-open's first answer passes. The window layer installs
// one that keeps the program's windows painted meanwhile; it returns true
// when the descriptor (readable once xdg-open has ended) became readable
// within ms. Null: a plain wait that holds the thread.
using LDesktopOpenWaitFunction = bool (*)(int processFd, uint32_t ms);
void LSetDesktopOpenWait(LDesktopOpenWaitFunction wait);

// xdg-open is given 3 s to answer; one still running then may yet fail
// (on a loaded machine it took over 5 s to find no program to open a
// folder with). Such a failure is handed to the function installed here
// whenever it comes, on a thread of its own: what was to be opened (the
// address, or the folder as the caller named it), whether it was a folder, and
// why in words for the user as LDesktopOpenFailure gives them. The window
// layer tells the user from the main loop. Null: it is only logged.
struct LDesktopOpenLateFailure
{
    bool folder = false;
    std::string opened;
    std::string why;
};
using LDesktopOpenLateFailureFunction = void (*)(const LDesktopOpenLateFailure& failure);
void LSetDesktopOpenLateFailure(LDesktopOpenLateFailureFunction tell);

// Asks the desktop's file manager to show its folder with the item (a
// "file://" address) selected; true when a file manager took the request.
// This layer knows no message bus: the window layer installs the one that
// speaks to the session bus.
using LFileManagerShowItemFunction = bool (*)(const char* itemUri);
// Null removes it: revealing then only opens the folder.
void LSetFileManagerShowItem(LFileManagerShowItemFunction showItem);

// The item that revealing a path selects: for a folder, the first of its
// entries by name that is neither a folder nor a symbolic link (names
// beginning with '.' are hidden in file managers and skipped); for a folder
// without such an entry, and for anything else, the path itself. Absolute;
// empty when the path does not exist.
std::string LRevealTarget(const char* path);

// Shows a folder in the file manager with LRevealTarget's item selected.
// When no file manager takes that request it opens the folder with
// xdg-open: the folder itself, or for anything that is not a folder the
// folder that holds it. True when either was done.
bool LRevealFolderInFinder(const char* folder);

// Why the last LOpenURL or LRevealFolderInFinder of this thread opened
// nothing, in words for the user ("the desktop has no xdg-open ..."); empty
// after one that did.
std::string LDesktopOpenFailure();

// "file://" and the path, each byte other than letters, digits, '/' and
// - . _ ~ written as '%' and two upper-case hex digits.
std::string LFileUriFromPath(const char* path);
