#pragma once
// The folders the preference windows accept for recordings and their
// copies: an existing folder the user can write to, or a missing one the
// user agrees to create. Folders are made with the user's umask.

#include "app/queue/OutputNames.h"
#include "gui/framework/LView.h"

#include <string>

// The recording output folder when nothing is stored: "Quorin" in the
// user's Music folder ("" when that cannot be named).
std::string DefaultRecordingFolder();

enum class FolderCheck {
    kAccepted, // exists and is writable, or was created
    kRefused,  // not a writable folder, or could not be created: the error was shown
    kCancelled // the user declined to create it
};

struct FolderQuestion
{
    const char* notWritable;    // printf text with one %s for the path
    const char* createQuestion; // printf text with one %s for the path
    bool withParents;
};

// Checks path (not empty) for use, asking over parent before creating a
// missing folder and showing the refusal when it cannot be used.
FolderCheck CheckFolderForUse(LViewHandle parent, const std::string& path, const FolderQuestion& texts);

// Paths are at most 259 bytes: a recordings folder must leave room after it
// for every name the program writes there (LongestNamesInOutputFolder). The
// refusal of a folder that does not, saying how long it may be and which
// name is the longest; empty when it does.
std::string FolderTooLongText(const std::string& folder, const char* nameTemplate);
// The sentence of that refusal that says why (no closing period): the
// longest name, what it names, and how long the folder may be.
std::string FolderRoomText(const std::string& folder, const OutputFolderNames& names);
// Why a file of that name was not taken into the recordings folder: a
// clause (no closing period) that gives its length and says how long the
// folder may be, with the stored file name format.
std::string NameDoesNotFitFolderText(const std::string& name, const std::string& folder);
// The same for a file name format (as typed, its number added) that gives
// names too long for the folder or for any file name; empty when it fits.
std::string NameTemplateTooLongText(const std::string& nameTemplate, const char* folder);

// Why the copy folder of "Make copy to:" cannot hold the longest name a copy
// takes from nameTemplate: a clause (no closing period) giving the longest
// name and how long the folder may be; empty when it fits.
std::string CopyFolderRoomText(const std::string& folder, const char* nameTemplate);

// Makes the folder (with its parents when asked) with the user's umask.
bool CreateFolderForUser(const std::string& path, bool withParents);

// The copy folder of "Make copy to:" as the Audio Settings page and the
// Output Format dialog check it: empty is refused, an existing entry must be
// a writable folder, a missing one is created with its parents when the user
// agrees; it must hold the longest name a copy can take from nameTemplate
// (null: the stored file name format). True (folder set to the accepted
// path) when it can be used.
bool CheckCopyFolder(LViewHandle parent, const std::string& field, std::string* folder,
                     const char* nameTemplate = nullptr);
