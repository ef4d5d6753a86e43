/*
 * Paints the sunken frame, then draws the held picture at its natural size from the contents'
 * top-left, clipped so it never covers the border.
 */
#include "PictureBox.h"

#include <QPainter>

namespace host {

PictureBox::PictureBox(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    // Reached by Tab only, never by a click.
    setFocusPolicy(Qt::TabFocus);
}

void PictureBox::setPicture(const Picture &picture)
{
    m_picture = picture;
    update();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setClipRect(area);
    painter.drawImage(area.topLeft(), m_picture);
}

} // namespace host
