// The floor under the main window's list: a bare Qt Widgets program that
// lists the recordings of a folder in a two-column tree (name, size), shows
// it once and quits.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>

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
    list.show();
    QTimer::singleShot(0, &application, &QApplication::quit);
    return application.exec();
}
