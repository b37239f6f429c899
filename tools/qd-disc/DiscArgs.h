#pragma once
// Arguments shared by the image commands: the compilation of the given paths
// and the file-system code.

#include "burn/image/LDiscNode.h"

#include <memory>
#include <string>
#include <vector>

struct QdDiscArgs
{
    long fileSystemCode = 0;
    const char* label = "Disc";
    const char* boot = nullptr;
    const char* output = nullptr;
    bool verify = false;
    std::unique_ptr<LDiscCompilation> compilation;
};

// True when the file-system code (1..25) selects ISO 9660, Joliet or UDF;
// otherwise prints why an image of it would hold none of the files and
// returns false.
bool QdFileSystemCodeSelectsOne(long code);

// Parses "[OUT] --fs CODE [--label NAME] [--boot IMAGE] [--verify] PATH...";
// prints the failure and returns false on bad arguments or unreadable paths,
// and what was left out (QdReportLeftOut) before anything is written.
bool QdParseDiscArgs(int argc, char** argv, bool wantOutput, QdDiscArgs* args);

// Prints "qd-disc: left out PATH: ..." on stderr for every path the
// compilation left out (devices, named pipes, sockets).
void QdReportLeftOut(const LDiscCompilation& compilation);
// One "qd-disc: shortened PATH: "NAME" on the Joliet volume" line on
// standard error for each name that volume cannot hold whole.
void QdReportShortened(const std::vector<std::string>& shortened);

// True when the compilation holds something; otherwise prints "qd-disc:
// nothing to put on the disc: ..." (no path given, or every one left out)
// and returns false: an image or a disc of nothing is made for no one.
bool QdAnythingToPut(const LDiscCompilation& compilation, bool anyPathGiven);
