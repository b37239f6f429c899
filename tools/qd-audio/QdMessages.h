#pragma once
// The failure lines of commands that read and write audio files: each names
// the path and says what is wrong with it, with the system's reason where
// there is one.

#include "audio/core/LSoundSink.h"
#include "audio/core/LSoundSource.h"

struct LAudioFileInfo;

// "PATH: <why the file cannot be read>"; returns the failure status.
int QdFailSource(const char* path, const LSoundSourcePtr& source, const LAudioFileInfo& info);

// "PATH: warning: <what of it is not read>" when the file opened but is not
// read whole (the part before is still read and written).
void QdWarnUnreadPart(const char* path, const LAudioFileInfo& info);

// "PATH is a FIFO (named pipe), not a file: nothing was written" where a
// FIFO, a device or a socket stands at PATH, and returns the failure status;
// 0 where a file, a folder or nothing is there.
int QdFailOutputNoFile(const char* path);

// "PATH: cannot be written: <reason>"; `format` describes what was asked
// when the sink refused it (a rate or coding it cannot write). Abandons the
// sink so that nothing is left under the path. Returns the failure status.
int QdFailSink(const char* path, const LSoundSinkPtr& sink, const char* format);

// 0 when OUT may be written for IN. An OUT that reaches IN's file under
// another name (a symbolic link to it, a hard link of it) is refused before
// anything is read or written: the write would replace the input the user
// is reading from. OUT given as IN's own name replaces IN with the whole
// result, as asked. Otherwise returns the failure status after the message.
int QdRefuseInputUnderAnotherName(const char* output, const char* input);

// 0 unless OUT is IN itself and IN is read only in part (info.unreadPart):
// the result would take IN's place and what was never read of it would be
// lost, so nothing is written. Otherwise returns the failure status after
// the message.
int QdRefuseReplacingAPartlyReadInput(const char* output, const char* input, const LAudioFileInfo& info);
