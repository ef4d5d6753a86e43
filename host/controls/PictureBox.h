#pragma once

#include <host/runtime/Picture.h>

#include <QFrame>

namespace host {

// Shows its picture at its natural size from the top-left corner, clipped to the box; the box
// neither scales the picture nor resizes itself. What it shows is told to screen readers by its
// accessible description, which whoever sets the picture keeps current.
class PictureBox : public QFrame {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent);

    const Picture &picture() const { return m_picture; }
    void setPicture(const Picture &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Picture m_picture;
};

} // namespace host
