/*
 * Turns the image commands' arguments into a QdDiscArgs in one pass over argv. When an output is
 * wanted, the first bare argument becomes it, and the rest are added as paths to a fresh
 * LDiscCompilation. Every failure is printed through QdFail and returned as false, so callers
 * check only the result. The file-system code must be in range and must select ISO 9660, Joliet or
 * UDF. The compilation must hold something before the parse succeeds, and what was left out is
 * printed first.
 */
#include "DiscArgs.h"

#include "QdCommand.h"
#include "burn/image/LDiscFileSystems.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

bool QdFileSystemCodeSelectsOne(long code)
{
    // Such a code makes an image of the system area alone: none of the
    // files would be on it, and the image would be written as done.
    const LDiscFileSystems systems = LDiscFileSystemsForCode(static_cast<uint32_t>(code));
    // Any one of the three systems is enough; the remaining flags of LDiscFileSystems are not
    // looked at.
    if (systems.iso || systems.joliet || systems.udf)
        return true;
    QdFail(
        "--fs %ld selects no file system (no ISO 9660, Joliet or UDF): the disc would hold none of the files",
        code);
    return false;
}

bool QdParseDiscArgs(int argc, char** argv, bool wantOutput, QdDiscArgs* args)
{
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // The lambda consumes the flag's value by advancing i, so the loop skips it. At the end of
        // argv it prints, for example, "--label needs a value" and yields null.
        auto value = [&](const char* flag) -> const char* {
            if (i + 1 >= argc) {
                QdFail("%s needs a value", flag);
                return nullptr;
            }
            return argv[++i];
        };
        if (std::strcmp(arg, "--fs") == 0) {
            const char* text = value(arg);
            if (text == nullptr)
                return false;
            // The range 1..25 is checked first. A code in range still fails below if it selects no
            // file system.
            if (!QdNumber(text, 1, 25, args->fileSystemCode)) {
                QdFail("--fs takes a file-system code from 1 to 25, not '%s'", text);
                return false;
            }
            if (!QdFileSystemCodeSelectsOne(args->fileSystemCode))
                return false;
        } else if (std::strcmp(arg, "--label") == 0) {
            if ((args->label = value(arg)) == nullptr)
                return false;
        } else if (std::strcmp(arg, "--boot") == 0) {
            if ((args->boot = value(arg)) == nullptr)
                return false;
        } else if (std::strcmp(arg, "--verify") == 0) {
            // --verify takes no value, so i is not advanced.
            args->verify = true;
        } else if (std::strncmp(arg, "--", 2) == 0) {
            // A mistyped option taken for the output or a path would write
            // an image under its name, or fail on a file that is not there
            // (a file so named is given as ./--NAME).
            QdFail("unknown option '%s'", arg);
            return false;
        } else if (wantOutput && args->output == nullptr) {
            args->output = arg;
        } else {
            paths.push_back(arg);
        }
    }
    // fileSystemCode stays 0 until a valid --fs is parsed, since 0 lies outside 1..25, so 0 means
    // --fs was never given.
    if (args->fileSystemCode == 0 || (wantOutput && args->output == nullptr)) {
        QdFail("missing %s", args->fileSystemCode == 0 ? "--fs CODE" : "the output file");
        return false;
    }
    // The compilation is built only after all options are read, so a --label anywhere on the line
    // names it. A repeated option keeps its last value.
    args->compilation = std::make_unique<LDiscCompilation>(args->label);
    for (const char* path : paths) {
        std::string error;
        // A null return from AddPath stops the parse at the first path that cannot be added,
        // printing that path's error text.
        if (args->compilation->AddPath(args->compilation->Root(), path, &error) == nullptr) {
            QdFail("%s", error.c_str());
            return false;
        }
    }
    QdReportLeftOut(*args->compilation);
    // anyPathGiven lets the message tell "no PATH was given" apart from "every path was left out".
    return QdAnythingToPut(*args->compilation, !paths.empty());
}

bool QdAnythingToPut(const LDiscCompilation& compilation, bool anyPathGiven)
{
    // Only the root's direct children are looked at; any child at all counts as something to put.
    if (!compilation.Root()->children.empty())
        return true;
    QdFail("nothing to put on the disc: %s",
           anyPathGiven ? "every path given was left out" : "no PATH was given");
    return false;
}

void QdReportLeftOut(const LDiscCompilation& compilation)
{
    for (const std::string& line : compilation.LeftOut())
        std::fprintf(stderr, "qd-disc: left out %s\n", line.c_str());
}

void QdReportShortened(const std::vector<std::string>& shortened)
{
    for (const std::string& line : shortened)
        std::fprintf(stderr, "qd-disc: shortened %s on the Joliet volume\n", line.c_str());
}
