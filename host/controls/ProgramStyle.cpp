#include "ProgramStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace host {

namespace {

class ProgramStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton) {
            const bool rightToLeft = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
            const QIcon arrow = extensionArrow(rightToLeft);
            if (!arrow.isNull())
                return arrow;
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }

private:
    // The same sizes of the same pictures that Qt's own styles give; none where Qt lacks one.
    static QIcon extensionArrow(bool rightToLeft)
    {
        QIcon icon;
        for (const int size : {8, 16, 32}) {
            const QPixmap picture = builtInPicture(QStringLiteral("toolbar-ext-h-%1%2.png")
                                                       .arg(rightToLeft ? QStringLiteral("rtl-") : QString())
                                                       .arg(size));
            if (picture.isNull())
                return QIcon();
            icon.addPixmap(picture);
        }
        return icon;
    }
};

} // namespace

void useProgramStyle()
{
    QStyle *current = QApplication::style();
    if (dynamic_cast<ProgramStyle *>(current))
        return;
    // The application owns its style and deletes it when another is set, so the program's style
    // wraps a new one of the same kind. A style no factory makes is left as it is.
    QStyle *base = QStyleFactory::create(current->name());
    if (base)
        QApplication::setStyle(new ProgramStyle(base));
}

QPixmap builtInPicture(const QString &name)
{
    QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + name, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace host
