#pragma once

#include <QWidget>

// An engine's badge: a round disc in a colour of its own (picked from the engine's id) with the
// first letter of its name. Engine logos are not shipped, so every engine gets the same kind of
// badge.
class EngineIcon final : public QWidget
{
    Q_OBJECT

public:
    EngineIcon(const QString &engineId, const QString &name, int size = 25,
               QWidget *parent = nullptr);

    // A renamed engine shows its new initial.
    void setName(const QString &name);
    QString initial() const;
    QColor discColor() const;
    static QColor colorFor(const QString &engineId);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    QString m_name;
    int m_size;
};
