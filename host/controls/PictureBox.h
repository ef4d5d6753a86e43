#pragma once

#include <host/runtime/Picture.h>

#include <QFrame>

namespace host {

// Shows its picture at its natural size from the top-left corner, clipped to the box; the box
// neither scales the picture nor resizes itself.
class PictureBox : public QFrame {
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
