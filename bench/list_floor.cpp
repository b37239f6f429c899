// The floor under the main window's list: a bare Qt Widgets program that
// lists the recordings of a folder in a two-column tree (name, size), shows
// it and quits once the list has been painted: a list the user has not seen
// is not shown yet, and the program's own window is measured up to its
// painting too.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Quits the application when the watched widget has painted once.
class QuitAfterPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QTreeWidget list;
    list.setColumnCount(2);
    list.setSortingEnabled(true);
    const QFileInfoList files =
        QDir(QString::fromLocal8Bit(argv[1])).entryInfoList({"*.wav", "*.mp3"}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
        new QTreeWidgetItem(&list, {file.fileName(), QString::number(file.size())});
    list.resize(800, 600);
    QuitAfterPaint quit;
    list.viewport()->installEventFilter(&quit);
    list.show();
    // A platform that never paints a hidden screen still ends.
    QTimer::singleShot(10000, &application, &QApplication::quit);
    return application.exec();
}
