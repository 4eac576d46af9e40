#pragma once

#include <QList>
#include <QStackedWidget>

class QAbstractItemView;
class QListView;
class QTreeView;

namespace sarnith {

class FileListModel;

// The file list's control: one model shown by a details view (a tree view
// with columns) or by an icon / list view, sharing one selection.
class FileListView : public QStackedWidget {
    Q_OBJECT
public:
    enum class ViewStyle {
        LargeIcons,
        SmallIcons,
        List,
        Details
    };

    explicit FileListView(FileListModel &model, QWidget *parent = nullptr);

    void setViewStyle(ViewStyle style);
    ViewStyle viewStyle() const { return FStyle; }

    // Selected rows, ascending.
    QList<int> selectedRows() const;
    void selectRows(const QList<int> &rows);

    QList<int> columnWidths() const;
    // 100, 110, 70, 70 and 204 pixels at the standard font, or what the dates and times need.
    QList<int> startingColumnWidths() const;
    void setColumnWidths(const QList<int> &widths);

    QTreeView *detailsView() const { return FDetails; }
    QListView *iconView() const { return FIcons; }
    QAbstractItemView *currentView() const;

signals:
    void rowDoubleClicked();
    void contextMenuWanted(const QPoint &globalPos);

private:
    FileListModel &FModel;
    QTreeView *FDetails;
    QListView *FIcons;
    ViewStyle FStyle = ViewStyle::Details;
};

} // namespace sarnith
