#include "sarnith/FileList.h"

#include "platform/WordSort.h"

#include <QDateTime>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>

namespace sarnith {

QString typeNameFallback(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == fileName.size() - 1)
        return QStringLiteral("File");
    return fileName.mid(dot + 1) + QStringLiteral(" File");
}

QString timeText(const QTime &time)
{
    // Always "hh:mm AM/PM", whatever the user's locale says about times.
    return QLocale::c().toString(time, QStringLiteral("hh:mm AP"));
}

QString directoryText(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return absolute.left(absolute.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

QString typeName(const QString &path, const QString &fileName)
{
    // By name only, the way the shell names types; the generic binary type
    // says nothing and counts as unknown.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault() && !type.comment().isEmpty())
        return type.comment();
    return typeNameFallback(fileName);
}

// The type's own icon from the icon theme. Outside a full desktop the
// platform's icon provider knows only "file" and "folder", which drew every
// row with the same blank sheet.
QIcon typeIcon(const QFileInfo &info)
{
    static const QFileIconProvider provider;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    for (const QString &name : {type.iconName(), type.genericIconName()}) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return provider.icon(info);
}

} // namespace

FileEntry describeFile(const QString &path)
{
    const QFileInfo info(path);
    FileEntry entry;
    entry.path = directoryText(path);
    entry.caption = info.fileName();
    entry.type = typeName(path, entry.caption);

    // The file must open for reading; a folder does not.
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw FileListError("Cannot open file " + path.toStdString());
    QDateTime written = info.lastModified().toLocalTime();
    file.close();

    // Two-second resolution, as the file times of cabinets have.
    const QTime time = written.time();
    written.setTime(QTime(time.hour(), time.minute(), time.second() & ~1));
    entry.date = QLocale().toString(written.date(), QLocale::ShortFormat);
    entry.time = timeText(written.time());

    entry.icon = typeIcon(info);
    return entry;
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const FileEntry &row = entry(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case FileNameColumn:
            return row.caption;
        case TypeColumn:
            return row.type;
        case DateColumn:
            return row.date;
        case TimeColumn:
            return row.time;
        case PathColumn:
            return row.path;
        default:
            return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == FileNameColumn)
        return row.icon;
    if (role == Qt::ToolTipRole)
        return row.fullPath();
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[] = {"FileName", "Type", "Date", "Time", "Path"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

int FileListModel::add(FileEntry entry)
{
    const std::string caption = entry.caption.toStdString();
    const auto place =
        std::upper_bound(FEntries.begin(), FEntries.end(), caption, [](const std::string &name, const FileEntry &row) {
            return platform::compareWordSort(name, row.caption.toStdString()) < 0;
        });
    const int row = int(place - FEntries.begin());
    beginInsertRows(QModelIndex(), row, row);
    FEntries.insert(place, std::move(entry));
    endInsertRows();
    return row;
}

void FileListModel::removeRowList(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the end, so that the numbers still to go stay valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        if (row < 0 || row >= count())
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        FEntries.erase(FEntries.begin() + row);
        endRemoveRows();
    }
}

void FileListModel::clear()
{
    if (FEntries.empty())
        return;
    beginResetModel();
    FEntries.clear();
    endResetModel();
}

std::vector<cabinet::FileRow> FileListModel::fileRows() const
{
    std::vector<cabinet::FileRow> rows;
    rows.reserve(FEntries.size());
    for (const FileEntry &row : FEntries)
        rows.push_back({row.caption.toStdString(), row.path.toStdString()});
    return rows;
}

int FileListModel::defaultColumnWidth(int column)
{
    static const int widths[] = {100, 110, 70, 70, 204};
    return column >= 0 && column < ColumnCount ? widths[column] : 100;
}

} // namespace sarnith
