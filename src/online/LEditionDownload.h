#pragma once
// Downloading and starting an edition of the program in another language,
// offered on the first run. The edition comes as a zip over verified HTTPS
// only (an address that is not https is refused by the client), from the
// first address or else the second, into a temporary folder of the caches
// folder. The archive must hold the edition's program folder, "quorin" with
// its executable "quorin"; it is unpacked within the bounds every archive
// is held to (LInstallZipItem), given the user's modes, moved into a folder
// of its own in the caches folder and started from there.

#include <functional>

class LProcessContext;

// The program folder and executable the edition's archive holds.
inline constexpr char kEditionProgramName[] = "quorin";
// What the download is saved as in its temporary folder.
inline constexpr char kEditionArchiveName[] = "Installer.zip";
// The message shown through the context when neither address delivers.
inline constexpr char kEditionNotDownloaded[] = "The installer could not be downloaded.";

// Starts the edition's executable; true when its process started.
using LEditionStarter = std::function<bool(const char* executable)>;

// Fetches the archive (QUORIN_SITE applied to both addresses; secondAddress
// may be null), unpacks it and starts the edition with start. 0 started; 1
// stopped; 2 failed: not downloaded (after kEditionNotDownloaded was sent
// through context->Message), no edition in the archive, or not started.
// The temporary download folder is removed in every case, and the edition's
// folder too unless the edition started from it.
int LDownloadEdition(LProcessContext* context, const char* firstAddress, const char* secondAddress,
                     const LEditionStarter& start);
