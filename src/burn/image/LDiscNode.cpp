#include "burn/image/LDiscNode.h"

#include "burn/disc/LBurnResult.h"
#include "foundation/text/LCharsetConvert.h"
#include "foundation/text/LUtf8.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <vector>

namespace {

// The compilation's names stay below 251 bytes of title so a number fits.
constexpr std::size_t kTitleRoom = 250;
// The highest number a colliding name is given. Past it the search stops and
// keeps that last candidate even when it is taken: the folder then holds two
// entries of one name (kept in the order they came) rather than refusing the
// file, and a search through millions of names cannot stall the user.
constexpr unsigned kLastVariant = 1999;

std::string CutUtf8(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    return text.substr(0, LUtf8BoundaryBefore(text.data(), bytes));
}

// Bit n is set when a child is named stem + n + extension, n from 2 to
// 1999 written with `digitsFrom` to `digitsTo` digits. One pass over the
// names that go on from the stem with a digit 1 to 9 (a number never
// starts with 0): they lie side by side in the tree, so the pass marks
// every number taken, where looking each candidate up cost a search per
// number, which made a folder of many equal names slow to fill.
using LTakenNumbers = std::bitset<kLastVariant + 1>;

void MarkTakenNumbers(const LNameTree& children, const std::string& stem, const std::string& extension,
                      std::size_t digitsFrom, std::size_t digitsTo, LTakenNumbers& taken)
{
    // Both ends looked up once: a name compared with the upper end at each
    // step cost a memcmp per child, and a folder of many equal names walks
    // all of them for every name it adds.
    const auto end = children.lower_bound(stem + static_cast<char>('9' + 1));
    const std::size_t fixed = stem.size() + extension.size();
    for (auto it = children.lower_bound(stem + '1'); it != end; ++it) {
        const std::string& name = it->first;
        if (name.size() < fixed + digitsFrom || name.size() > fixed + digitsTo)
            continue;
        const std::size_t digits = name.size() - fixed;
        if (name.compare(stem.size() + digits, extension.size(), extension) != 0)
            continue;
        unsigned number = 0;
        std::size_t at = stem.size();
        for (; at < stem.size() + digits && name[at] >= '0' && name[at] <= '9'; ++at)
            number = number * 10 + static_cast<unsigned>(name[at] - '0');
        if (at == stem.size() + digits && number >= 2 && number <= kLastVariant)
            taken.set(number);
    }
}

// The first of title2, title3, ... title1999 (the title cut so that number
// and extension fit) that no child is named, or title1999 when all are.
// Numbers of one digit count share one cut title; a title short enough to
// stay whole beside four digits shares it with every count, and then one
// pass over the children serves them all.
std::string FreeVariantName(const LNameTree& children, const std::string& title, const std::string& extension)
{
    constexpr std::size_t kMostDigits = 4; // kLastVariant
    LTakenNumbers taken;
    const bool oneStem = title.size() + extension.size() + kMostDigits <= kTitleRoom;
    if (oneStem)
        MarkTakenNumbers(children, title, extension, 1, kMostDigits, taken);
    std::string stem = title;
    for (unsigned first = 2, digits = 1; first <= kLastVariant;
         first = first == 2 ? 10 : first * 10, ++digits) {
        const unsigned last = std::min(first == 2 ? 9u : first * 10 - 1, kLastVariant);
        if (!oneStem) {
            const std::size_t room = kTitleRoom - digits;
            stem = CutUtf8(title, room > extension.size() ? room - extension.size() : 0);
            taken.reset();
            MarkTakenNumbers(children, stem, extension, digits, digits, taken);
        }
        for (unsigned number = first; number <= last; ++number) {
            if (!taken.test(number))
                return stem + std::to_string(number) + extension;
        }
    }
    return stem + std::to_string(kLastVariant) + extension;
}

// A folder being added, for finding a link that leads back into it.
struct OpenFolder
{
    dev_t device;
    ino_t inode;
    std::string path;
};

} // namespace

std::string LDiscNameFromLocal(const std::string& localName)
{
    std::string out;
    out.reserve(localName.size());
    for (std::size_t at = 0; at < localName.size();) {
        char32_t codePoint = 0;
        const int n = LUtf8DecodeOne(localName.data() + at, localName.size() - at, &codePoint);
        if (n > 0 && codePoint != 0) {
            out.append(localName, at, static_cast<std::size_t>(n));
            at += static_cast<std::size_t>(n);
            continue;
        }
        const char single[2] = {localName[at], '\0'};
        char converted[8] = {};
        LWindowsLatin1ToUtf8(converted, single, sizeof converted);
        out += converted;
        ++at;
    }
    return out;
}

std::string LDiscComponentName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return "_";
    std::string out = name;
    for (char& c : out)
        if (c == '/')
            c = '_';
    return out;
}

void LSplitDiscName(const std::string& name, std::string* title, std::string* extension)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        *title = name;
        extension->clear();
    } else {
        *title = name.substr(0, dot);
        *extension = name.substr(dot);
    }
}

LDiscNode::LDiscNode(const char* sourcePath, bool folder, void* ownerObject, uint64_t fileSize,
                     time_t nodeTime, void* originNode)
    : isFolder(folder), origin(originNode), time(nodeTime), owner(ownerObject)
{
    if (sourcePath != nullptr) {
        if (sourcePath[0] == 0 || sourcePath[0] == 1)
            source.assign(1, sourcePath[0]);
        else
            source = sourcePath;
    }
    if (!folder) {
        size = fileSize;
        allocatedSize = (fileSize + kDiscSectorSize - 1) / kDiscSectorSize * kDiscSectorSize;
    }
}

LDiscNode::~LDiscNode() = default;

void LDiscNode::SetName(const char* text)
{
    if (text == nullptr || LUtf8IsValid(text))
        LBurnCopyText(name, sizeof name, text);
    else
        LBurnCopyText(name, sizeof name, LDiscNameFromLocal(text).c_str());
}

LDiscNode* LDiscNode::FindChild(const char* childName) const
{
    auto it = children.find(childName);
    return it == children.end() ? nullptr : it->second.get();
}

LDiscNode* LDiscNode::AddChild(LDiscNode* child)
{
    std::unique_ptr<LDiscNode> owned(child);
    if (!isFolder || child == nullptr)
        return nullptr;

    std::string key = child->name;
    if (children.find(key) != children.end()) {
        std::string title, extension;
        LSplitDiscName(key, &title, &extension);
        extension = CutUtf8(extension, kTitleRoom / 2);
        key = FreeVariantName(children, title, extension);
        child->SetName(key.c_str());
        key = child->name;
    }

    child->parent = this;
    child->owner = owner;
    if (child->isFolder)
        ++subfolderCount;
    for (LDiscNode* folder = this; folder != nullptr; folder = folder->parent) {
        folder->size += child->size;
        folder->allocatedSize += child->allocatedSize;
    }
    children.emplace(std::move(key), std::move(owned));
    return child;
}

LDiscCompilation::LDiscCompilation(const char* label)
    : root_(std::make_unique<LDiscNode>(nullptr, true, this, 0, ::time(nullptr)))
{
    root_->SetName("Label");
    SetLabel(label);
}

LDiscCompilation::~LDiscCompilation() = default;

void LDiscCompilation::SetLabel(const char* text)
{
    LBurnCopyText(label_, sizeof label_, text);
    // The image builders read the label from the root.
    root_->SetName(label_);
}

namespace {

constexpr const char* kVanishedText = "gone while its folder was being read";

// Where a path lies when that is one of the file systems through which the
// kernel shows the running system's own state (/proc, /sys and their kind):
// their files give no size and change as they are read, and /proc/self is
// the walk's own process, its open files among them. Null elsewhere.
const char* SystemStateFileSystem(const std::string& path)
{
    struct statfs where;
    if (statfs(path.c_str(), &where) != 0)
        return nullptr;
    switch (static_cast<unsigned long>(where.f_type)) {
    case PROC_SUPER_MAGIC:
        return "/proc, the running programs' own state";
    case SYSFS_MAGIC:
        return "/sys, the kernel's and the devices' own state";
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
        return "the kernel's own state";
    default:
        return nullptr;
    }
}

// Whether the folder `target` is one of the open folders or holds one of
// them, however far up: walked into, it would come back to a folder being
// added (a link to "..", to the folder above that, or to "/"). The folder it
// holds goes to *held.
bool HoldsAnOpenFolder(const struct stat& target, const std::vector<OpenFolder>& openFolders,
                       std::string* held)
{
    for (const OpenFolder& open : openFolders) {
        char resolved[PATH_MAX];
        if (realpath(open.path.c_str(), resolved) == nullptr)
            continue;
        for (std::string at = resolved;;) {
            struct stat info;
            if (stat(at.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
                info.st_ino == target.st_ino) {
                *held = open.path;
                return true;
            }
            if (at == "/")
                break;
            const std::size_t slash = at.rfind('/');
            at = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
        }
    }
    return false;
}

LDiscNode* AddLocalPath(LDiscCompilation* compilation, LDiscNode* parentFolder, const std::string& path,
                        std::string* error, std::vector<OpenFolder>& openFolders)
{
    auto fail = [&](const std::string& why) -> LDiscNode* {
        if (error)
            *error = path + ": " + why;
        return nullptr;
    };
    // A symbolic link met inside a folder being added that leads nowhere, or
    // back into that folder, is left out with a line, as a special file is:
    // a stale link that some program left behind must not keep the rest of
    // the folder off the disc. A path the user named is needed as it is.
    const auto linkInFolder = [&] {
        struct stat entry;
        return !openFolders.empty() && lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    };
    // An entry of a folder being added that is gone by its turn (a file of
    // /proc of a process that ended, the walk's own folder handle in
    // /proc/self/fd, a temporary file another program removed) is no part
    // of what the user chose to keep: it is left out with a line too.
    const auto vanished = [&](int code) {
        struct stat entry;
        return !openFolders.empty() && code == ENOENT && lstat(path.c_str(), &entry) != 0 && errno == ENOENT;
    };
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        const int code = errno;
        if (vanished(code)) {
            compilation->NoteLeftOutLink(path, kVanishedText);
            return parentFolder;
        }
        const std::string why =
            code == ELOOP ? "a loop of symbolic links (the link never reaches a file)" : std::strerror(code);
        if (!linkInFolder())
            return fail(why);
        compilation->NoteLeftOutLink(
            path, code == ELOOP ? why : "a symbolic link that leads nowhere (" + why + ")");
        return parentFolder;
    }
    // A link met in a folder being added that leads into /proc or /sys leads
    // to no files the user keeps: what it shows changes while the image is
    // written (in /proc/self, the log this walk's lines go to grows), and
    // would refuse the whole disc. It is left out with a line.
    if (const char* state = linkInFolder() ? SystemStateFileSystem(path) : nullptr) {
        compilation->NoteLeftOutLink(path, std::string("a symbolic link into ") + state + ", not to files");
        return parentFolder;
    }
    if (const char* kind = LSpecialFileKind(info.st_mode)) {
        compilation->NoteLeftOut(path, kind);
        return parentFolder;
    }
    const bool folder = S_ISDIR(info.st_mode);
    if (folder) {
        // Followed, a link back into a folder being added would repeat its
        // contents until the path grew too long for the system.
        for (const OpenFolder& open : openFolders)
            if (open.device == info.st_dev && open.inode == info.st_ino) {
                if (!linkInFolder())
                    return fail("a symbolic link loop: it leads back to " + open.path);
                compilation->NoteLeftOutLink(path, "a symbolic link loop: it leads back to " + open.path);
                return parentFolder;
            }
        // A link up to a folder that holds the one being added comes back
        // to it a level down, and one to "/" walks the whole system, /proc
        // with its vanishing files among it: a loop all the same.
        std::string held;
        if (linkInFolder() && HoldsAnOpenFolder(info, openFolders, &held)) {
            char resolved[PATH_MAX];
            const std::string target = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
            compilation->NoteLeftOutLink(path, "a symbolic link loop: it leads up to " + target +
                                                   ", which holds " + held);
            return parentFolder;
        }
    }

    // A folder is read before it takes its place, so that one gone by now
    // leaves nothing of it behind.
    std::vector<std::string> entries;
    if (folder) {
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) {
            const int code = errno;
            if (!vanished(code))
                return fail(std::strerror(code));
            compilation->NoteLeftOutLink(path, kVanishedText);
            return parentFolder;
        }
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                entries.push_back(entry->d_name);
        }
        closedir(dir);
    }

    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);

    auto* node = new LDiscNode(folder ? nullptr : path.c_str(), folder, compilation,
                               folder ? 0 : static_cast<uint64_t>(info.st_size), info.st_mtime);
    node->SetName(name.c_str());
    LDiscNode* added = parentFolder->AddChild(node);
    if (added == nullptr)
        return fail("no free name in its folder");
    if (!folder)
        return added;

    openFolders.push_back({info.st_dev, info.st_ino, path});
    for (const std::string& entry : entries) {
        if (AddLocalPath(compilation, added, path + "/" + entry, error, openFolders) == nullptr) {
            openFolders.pop_back();
            return nullptr;
        }
    }
    openFolders.pop_back();
    return added;
}

} // namespace

const char* LSpecialFileKind(mode_t mode)
{
    if (S_ISREG(mode) || S_ISDIR(mode))
        return nullptr;
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "a special file";
}

void LDiscCompilation::NoteLeftOut(const std::string& path, const char* kind)
{
    leftOut_.push_back(path + ": " + kind + ", not a file");
}

void LDiscCompilation::NoteLeftOutLink(const std::string& path, const std::string& why)
{
    leftOut_.push_back(path + ": " + why);
}

LDiscNode* LDiscCompilation::AddPath(LDiscNode* parentFolder, const char* path, std::string* error)
{
    std::vector<OpenFolder> openFolders;
    return AddLocalPath(this, parentFolder, path, error, openFolders);
}
