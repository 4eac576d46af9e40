#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace sarnith {

// Keeps a window's placement and its list's column widths in the settings,
// restored as the window opens and saved as it goes away.
class FormStorage {
public:
    explicit FormStorage(QString formName, QString listName)
        : FFormName(std::move(formName)), FListName(std::move(listName))
    {
    }

    // False when nothing was stored yet (the window keeps its first placement).
    bool restoreGeometry(QWidget &window) const;
    QList<int> columnWidths() const;

    void save(const QWidget &window, const QList<int> &columnWidths) const;

private:
    QString FFormName;
    QString FListName;
};

} // namespace sarnith
