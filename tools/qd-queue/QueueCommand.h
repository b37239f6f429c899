#pragma once
// Subcommands of the qd-queue developer tool register themselves in the table
// the developer tools share (QdRegistrar, QdFail, QdOption, QdFlag):
//
//   QdRegistrar reg("list", "list", &RunList);

#include "QdTool.h"

#include <string>

// The path made absolute against the current folder (the worker may run
// from anywhere).
std::string QueueAbsolutePath(const char* path);

// This user's queue file; exits with a message when it cannot be named.
std::string QueuePathOrExit();

class ProcessQueueFile;

// One line of a message the program shows in a box (its paragraph breaks
// become spaces).
std::string QueueOneLine(const std::string& text);

// Prints the queue's file problems (a lock file that cannot be used) on
// standard error as warnings, as the program shows them to the user.
void QueueWarnAboutProblems(ProcessQueueFile& queue);
