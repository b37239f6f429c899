/*
 * Keeps the burn job's codes and paths, then runs the subclass's layout as the thread body. A null
 * path becomes an empty string, which the layout reads as no source or boot image.
 */
#include "burn/image/LDiscImageThread.h"

LDiscImageThread::LDiscImageThread(LDiscNode* root, uint32_t media, uint32_t fileSystem,
                                   const char* sourceImagePath, const char* bootImagePath)
    : mediaCode(media), fileSystemCode(fileSystem), root_(root),
      sourceImagePath_(sourceImagePath ? sourceImagePath : ""),
      bootImagePath_(bootImagePath ? bootImagePath : "")
{
}

LDiscImageThread::~LDiscImageThread()
{
    StopAndWait();
}

void LDiscImageThread::Run()
{
    BuildLayout();
}
