/*
 * Paints each tree icon when asked: the enum value picks a label and a warning flag, and both are
 * drawn into a fresh pixmap, so no icon is cached or read from disk.
 */
#include "Fieldwright/ItemPictures.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace fieldwright {
namespace {

QPixmap draw(const QString& letters, bool warning) {
    QPixmap pixmap(16, 16);
    // A new pixmap holds undefined pixels, so without this the corners outside the ellipse could
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (warning) {
        painter.setBrush(QColor(200, 30, 30));
        painter.drawRect(0, 0, 16, 16);
    } else {
        painter.setBrush(QColor(40, 44, 52));
        painter.drawEllipse(0, 0, 16, 16);
    }
    QFont font;
    font.setBold(true);
    // "Dir" has three letters and drops to 6 pixels to fit the badge; "F!" still gets 10.
    font.setPixelSize(letters.size() > 2 ? 6 : 10);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letters);
    return pixmap;
}

}  // namespace

QIcon ItemPictures::picture(Picture which) {
    switch (which) {
        case Picture::File:
            return QIcon(draw("F", false));
        case Picture::Folder:
            return QIcon(draw("Dir", false));
        case Picture::NestedBlock:
            return QIcon(draw("S", false));
        case Picture::PendingFile:
            return QIcon(draw("F!", true));
    }
    return {};
}

}  // namespace fieldwright
