#pragma once

#include "Event.h"
#include <host/runtime/Integer.h>

#include <QComboBox>

namespace host {

// An editable combo box: a text field over a drop-down list. Click is raised when the user
// chooses an entry and whenever code sets ListIndex; typing in the text field raises nothing.
class ComboBox : public QComboBox {
public:
    ComboBox(const QString &text, QWidget *parent);

    void AddItem(const QString &item);
    int ListCount() const { return count(); }
    Integer ListIndex() const;
    void setListIndex(Integer index);

    Event Click;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace host
