#pragma once

#include "cabinet/CompressionRun.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include <stdexcept>
#include <vector>

namespace sarnith {

// A file the list could not open for reading (also a folder): the add stops there.
class FileListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of the file list, texts as shown.
struct FileEntry {
    QString caption; // the file name without its directory
    QString type;
    QString date;
    QString time;
    QString path; // the directory, ending in "/"
    QIcon icon;

    QString fullPath() const { return path + caption; }
};

// Describes the file at `path` for the list; throws FileListError
// ("Cannot open file " + path) when it cannot be opened for reading.
FileEntry describeFile(const QString &path);

// The parts of a row that do not touch the file system, for the above and for tests.
QString typeNameFallback(const QString &fileName);
QString timeText(const QTime &time);
QString directoryText(const QString &path);

// The file list: rows kept in ascending order of the caption under the word
// sort; duplicates allowed. Readers walk it from the last row to the first.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        FileNameColumn,
        TypeColumn,
        DateColumn,
        TimeColumn,
        PathColumn,
        ColumnCount
    };

    explicit FileListModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Inserts the row at its place in the order (after equal captions).
    int add(FileEntry entry);
    // Removes the given rows (any order; duplicates ignored).
    void removeRowList(QList<int> rows);
    void clear();

    int count() const { return int(FEntries.size()); }
    const FileEntry &entry(int row) const { return FEntries.at(std::size_t(row)); }
    // The rows as the compression run takes them, in list order.
    std::vector<cabinet::FileRow> fileRows() const;

    static int defaultColumnWidth(int column);

private:
    std::vector<FileEntry> FEntries;
};

} // namespace sarnith
