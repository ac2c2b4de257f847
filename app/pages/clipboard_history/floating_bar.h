#pragma once

#include "pages/clipboard_history/rounded_box.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace clipboard_history {

// The small round buttons that float over an entry card's preview while the mouse is on the
// card (open a link, switch its display, zoom a picture, show its folder, expand a long text).
// Each button names its action by a key, which is also its tooltip's and its object name; a
// click hands the key to `onClick`. Placed and shown by its card; owned by the preview box.
class FloatingBar final : public RoundedBox
{
public:
    struct Action
    {
        QString key;
        QString icon;
        QColor color;
    };

    FloatingBar(const QList<Action> &actions, std::function<void(const QString &)> onClick,
                QWidget *parent);

    // The keys of its buttons, in their order.
    const QStringList &keys() const { return m_keys; }

private:
    static constexpr int kButtonSize = 22;

    QStringList m_keys;
};

} // namespace clipboard_history
