// File and folder panels on QFileDialog (the toolkit's own, so that they
// look and behave alike everywhere); groups become the name filters.

#include "foundation/files/LFileExists.h"
#include "foundation/platform/LStandardFolders.h"
#include "foundation/text/LUtf8.h"
#include "gui/framework/LApplication.h"
#include "gui/framework/LFilePanels.h"
#include "gui/framework/LMessageBox.h"
#include "gui/framework/LWindow.h"
#include "gui/qt/LQtView.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>

namespace {

// Size of the callers' path buffers: a path must be shorter than this so that it fits together
// with its terminating null.
constexpr size_t kPathSize = 260;

// An owner that is disabled or hidden is shown first, so the dialog has a visible parent. The
// dialog is parented to the owner's top-level widget; a null owner gives none.
QWidget* OwnerWidget(LViewHandle owner)
{
    if (!owner)
        return nullptr;
    if (LWindow* window = LGetWindowFromView(owner))
        if (!window->IsEnabled() || !window->IsVisible())
            window->ShowWindow(true);
    return LQtWidget(owner)->window();
}

bool IsFolder(const char* path)
{
    // Null and empty paths are no folder.
    return path && *path && QFileInfo(QString::fromUtf8(path)).isDir();
}

// A path the caller's buffer cannot hold is refused, not cut.
bool Fits(LViewHandle owner, const QByteArray& path)
{
    // Counted in UTF-8 bytes: 259 bytes fit, and 260 bring up the message.
    if (static_cast<size_t>(path.size()) < kPathSize)
        return true;
    LMessageBox box(owner,
                    "The path of the chosen item is too long for this program. Please choose an item with a "
                    "shorter path.",
                    "Path Too Long");
    box.style = LMessageBoxCriticalStyle;
    box.Show();
    return false;
}

// Groups are 1-based. Example: a group named "Audio Files(*.wav;*.mp3)" with types wav and mp3
// gives "Audio Files (*.wav *.mp3)"; a group with no types gets "*".
QString NameFilter(const LFileTypeFilter& filter, int group)
{
    const std::vector<std::string> types = filter.AllowedTypes(group);
    QStringList patterns;
    for (const std::string& type : types)
        patterns << QStringLiteral("*.%1").arg(QString::fromUtf8(type.c_str()));
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    // A group's name may already show its patterns ("Audio Files(*.wav;*.mp3)",
    // as the lists of other systems write them): the dialog adds them in its
    // own form, so the name loses its copy rather than show them twice.
    QString name = QString::fromUtf8(filter.groups[static_cast<size_t>(group - 1)].c_str()).trimmed();
    // Only a trailing bracket holding a "*" or "." is stripped, so "Notes (draft)" stays; if
    // stripping leaves nothing, the full name is kept.
    static const QRegularExpression kShownPatterns(QStringLiteral("\\s*\\([^()]*[*.][^()]*\\)$"));
    const QString bare = QString(name).remove(kShownPatterns).trimmed();
    if (!bare.isEmpty())
        name = bare;
    return QStringLiteral("%1 (%2)").arg(name, patterns.join(' '));
}

// Runs the dialog modally with the main menu disabled while it is up.
bool Run(QFileDialog& dialog)
{
    // The toolkit's dialog is always used, never the platform's. A session that is ending counts
    // as a cancel.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Nobody is left to choose once the session ends.
    if (LIsSessionEnding())
        return false;
    LIncrementModalDepth();
    const int result = dialog.exec();
    LDecrementModalDepth();
    return result == QDialog::Accepted;
}

// Filters of a filter list on the dialog; the group shown first.
void ApplyFilters(QFileDialog& dialog, const LFileTypeFilter& filter)
{
    if (filter.Empty())
        return;
    QStringList names;
    for (int group = 1; group <= static_cast<int>(filter.groups.size()); ++group)
        names << NameFilter(filter, group);
    dialog.setNameFilters(names);
    // A default below 1 selects the first group; one past the last group selects nothing.
    const int first = std::max(1, filter.defaultGroup);
    if (first <= names.size())
        dialog.selectNameFilter(names[first - 1]);
}

// Matches by building the same text again, so this depends on NameFilter giving identical strings
// for the same input. Returns 0 with no filter or no match.
int ChosenGroup(const QFileDialog& dialog, const LFileTypeFilter& filter)
{
    if (filter.Empty())
        return 0;
    for (int group = 1; group <= static_cast<int>(filter.groups.size()); ++group)
        if (NameFilter(filter, group) == dialog.selectedNameFilter())
            return group;
    return 0;
}

void StartIn(QFileDialog& dialog, const char* folder)
{
    // A folder that does not exist leaves the dialog's own start.
    if (IsFolder(folder))
        dialog.setDirectory(QString::fromUtf8(folder));
}

// In files-and-folders mode, Open takes the selected folders with the files
// instead of opening the folder; a double click still goes into it.
class LQtFilesAndFoldersDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;
    // Set from allowFolders; chosen is filled only while it is true.
    bool takeFolders = false;
    QStringList chosen;

protected:
    // When any selected entry does not exist, the dialog stays open. QDialog::accept bypasses
    // QFileDialog's own handling, which would open a selected folder.
    void accept() override
    {
        if (!takeFolders) {
            QFileDialog::accept();
            return;
        }
        const QStringList files = selectedFiles();
        for (const QString& file : files)
            if (!QFileInfo::exists(file))
                return;
        chosen = files;
        QDialog::accept();
    }
};

} // namespace

// folder is both the starting folder and the result. A null canCreateFolders allows creating
// folders; one pointing to false makes the dialog read-only. Returns 1 on a choice even when
// folder is null.
int LBrowseForFolder(LViewHandle owner, char* folder, const char* title, const bool* canCreateFolders,
                     const char* prompt)
{
    QFileDialog dialog(OwnerWidget(owner), QString::fromUtf8(title ? title : ""));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, canCreateFolders && !*canCreateFolders);
    dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8(prompt ? prompt : "Choose"));
    // Without a folder to start in: the desktop when the user has one, else
    // the home folder. Looking for a place to start creates nothing there.
    char start[kPathSize] = {};
    if (IsFolder(folder))
        dialog.setDirectory(QString::fromUtf8(folder));
    else if (LNameUserFolder(start, "DESKTOP", "Desktop") && IsFolder(start))
        dialog.setDirectory(QString::fromUtf8(start));
    else if (LGetHomeFolder(start))
        dialog.setDirectory(QString::fromUtf8(start));
    if (!Run(dialog) || dialog.selectedFiles().isEmpty())
        return 0;
    // cleanPath drops "." parts and trailing separators before the length check.
    const QByteArray chosen = QDir::cleanPath(dialog.selectedFiles().first()).toUtf8();
    if (!Fits(owner, chosen))
        return 0;
    if (folder)
        std::memcpy(folder, chosen.constData(), static_cast<size_t>(chosen.size()) + 1);
    return 1;
}

int LChooseFolder(LViewHandle owner, char* folder, const char* title, const char* prompt)
{
    // This version always allows creating folders.
    const bool canCreate = true;
    return LBrowseForFolder(owner, folder, title, &canCreate, prompt);
}

// Both the path and its folder are checked before either is written, so a path that is too long
// leaves both buffers unchanged. On success initialFolder gets the chosen file's folder, and
// defaultGroup the filter group in use.
int LOpenFileDialog(LViewHandle owner, char* path, const char* title, char* initialFolder,
                    const char* filters, const char* defaultExtension, const char* prompt, int* defaultGroup)
{
    const LFileTypeFilter filter =
        LFileTypeFilter::Parse(filters, defaultExtension, defaultGroup ? *defaultGroup : 0);
    QFileDialog dialog(OwnerWidget(owner), QString::fromUtf8(title ? title : ""));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (prompt)
        dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8(prompt));
    StartIn(dialog, initialFolder);
    ApplyFilters(dialog, filter);
    if (!Run(dialog) || dialog.selectedFiles().isEmpty())
        return 0;
    const QString file = dialog.selectedFiles().first();
    const QByteArray chosen = file.toUtf8();
    const QByteArray folder = QFileInfo(file).absolutePath().toUtf8();
    if (!Fits(owner, chosen) || !Fits(owner, folder))
        return 0;
    if (path)
        std::memcpy(path, chosen.constData(), static_cast<size_t>(chosen.size()) + 1);
    if (initialFolder)
        std::memcpy(initialFolder, folder.constData(), static_cast<size_t>(folder.size()) + 1);
    if (defaultGroup && !filter.Empty())
        *defaultGroup = ChosenGroup(dialog, filter);
    return 1;
}

// Only the folder of the first entry is checked against kPathSize, since paths go into a list
// rather than a fixed buffer. The list is emptied and refilled only on success.
int LOpenFilesOrFoldersDialog(LViewHandle owner, LStringList* paths, const char* title, char* initialFolder,
                              const char* filters, const char* defaultExtension, const char* prompt,
                              int* defaultGroup, bool allowFolders)
{
    const LFileTypeFilter filter =
        LFileTypeFilter::Parse(filters, defaultExtension, defaultGroup ? *defaultGroup : 0);
    LQtFilesAndFoldersDialog dialog(OwnerWidget(owner), QString::fromUtf8(title ? title : ""));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.takeFolders = allowFolders;
    if (prompt)
        dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8(prompt));
    StartIn(dialog, initialFolder);
    ApplyFilters(dialog, filter);
    if (!Run(dialog))
        return 0;
    const QStringList files = allowFolders ? dialog.chosen : dialog.selectedFiles();
    if (files.isEmpty())
        return 0;
    const QByteArray folder = QFileInfo(files.first()).absolutePath().toUtf8();
    if (!Fits(owner, folder))
        return 0;
    if (paths) {
        paths->RemoveAll();
        for (const QString& file : files)
            paths->Add(file.toUtf8().constData());
    }
    if (initialFolder)
        std::memcpy(initialFolder, folder.constData(), static_cast<size_t>(folder.size()) + 1);
    if (defaultGroup && !filter.Empty())
        *defaultGroup = ChosenGroup(dialog, filter);
    return 1;
}

int LOpenFilesDialog(LViewHandle owner, LStringList* paths, const char* title, char* initialFolder,
                     const char* filters, const char* defaultExtension, const char* prompt, int* defaultGroup)
{
    // Same panel, with folders taken only by a double click into them.
    return LOpenFilesOrFoldersDialog(owner, paths, title, initialFolder, filters, defaultExtension, prompt,
                                     defaultGroup, false);
}
