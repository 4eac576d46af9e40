/*
 * Shows one file list model in two stacked views: a tree view for the details style and a list
 * view for the other three. The constructor gives both views the same model and selection model,
 * so a change of style keeps what is selected. setViewStyle records the style, reshapes the list
 * view if it is needed and brings the right view to the front. Double clicks and context menu
 * requests from either view leave through the same two signals. Column widths live in the details
 * view's header.
 */
#include "sarnith/FileListView.h"

#include "sarnith/FileList.h"

#include <QDateTime>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QTreeView>

namespace sarnith {

FileListView::FileListView(FileListModel &model, QWidget *parent)
    : QStackedWidget(parent), FModel(model), FDetails(new QTreeView(this)), FIcons(new QListView(this))
{
    setObjectName(QStringLiteral("ListView1"));
    FDetails->setObjectName(QStringLiteral("ListView1Details"));
    FIcons->setObjectName(QStringLiteral("ListView1Icons"));

    FDetails->setModel(&FModel);
    FDetails->setRootIsDecorated(false);
    FDetails->setItemsExpandable(false);
    FDetails->setUniformRowHeights(true);
    FDetails->setAllColumnsShowFocus(true);
    FDetails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FDetails->setSelectionBehavior(QAbstractItemView::SelectRows);
    FDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FDetails->setTextElideMode(Qt::ElideRight);
    FDetails->header()->setStretchLastSection(false);
    FDetails->header()->setSectionsMovable(false);
    FDetails->setIconSize(QSize(16, 16));
    // The header has sections only once the model is set, so the widths have to come after
    // setModel.
    setColumnWidths(startingColumnWidths());

    FIcons->setModel(&FModel);
    FIcons->setModelColumn(FileListModel::FileNameColumn);
    FIcons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FIcons->setResizeMode(QListView::Adjust);
    FIcons->setMovement(QListView::Static);
    FIcons->setWordWrap(true);
    // Both views show one selection.
    QItemSelectionModel *own = FIcons->selectionModel();
    // setSelectionModel does not delete the selection model it replaces, so the icon view's own
    // one is fetched before the swap and deleted after it.
    FIcons->setSelectionModel(FDetails->selectionModel());
    delete own;

    addWidget(FDetails);
    addWidget(FIcons);

    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(FDetails), static_cast<QAbstractItemView *>(FIcons)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports this position in viewport coordinates, so the viewport does the
        // mapping to the screen.
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &pos) { emit contextMenuWanted(view->viewport()->mapToGlobal(pos)); });
        connect(view, &QAbstractItemView::doubleClicked, this, [this] { emit rowDoubleClicked(); });
    }
    setViewStyle(ViewStyle::Details);
}

void FileListView::setViewStyle(ViewStyle style)
{
    FStyle = style;
    if (style == ViewStyle::Details) {
        setCurrentWidget(FDetails);
        return;
    }
    if (style == ViewStyle::LargeIcons) {
        FIcons->setViewMode(QListView::IconMode);
        FIcons->setIconSize(QSize(32, 32));
        FIcons->setGridSize(
            QSize(std::max(76, fontMetrics().averageCharWidth() * 12), 32 + 2 * fontMetrics().height() + 12));
        FIcons->setFlow(QListView::LeftToRight);
    } else {
        // Small icons run across in rows, the list down in columns.
        const bool smallIcons = style == ViewStyle::SmallIcons;
        FIcons->setViewMode(QListView::ListMode);
        FIcons->setIconSize(QSize(16, 16));
        // An empty size turns the grid off; otherwise the cells of the large icons would stay in
        // force here.
        FIcons->setGridSize(QSize());
        FIcons->setFlow(smallIcons ? QListView::LeftToRight : QListView::TopToBottom);
        FIcons->setSpacing(smallIcons ? 4 : 1);
    }
    FIcons->setWrapping(true);
    // Icon mode turns on moving items by drag and drop; dropped files belong
    // to the main window, and the list keeps its own order.
    FIcons->setMovement(QListView::Static);
    FIcons->setDragDropMode(QAbstractItemView::NoDragDrop);
    FIcons->setDragEnabled(false);
    FIcons->viewport()->setAcceptDrops(false);
    FIcons->setAcceptDrops(false);
    FIcons->setWordWrap(style == ViewStyle::LargeIcons);
    setCurrentWidget(FIcons);
    FIcons->doItemsLayout();
}

QAbstractItemView *FileListView::currentView() const
{
    return FStyle == ViewStyle::Details ? static_cast<QAbstractItemView *>(FDetails)
                                        : static_cast<QAbstractItemView *>(FIcons);
}

QList<int> FileListView::selectedRows() const
{
    QList<int> rows;
    // A row selected in the details view gives one index for each of its columns, so repeated row
    // numbers are skipped.
    for (const QModelIndex &index : FDetails->selectionModel()->selectedIndexes())
        if (!rows.contains(index.row()))
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FileListView::selectRows(const QList<int> &rows)
{
    // Each row is selected across its full width, as the details view does itself. The new
    // selection replaces the old one, so an empty list clears it.
    QItemSelection selection;
    for (int row : rows)
        selection.select(FModel.index(row, 0), FModel.index(row, FileListModel::ColumnCount - 1));
    FDetails->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

QList<int> FileListView::startingColumnWidths() const
{
    // The standard widths, widened where the user's font or date format needs
    // more room, so that a fresh list shows whole dates and times.
    const QFontMetrics metrics = FDetails->fontMetrics();
    // Fonts up to 17 pixels high keep the standard widths; one 34 pixels high doubles them.
    const double scale = std::max(1.0, metrics.height() / 17.0);
    const int padding = 2 * metrics.averageCharWidth() + 8;
    QList<int> widths;
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        widths.append(int(FileListModel::defaultColumnWidth(column) * scale));
    const QString date = QLocale().toString(QDate(2000, 12, 28), QLocale::ShortFormat);
    widths[FileListModel::DateColumn] =
        std::max(widths[FileListModel::DateColumn], metrics.horizontalAdvance(date) + padding);
    widths[FileListModel::TimeColumn] =
        std::max(widths[FileListModel::TimeColumn], metrics.horizontalAdvance(timeText(QTime(12, 0))) + padding);
    // The room they took comes out of the path column, so that the list still fits its window.
    int total = 0;
    for (int width : widths)
        total += width;
    // 554 is the sum of the standard widths. If dates and times bring the total to 584 at scale 1,
    // the path column gives up 30 pixels, but it never drops below 120, so the total can still
    // exceed 554.
    const int standardTotal = int(554 * scale);
    if (total > standardTotal)
        widths[FileListModel::PathColumn] =
            std::max(int(120 * scale), widths[FileListModel::PathColumn] - (total - standardTotal));
    return widths;
}

QList<int> FileListView::columnWidths() const
{
    QList<int> widths;
    for (int column = 0; column < FileListModel::ColumnCount; ++column)
        widths.append(FDetails->header()->sectionSize(column));
    return widths;
}

void FileListView::setColumnWidths(const QList<int> &widths)
{
    // A shorter list leaves the remaining columns as they are, and surplus widths are ignored.
    for (int column = 0; column < FileListModel::ColumnCount && column < widths.size(); ++column)
        FDetails->header()->resizeSection(column, widths.at(column));
}

} // namespace sarnith
